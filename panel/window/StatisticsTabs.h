#pragma once
// StatisticsTabs: the three statistics pages of the main window's bottom
// panel: today's, yesterday's and the current month's counters summed over
// all jobs, and the resets of today's and yesterday's counters. It builds
// its pages itself and reads and resets the counters through the job
// database port. A busy statistics query is emitted as a status message.
// Main thread only.

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <array>

#include "models/JobStatistics.h"

class JobDatabase;

class StatisticsTabs : public QTabWidget {
    Q_OBJECT
public:
    enum Page { Today = 0, Yesterday = 1, CurrentMonth = 2 };

    // Everything handed in must outlive the pages.
    struct Needs {
        JobDatabase& database;
    };
    StatisticsTabs(const Needs& needs, QWidget* parent);

    // Re-reads today's sums; a label changes only when its value did.
    void ShowTodayCounters();
    void tabJobStatsYesterdayShow();
    void tabJobStatsCurMonthShow();
    void btnResetTodayCounterClick();
    void btnResetYesterdayCountersClick();
    // Whether today's page is on the screen.
    bool TodayShown() const { return pages_[Today]->isVisible(); }

    QLabel* ValueLabel(Page page, size_t counter) const { return labels_[page][counter]; }

    QPushButton* btnResetTodayCounter = nullptr;
    QPushButton* btnResetYesterdayCounters = nullptr;
    QPushButton* btnResetLastMonthCounter = nullptr;

signals:
    void statusMessage(const QString& text);

private:
    void BuildPage(Page page, const char* name, const char* caption);
    jobstats::Sums Read(const jobstats::DayRange& range);
    void Show(Page page, const jobstats::Sums& sums);

    JobDatabase& database_;
    std::array<QWidget*, 3> pages_{};
    std::array<std::array<QLabel*, 7>, 3> labels_{};
};
