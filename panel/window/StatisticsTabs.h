#pragma once
// The three statistics pages of the main window's bottom panel: today's,
// yesterday's and the current month's counters summed over all jobs, and
// the resets of today's and yesterday's counters. Reads go through the
// window's statistics query (destQuery3), writes through its write query
// (destQuery2). Main thread only.

#include <QLabel>
#include <QPushButton>
#include <array>

#include "models/JobStatistics.h"

class TZazeDiriradFrontendWnd;

class StatisticsTabs {
public:
    enum Page { Today = 0, Yesterday = 1, CurrentMonth = 2 };

    // Fills the window's three (empty) statistics pages.
    explicit StatisticsTabs(TZazeDiriradFrontendWnd& window);

    // Re-reads today's sums; a label changes only when its value did.
    void ShowTodayCounters();
    void tabJobStatsYesterdayShow();
    void tabJobStatsCurMonthShow();
    void btnResetTodayCounterClick();
    void btnResetYesterdayCountersClick();

    QLabel* ValueLabel(Page page, size_t counter) const { return labels_[page][counter]; }

    QPushButton* btnResetTodayCounter = nullptr;
    QPushButton* btnResetYesterdayCounters = nullptr;
    QPushButton* btnResetLastMonthCounter = nullptr;

private:
    void BuildPage(Page page, QWidget* tab);
    jobstats::Sums Read(const jobstats::DayRange& range);
    void Show(Page page, const jobstats::Sums& sums);

    TZazeDiriradFrontendWnd& window_;
    std::array<std::array<QLabel*, 7>, 3> labels_{};
};
