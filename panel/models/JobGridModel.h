#pragma once
// The job grid's data: one JobRow per job (JobRow.h), shown in the 11
// columns of JobGridColumns.h. data() derives each cell from its row: the
// texts, the image values the delegate draws, hints, fonts and colours. The
// model knows no widgets. Main thread only.
//
// Rows are found by their job key (RowOfJob, and every change takes the
// key), never by position: sorting moves them.
//
// Roles: DisplayRole the text ("N files" for the count column; nothing for
// the row number, image and progress columns, which the view draws);
// CellValueRole the value the image and progress columns draw (jobimage::,
// the progress step) and the source count; RunStateRole the row's RunState
// (as int) for the progress drawing; ToolTipRole the hint (in the header
// also the column's hint, and AccessibleDescriptionRole the caption of a
// clickable column's input); FontRole the name's italic and bold by run
// state; ForegroundRole the run-state colour.

#include <QAbstractTableModel>
#include <QColor>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "models/JobGridColumns.h"
#include "models/JobRow.h"

// How the run state colours a row's text columns.
struct RunStateStyle {
    QColor color;  // invalid: the window's text colour
    bool bold = false;
};

class JobGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int CellValueRole = Qt::UserRole + 1;
    static constexpr int RunStateRole = Qt::UserRole + 2;

    explicit JobGridModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // Appends the job's row and returns its index.
    int AppendJob(JobRow job);
    // A key without a row changes nothing.
    void RemoveJob(const QString& jobKeyName);
    void ClearRows();
    // The row whose key equals `jobKeyName` exactly, or -1.
    int RowOfJob(const QString& jobKeyName) const;
    // The job in row `row` (which must exist).
    const JobRow& JobAt(int row) const;
    // The rows whose "Active" image shows an active job.
    int ActiveJobCount() const;

    // Changes of one job's row, by key; a key without a row changes nothing.
    void SetRunState(const QString& jobKeyName, RunState state);
    void SetProgress(const QString& jobKeyName, int progress);
    void SetNextRun(const QString& jobKeyName, const QString& text);
    void SetSourceCount(const QString& jobKeyName, int count);
    // The printer's queue length; nothing empties the cell.
    void SetSpooled(const QString& jobKeyName, std::optional<int> queued);
    void SetName(const QString& jobKeyName, const QString& name);
    void SetPrinter(const QString& jobKeyName, const QString& printer);
    void SetLastChange(const QString& jobKeyName, const QString& text);
    // The "Active" image, its hint and the name's italic (JobRow::ShowActivation).
    void ShowActivation(const QString& jobKeyName, bool active);
    // The job's state row says the job is on or off (switched by another
    // panel, by an edit, by the service for a failed run): the "Active"
    // image, its hint and the name's italic follow it, and the name's and
    // the run's hints of an earlier state go. A row already showing it
    // keeps its hints.
    void ShowActivationAsPolled(const QString& jobKeyName, bool active);
    // One hint over the Active, Name, progress and next-run cells.
    void SetStateHint(const QString& jobKeyName, const QString& hint);
    // The job was switched on (with its next start) or off from the panel:
    // activation image and hints, the name as its own hint, an idle
    // progress cell; switching on also clears the run state.
    void ShowSwitched(const QString& jobKeyName, bool active, const QString& nextRun);
    // The job was switched in the settings but the job database could not
    // take it yet: shown as asked, marked pending (JobRow::switchPending).
    // ShowSwitched ends the mark.
    void ShowSwitchPending(const QString& jobKeyName, bool active);
    // The service stopped: running rows are idle and no row has a next
    // start. A row stopped by an error keeps its look until the job is
    // switched on again, and a pending switch keeps its mark until it lands
    // or is undone.
    void ShowServiceStopped();

    // The date columns' order: both texts "dd.mm.yyyy hh:nn" (16 characters)
    // compare by date and time; nothing when either is not, and the plain
    // order applies.
    static std::optional<int> CompareChangeDates(const QString& first, const QString& second);
    // The colour and weight of a row's text columns for its run state.
    static RunStateStyle StyleForRunState(RunState state);
    // False for the columns the run state leaves alone.
    static bool IsRunStateColoured(int column);
    static bool IsNumericColumn(int column);

private:
    // Applies `change` to the job's row and reports the columns
    // `first`..`last` changed when the row now differs.
    void Change(const QString& jobKeyName, int first, int last, const std::function<void(JobRow&)>& change);
    void ChangeColumn(const QString& jobKeyName, int column, const std::function<void(JobRow&)>& change) {
        Change(jobKeyName, column, column, change);
    }
    // Negative, zero or positive, as `a` sorts before, with or after `b`.
    static int CompareRows(int column, const JobRow& a, const JobRow& b);

    std::vector<JobRow> rows_;
};
