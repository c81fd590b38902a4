#pragma once
// What the print-job and the move-job settings dialogs share: the schedule
// group, the existing-file pair, the log group, the button bar, the folder
// and log file choices, the checks both run on Save, and the fields both
// show of a JobSettings. Each dialog builds its own groups from these parts
// and keeps its own load and defaults; both load a JobSettings read from
// the store and save one through WriteJobSettings, which knows the value
// names and the order of writing.
//
// A dialog reaches the settings store and every modal question only through
// what it is handed; it runs on the main thread only. It writes the registry
// only in the last step of an accepted Save of an existing job; for a new
// job (empty key) the caller creates the key and calls SaveJobSettings.

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <functional>
#include <optional>
#include <string>

#include "JobSettings.h"
#include "Tregistrydatas2.h"
#include "dialogs/JobDialogParts.h"
#include "ports/ModalQuestions.h"

class QVBoxLayout;

class TJobSettingsWnd : public QDialog {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 583;
    // Room kept for the title bar while the frame is not known yet.
    static constexpr int kTitleBarAllowance = 40;

    // -1 until a Save passed every check, then 1.
    int FResult = -1;
    std::string FJobKeyName;
    std::string FJobName;
    std::string FLastChange;

    // Whether a Save passed every check (FResult 1).
    bool Saved() const { return FResult == 1; }
    // The last-change text the save wrote.
    const std::string& LastChange() const { return FLastChange; }
    // A new job's name, shown before the dialog opens.
    void SetJobName(const std::string& name) { FJobName = name; }
    // A new job's key, once the caller has made it after the save.
    void SetJobKeyName(const std::string& jobKeyName) { FJobKeyName = jobKeyName; }

    // Schedule
    QLineEdit* ed_Interval = nullptr;
    IntervalUpDown* UpDown = nullptr;
    QComboBox* cb_IntervalArt = nullptr;
    QCheckBox* ck_EveryDayAt = nullptr;
    TimeField* time_EveryDay = nullptr;
    QCheckBox* ck_PauseJob = nullptr;
    TimeField* time_pauseJobFrom = nullptr;
    TimeField* time_pauseJobTo = nullptr;
    // Source and destination folders, existing-file handling
    QLineEdit* ed_SrcDir = nullptr;
    QLineEdit* ed_DestDir = nullptr;
    QCheckBox* ck_FexistsStop = nullptr;
    QCheckBox* ck_FnameAddPrefix = nullptr;
    // Job log
    QCheckBox* ck_LogEnabled = nullptr;
    QLineEdit* ed_Logfile = nullptr;
    // Button bar
    QPushButton* btnSave = nullptr;
    QPushButton* btnReload = nullptr;
    QPushButton* btnCancel = nullptr;

    // The groups below the schedule, top to bottom.
    std::vector<CollapsibleGroup*> Groups;

    // Loads the job or, for a new job, shows the defaults; run once by the
    // first show, as the dialog's show handler.
    void FormShow();
    virtual void LoadJobSettings(const std::string& jobKeyName) = 0;
    virtual void SetNewJobDefaults() = 0;
    virtual void SaveJobSettings(const std::string& jobKeyName, bool isNew) = 0;
    // False, after its message, when another job has this source folder.
    bool IsSourceFolderFree(const std::string& ownKey, const std::string& folder);
    // The name of the first job but `ownKey` whose value `field` `same` takes
    // for `text`. Only that value of each job is read, and the name of the
    // job found: a broken value elsewhere in the store is no concern here.
    using SameValue = std::function<bool(const std::string& stored, const std::string& text)>;
    std::optional<std::string> OtherJobWith(const std::string& ownKey, JobValue field, const std::string& text,
                                            const SameValue& same);

    // The handlers of the button bar.
    void btnSaveClick();
    void btnReloadClick();
    void btnCancelClick();

    // Browse buttons: a folder into a folder field, a log file into ed_Logfile.
    void BrowseFolder(QLineEdit* field);
    void BrowseLogFile();

protected:
    // `leadingBlank`: the print-job dialog's check box captions start with a blank.
    TJobSettingsWnd(TRegistryDatas2& settings, std::string jobKeyName, ModalQuestions& questions, bool leadingBlank,
                    QWidget* parent);

    // ---- building
    QVBoxLayout* Content() const { return content_; }
    void BuildScheduleGroup(const char* intervalHintButton, const char* dailyHintButton,
                            const char* maintenanceHintButton);
    CollapsibleGroup* AddGroup(const QString& title, const char* objectName);
    // A row of a caption, a field and an info button (none when `hintButton` is null).
    QWidget* FieldRow(const QString& caption, QWidget* field, const char* hintButton = nullptr,
                      const std::string& hint = "");
    QLineEdit* AddFolderField(QVBoxLayout* group, const QString& caption, const char* editName,
                              const char* hintButton = nullptr, const std::string& hint = "");
    void AddExistingFilePair(QVBoxLayout* group);
    void BuildLogGroup(const char* hintButton);
    void BuildButtonBar();
    QString Caption(const char* text) const;

    // ---- loading and defaults shared by both dialogs
    void LoadSchedule(const JobSettings& job);
    void ScheduleDefaults();
    void SetInterval(int value);
    void SetDailyStart(bool on);
    void SetMaintenance(bool on);
    void SetStopIfExists(bool stop);
    void SetLogEnabled(bool on);

    // ---- checks on Save shared by both dialogs; each shows its message and
    // puts the focus into its field when it fails.
    bool Refuse(const std::string& text, QWidget* focus);
    bool CheckSourceGiven();
    bool CheckDestinationGiven();
    bool CheckLogFile();
    // Each time field in use holds a time of day.
    bool CheckTimes();
    // The dialog's own checks, in order.
    virtual bool ChecksPass() = 0;

    // ---- saving
    // What both dialogs' fields hold: the name, the schedule, the folders,
    // the existing-file choice and the log.
    JobSettings SharedFieldSettings(JobKind kind) const;
    // Writes `settings` with "ACTIVE" "0" first; after a wait the change
    // time (and for a new job the creation time) is now.
    void Save(const std::string& key, bool isNew, JobSettings settings);
    std::string Text(const QLineEdit* edit) const { return edit->text().toStdString(); }

    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // Every group's change sets the dialog's height to fit what is shown,
    // within the screen; what does not fit scrolls.
    void FitHeight();
    // Expands the groups around `field` and scrolls it into view.
    void ShowField(QWidget* field);
    // ShowField, then the input focus into it.
    void FocusField(QWidget* field);

    TRegistryDatas2& FSettings;
    ModalQuestions& questions_;

private:
    bool leadingBlank_;
    bool shown_ = false;
    QVBoxLayout* outer_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* buttonBar_ = nullptr;
    QVBoxLayout* content_ = nullptr;
};
