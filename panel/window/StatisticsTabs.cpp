/*
 * Builds three tab pages, each a grid of seven counters laid out from one row table, and fills
 * them with the job database's summed statistics. The constructor builds the pages in Today,
 * Yesterday, CurrentMonth order, so each tab's index equals its Page value, which the tab-change
 * handler relies on. Read asks the database for a day range's sums, Show writes them into that
 * page's labels, and the reset handlers change the database and then re-read the page they affect.
 */
#include "window/StatisticsTabs.h"

#include <QGridLayout>

#include "ports/JobDatabase.h"

namespace {

struct CounterRow {
    const char* labelSuffix;
    const char* caption;
    int column;  // 0 TIFF files, 1 other files
    int line;
};

// In the order of jobstats::kCounterColumns.
constexpr CounterRow kRows[] = {
    {"TotalFiles", "Total files processed:", 0, 0},
    {"TiffTotal", "Total .tiff files:", 0, 1},
    {"TiffPrinted", "Total printed:", 0, 2},
    {"TiffPages", "Total pages printed:", 0, 3},
    {"TiffMoved", "Moved:", 0, 4},
    {"OtherTotal", "Total other files:", 1, 1},
    {"OtherMoved", "Moved:", 1, 2},
};

// Indexed by Page, so Today's TiffMoved label is named "lbTiffMoved", Yesterday's "lb1TiffMoved"
// and the month's "lb2TiffMoved".
constexpr const char* kLabelPrefix[] = {"lb", "lb1", "lb2"};

}  // namespace

StatisticsTabs::StatisticsTabs(const Needs& needs, QWidget* parent) : QTabWidget(parent), database_(needs.database) {
    setObjectName("NxPageControl2");
    setToolTip("Reset all the counters for current Month and set to '0'");
    // The active page's tab in bold. Set before the pages are built: their
    // labels take their font from the sheet then, as the window shows them.
    setStyleSheet("QTabBar::tab:selected { font-weight: bold; }");
    BuildPage(Today, "tabJobStatsToday", "Job statistics Today");
    BuildPage(Yesterday, "tabJobStatsYesterday", "Job statistics Yesterday");
    BuildPage(CurrentMonth, "tabJobStatsCurMonth", "Job statistics current Month");
    btnResetTodayCounter->setToolTip("Reset all the counters for Today and set to '0'");
    btnResetYesterdayCounters->setToolTip("Reset all the counters for Yesterday and set to '0'");
    // The month's counters cannot be reset from the panel.
    btnResetLastMonthCounter->setEnabled(false);
    connect(btnResetTodayCounter, &QPushButton::clicked, this, [this] { btnResetTodayCounterClick(); });
    connect(btnResetYesterdayCounters, &QPushButton::clicked, this, [this] { btnResetYesterdayCountersClick(); });
    // Yesterday and the month are read only on turning to them; today's page is refreshed by
    // ShowTodayCounters, called from outside.
    connect(this, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == Yesterday) tabJobStatsYesterdayShow();
        if (index == CurrentMonth) tabJobStatsCurMonthShow();
    });
}

// Value labels go into labels_[page] in kRows order, which Show indexes by kCounterColumns
// position, so both tables must keep the same order and seven entries.
void StatisticsTabs::BuildPage(Page page, const char* name, const char* caption) {
    auto* tab = new QWidget(this);
    tab->setObjectName(name);
    pages_[page] = tab;
    auto* layout = new QGridLayout(tab);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setHorizontalSpacing(12);
    for (size_t i = 0; i < std::size(kRows); ++i) {
        const CounterRow& row = kRows[i];
        // The today page's right "Moved:" carries a trailing blank.
        const QString caption =
            QString::fromLatin1(row.caption) + (page == Today && row.column == 1 && row.line == 2 ? " " : "");
        auto* captionLabel = new QLabel(caption, tab);
        auto* value = new QLabel("0", tab);
        value->setObjectName(QString::fromLatin1(kLabelPrefix[page]) + row.labelSuffix);
        if (i == 0) {
            QFont bold = captionLabel->font();
            bold.setBold(true);
            captionLabel->setFont(bold);
            captionLabel->setToolTip("Total files processed today");
        }
        // Caption and value share a grid row, columns column*2 and column*2+1: OtherMoved (1, 2)
        // puts its caption in cell (2, 2) and its value in (2, 3).
        layout->addWidget(captionLabel, row.line, row.column * 2);
        layout->addWidget(value, row.line, row.column * 2 + 1);
        labels_[page][i] = value;
    }
    auto* reset = new QPushButton("   Reset all counters to '0'", tab);
    layout->addWidget(reset, 4, 3, Qt::AlignRight);
    layout->setColumnStretch(1, 1);
    layout->setColumnStretch(3, 1);
    const char* names[] = {"btnResetTodayCounter", "btnResetYesterdayCounters", "btnResetLastMonthCounter"};
    reset->setObjectName(names[page]);
    // The three public button members indexed by Page, so each page's reset lands in its own
    // member.
    QPushButton** buttons[] = {&btnResetTodayCounter, &btnResetYesterdayCounters, &btnResetLastMonthCounter};
    *buttons[page] = reset;
    addTab(tab, caption);
}

// Sums start zeroed, so any field SumJobStats leaves unset shows as 0; only the QueryBusy outcome
// is reported.
jobstats::Sums StatisticsTabs::Read(const jobstats::DayRange& range) {
    jobstats::Sums sums{};
    if (database_.SumJobStats(range, sums) == jobstats::SumOutcome::QueryBusy) {
        emit statusMessage("DB was closed!");
    }
    return sums;
}

void StatisticsTabs::Show(Page page, const jobstats::Sums& sums) {
    for (size_t i = 0; i < jobstats::kCounterColumns.size(); ++i) {
        // Each kCounterColumns entry points at one Sums member.
        const QString text = QString::number(sums.*jobstats::kCounterColumns[i].field);
        // Read five times a second while shown: only a change is drawn.
        if (labels_[page][i]->text() != text) labels_[page][i]->setText(text);
    }
}

void StatisticsTabs::ShowTodayCounters() { Show(Today, Read(jobstats::TodayRange(Now()))); }

void StatisticsTabs::tabJobStatsYesterdayShow() { Show(Yesterday, Read(jobstats::YesterdayRange(Now()))); }

void StatisticsTabs::tabJobStatsCurMonthShow() { Show(CurrentMonth, Read(jobstats::CurrentMonthRange(Now()))); }

void StatisticsTabs::btnResetTodayCounterClick() {
    // Today's rows are reset in the database, keyed by the range's start, then re-read so the
    // labels show the result.
    database_.ResetDayCounters(jobstats::TodayRange(Now()).from);
    ShowTodayCounters();
}

void StatisticsTabs::btnResetYesterdayCountersClick() {
    // Yesterday's rows are deleted rather than reset.
    database_.DeleteDayCounters(jobstats::YesterdayRange(Now()).from);
    tabJobStatsYesterdayShow();
}
