#pragma once
// AbsJobDatabase: the job database port over dest.ABS, with the window's
// three connections: one for the state poll, one for every write (and the
// reads that belong to a write), one for the statistics pages' sums, so a
// read left open on one never stands in the way of another. Every
// statement of the control panel lives in AbsJobDatabase.cpp. Main thread
// only.

#include <string>

#include "ABSDatabase.h"
#include "ABSQuery.h"
#include "ports/JobDatabase.h"

class AbsJobDatabase : public JobDatabase {
public:
    // Nothing is opened before Open.
    explicit AbsJobDatabase(const std::string& path);
    ~AbsJobDatabase() override;
    AbsJobDatabase(const AbsJobDatabase&) = delete;
    AbsJobDatabase& operator=(const AbsJobDatabase&) = delete;

    // Opens the three connections; raises when the file cannot be opened.
    void Open();
    void Close();
    const std::string& Path() const { return path_; }

    std::optional<jobstate::StateRow> JobState(const std::string& jobKeyName) override;
    std::optional<bool> JobRowActive(const std::string& jobKeyName) override;
    WriteResult Activate(const std::string& jobKeyName, const std::string& now, const std::string& next,
                         const std::function<std::string()>& nameForNewRow) override;
    WriteResult Deactivate(const std::string& jobKeyName) override;
    bool ClearJobRows(const std::string& jobKeyName) override;
    // A statistics query still open from another read is left alone
    // (QueryBusy, zeros). A failing read keeps what was added before it.
    jobstats::SumOutcome SumJobStats(const jobstats::DayRange& range, jobstats::Sums& sums) override;
    bool ResetDayCounters(const std::string& day) override;
    bool DeleteDayCounters(const std::string& day) override;

    // The three queries, for tests that hold one open or check that none
    // is left open.
    TABSQuery& PollQuery() { return pollQuery_; }
    TABSQuery& WriteQuery() { return writeQuery_; }
    TABSQuery& StatisticsQuery() { return statisticsQuery_; }

private:
    // Runs a write, telling a lock held by another program from other errors.
    template <typename Work>
    WriteResult Written(Work&& work);

    const std::string path_;
    TABSDatabase pollDatabase_;
    TABSDatabase writeDatabase_;
    TABSDatabase statisticsDatabase_;
    TABSQuery pollQuery_{pollDatabase_};
    TABSQuery writeQuery_{writeDatabase_};
    TABSQuery statisticsQuery_{statisticsDatabase_};
};
