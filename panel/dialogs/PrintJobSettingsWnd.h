#pragma once
// TPrintJobSettingsWnd: every value of one print job. Made with the settings
// store, the job's key (empty for a new job), the printer list and the modal
// questions; shown modally; the caller reads FResult (1: accepted).

#include "dialogs/JobSettingsWnd.h"
#include "ports/PrinterSource.h"

class TPrintJobSettingsWnd : public TJobSettingsWnd {
    Q_OBJECT
public:
    TPrintJobSettingsWnd(TRegistryDatas2& settings, const std::string& jobKeyName, PrinterSource& printers,
                         ModalQuestions& questions, QWidget* parent = nullptr);

    static const std::string kReportModeHint;
    std::string FReportModeHint = kReportModeHint;

    // Source, report mode and printer
    QCheckBox* ckRxrFiles = nullptr;
    QLabel* lbSearchRxr = nullptr;
    QLabel* lbRxrFiles2 = nullptr;
    QComboBox* cbPrinters = nullptr;
    QLabel* lbShareName = nullptr;
    QLabel* lbLocation = nullptr;
    QLabel* lbPort = nullptr;
    QLabel* lbDriverName = nullptr;
    // Unreadable files
    QCheckBox* ckStopCantLoadFile = nullptr;
    QLabel* lbMoveErrorTiffs1 = nullptr;
    QLabel* lbMoveErrorTiffs2 = nullptr;
    QLineEdit* ed_CorruptedTiffsDir = nullptr;
    // Subfolders
    QCheckBox* ckCreateSubdirs = nullptr;
    QLineEdit* edMaxFilesInSubdir = nullptr;
    QLineEdit* edNewSubDirFormat = nullptr;

    // The printer chosen in the list.
    QString ChosenPrinter() const;

    void LoadJobSettings(const std::string& jobKeyName) override;
    void SetNewJobDefaults() override;
    void SaveJobSettings(const std::string& jobKeyName, bool isNew) override;
    // The spooler's printers with `storedPrinter` (the default printer when
    // empty) chosen; a stored one stays listed when the spooler gives none.
    // Until the spooler answers: the stored printer alone, details "\u2026";
    // while it gives no answer the details say so and it is asked again.
    void FillPrinterList(const std::string& storedPrinter);
    // False, after its message, when another job has this printer.
    bool IsPrinterFree(const std::string& ownKey, const std::string& printer);
    void ShowReportModeNote(bool show);

private:
    bool ChecksPass() override;
    void BuildSourceGroup();
    void BuildErrorGroup();
    void BuildDestinationGroup();
    void SetReportMode(bool on);
    void SetStopOnUnreadable(bool stop);
    void SetSubfolders(bool on);
    void ShowPrinterDetails(const PrinterEntry& printer);
    void PrinterChosen(int index);
    void ShowPrinterList(const std::string& storedPrinter, const PrinterSource::Answer& answer);
    void AskPrinters(const std::string& storedPrinter, int question);

    PrinterSource& printers_;
    // The spooler's last answer, in the list's order.
    std::vector<PrinterEntry> listed_;
    // Counts the fills of the list: only the last one's answers are taken.
    int printerQuestion_ = 0;
};
