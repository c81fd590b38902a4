#pragma once
// TActionsOnPrinterErrorsWnd: the printer conditions of both sets as eleven
// check boxes on each of two pages. The caller sets the masks, shows the
// dialog modally and, when FResult is 1, stores the masks it then holds.
// RunPrinterConditionsCommand is that caller, for the main window.

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <array>

#include "models/PrinterConditions.h"

class TActionsOnPrinterErrorsWnd : public QDialog {
    Q_OBJECT
public:
    using Boxes = std::array<QCheckBox*, printerconditions::kConditionCount>;

    explicit TActionsOnPrinterErrorsWnd(QWidget* parent = nullptr);

    int FResult = -1;
    printerconditions::ConditionMasks FMasks;  // abort set, stop set

    QTabWidget* NxPageControl1 = nullptr;
    Boxes abortBoxes{};  // first page, names ending in 1
    Boxes stopBoxes{};   // second page, names ending in 2
    QLabel* NxLabel9 = nullptr;
    QLabel* NxLabel10 = nullptr;
    QPushButton* btnReset = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnSave = nullptr;

    // Shows the mask lines and the boxes of FMasks; run by the first show.
    void FormShow();
    void btnSaveClick();
    void btnResetClick();
    void btnCancelClick();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* BuildPage(const char* header, const std::array<const char*, 5>& texts, char digit, Boxes& boxes,
                       QLabel*& maskLine, const char* maskLineName);
    void ShowConditions(const printerconditions::ConditionMasks& masks);
    bool shown_ = false;
};

// Loads the masks (defaults for empty values), shows the dialog modally and
// stores the masks when it was saved.
void RunPrinterConditionsCommand(TRegistryDatas2& settings, QWidget* owner);
