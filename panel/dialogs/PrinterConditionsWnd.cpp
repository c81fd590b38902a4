/*
 * Edits two sets of printer condition masks, abort-and-deactivate and stop-this-run, as one check
 * box per condition in printerconditions::kConditions on each of two tabs. The caller puts the
 * masks in FMasks before showing the dialog; the first show writes them as hex lines and ticks the
 * boxes through Shows. Save turns the ticks back into masks with MasksOf, sets FResult to 1 and
 * accepts. Cancel or Escape sets FResult to -1 and rejects. Reset only re-ticks the boxes from the
 * defaults. RunPrinterConditionsCommand wraps this cycle around the settings store.
 */
#include "dialogs/PrinterConditionsWnd.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace pc = printerconditions;

namespace {

// Eight upper-case hex digits, zero-padded: 0x1A gives "0000001A".
QString Hex(uint32_t mask) { return QString("%1").arg(mask, 8, 16, QChar('0')).toUpper(); }

}  // namespace

TActionsOnPrinterErrorsWnd::TActionsOnPrinterErrorsWnd(QWidget* parent) : QDialog(parent) {
    setObjectName("ActionsOnPrinterErrorsWnd");
    setWindowTitle("Job Actions if Printer- or Printer Spooler Errors");
    auto* layout = new QVBoxLayout(this);
    // Created before the pages, since BuildPage makes it each page's parent.
    NxPageControl1 = new QTabWidget(this);
    NxPageControl1->setObjectName("NxPageControl1");
    NxPageControl1->addTab(
        BuildPage("Abort and deactivate Print Job immediatly if any of this errors occurs:",
                  {"In case of any of the marked errors, the print job terminates and will be",
                   "completely dectivated.",
                   "If you want that the job will be not be deactivated if an error occurs, go to the tab called "
                   "'Abort Job'",
                   "and make your choice.", "A Log output will be written in the Error logfile. "},
                  '1', abortBoxes, NxLabel9, "NxLabel9"),
        "Abort && deactivate Job");
    NxPageControl1->addTab(
        BuildPage("Stop Print Job immediatly if any of this: (Job will be not deactivated)",
                  {"In case of any of the marked errors, the print job terminates and is paused until the next time",
                   "sheduled to run.", "The Job will not deactivated. Only the current run is stopped.",
                   "A Log output will be written in the Jobs logfile. (No output in the Error Log).", ""},
                  '2', stopBoxes, NxLabel10, "NxLabel10"),
        "Abort Job");
    layout->addWidget(NxPageControl1);

    auto* buttons = new QHBoxLayout;
    btnReset = new QPushButton("Default settings", this);
    btnReset->setObjectName("btnReset");
    btnCancel = new QPushButton("       Cancel", this);
    btnCancel->setObjectName("btnCancel");
    btnSave = new QPushButton("Save settings", this);
    btnSave->setObjectName("btnSave");
    buttons->addWidget(btnReset);
    buttons->addStretch(1);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnSave);
    // With autoDefault off, Enter presses no button; keyPressEvent swallows Enter as well.
    for (QPushButton* button : {btnReset, btnCancel, btnSave}) button->setAutoDefault(false);
    layout->addLayout(buttons);
    connect(btnReset, &QPushButton::clicked, this, [this] { btnResetClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
}

// Fills boxes with one box per condition, each named after its condition plus digit. It skips
// empty text lines and hands back the grey mask label through maskLine, which is how NxLabel9 and
// NxLabel10 get set.
QWidget* TActionsOnPrinterErrorsWnd::BuildPage(const char* header, const std::array<const char*, 5>& texts, char digit,
                                               Boxes& boxes, QLabel*& maskLine, const char* maskLineName) {
    auto* page = new QWidget(NxPageControl1);
    auto* layout = new QVBoxLayout(page);
    auto* title = new QLabel(header, page);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    // boxes.size() is kConditionCount, so kConditions must hold at least that many entries.
    for (size_t i = 0; i < boxes.size(); ++i) {
        boxes[i] = new QCheckBox(pc::kConditions[i].caption, page);
        boxes[i]->setObjectName(QString(pc::kConditions[i].name) + digit);
        layout->addWidget(boxes[i]);
    }
    layout->addSpacing(8);
    for (const char* text : texts) {
        if (*text != '\0') layout->addWidget(new QLabel(text, page));
    }
    maskLine = new QLabel(page);
    maskLine->setObjectName(maskLineName);
    maskLine->setStyleSheet("color: gray");
    layout->addWidget(maskLine);
    return page;
}

void TActionsOnPrinterErrorsWnd::ShowConditions(const pc::ConditionMasks& masks) {
    // kConditions.size() indexes both box arrays, which hold kConditionCount boxes each.
    for (size_t i = 0; i < pc::kConditions.size(); ++i) {
        abortBoxes[i]->setChecked(pc::Shows(masks.abort, pc::kConditions[i]));
        stopBoxes[i]->setChecked(pc::Shows(masks.stop, pc::kConditions[i]));
    }
}

void TActionsOnPrinterErrorsWnd::FormShow() {
    const pc::Masks& a = FMasks.abort;
    const pc::Masks& s = FMasks.stop;
    // The lines show the masks as loaded; neither Reset nor the boxes update them.
    NxLabel9->setText("AbortAttr: 0x" + Hex(a.attribute) + " - AbortStatus: 0x" + Hex(a.status) +
                      " - AbortJobStatus: 0x" + Hex(a.jobStatus));
    NxLabel10->setText("StoptAttr: 0x" + Hex(s.attribute) + " - StopStatus: 0x" + Hex(s.status) +
                       " - StopJobStatus: 0x" + Hex(s.jobStatus));
    ShowConditions(FMasks);
}

void TActionsOnPrinterErrorsWnd::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only the first show fills the boxes, so a later show does not undo the user's ticks.
    if (shown_) return;
    shown_ = true;
    FormShow();
}

void TActionsOnPrinterErrorsWnd::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // Escape goes through btnCancelClick, so FResult ends at -1 just as with the button.
        btnCancelClick();
        return;
    }
    // Not passing the event to QDialog keeps Enter from closing the dialog through a default
    // button.
    event->accept();  // Enter and every other key: nothing
}

void TActionsOnPrinterErrorsWnd::btnSaveClick() {
    std::array<bool, pc::kConditionCount> abort{};
    std::array<bool, pc::kConditionCount> stop{};
    for (size_t i = 0; i < abort.size(); ++i) {
        abort[i] = abortBoxes[i]->isChecked();
        stop[i] = stopBoxes[i]->isChecked();
    }
    // Both sets are rebuilt wholly from the boxes rather than merged into the previous FMasks.
    FMasks = {pc::MasksOf(abort), pc::MasksOf(stop)};
    FResult = 1;
    accept();
}

void TActionsOnPrinterErrorsWnd::btnResetClick() {
    // The mask lines keep what they showed; nothing is stored until Save.
    FMasks = pc::kDefaultMasks;
    ShowConditions(FMasks);
}

void TActionsOnPrinterErrorsWnd::btnCancelClick() {
    FResult = -1;
    reject();
}

void RunPrinterConditionsCommand(TRegistryDatas2& settings, QWidget* owner) {
    TActionsOnPrinterErrorsWnd dialog(owner);
    dialog.FMasks = pc::LoadMasks(settings);
    dialog.exec();
    // Only Save leaves FResult at 1; closing any other way stores nothing.
    if (dialog.FResult == 1) pc::StoreMasks(settings, dialog.FMasks);
}
