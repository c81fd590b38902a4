/*
 * Presents a vector of JobRow as an 11-column Qt table model and keeps it in step with the job
 * state the window reports. Display text, sort values, tooltips, fonts and colours are all derived
 * per cell from the stored row, which is the only state. Updates find a row by key name, apply the
 * change to a copy and emit dataChanged only when the copy differs, over the columns the change
 * can affect. Sorting reorders rows_ and remaps persistent indexes so selections follow their
 * jobs.
 */
#include "models/JobGridModel.h"

#include <QFont>
#include <algorithm>
#include <array>
#include <numeric>

namespace {

// One entry per column, in jobcol order. An empty hint or inputCaption means that header gives no
// tooltip or accessible description.
struct ColumnHeader {
    const char* caption;
    const char* hint;
    const char* inputCaption = "";  // what a click on the column's cells does
};

constexpr std::array<ColumnHeader, jobcol::kCount> kHeaders{{
    {"", ""},
    {"Active", "Is Job activated, or disabled", "Activate or disable the Job"},
    {"", "Job Type"},
    {"Name", ""},
    {" Is Running", "Shows if Job is running, or waiting to run"},
    {"Next run on", "Job is scheduled to run on"},
    {"Files in spooler", "Count files in Printer spool"},
    {"Files in Source directory", "Count files in Source directory"},
    {"Created date", "Job Creation Date"},
    {"Last change", "Job last changed Date"},
    {"PrinterName", ""},
}};

// "dd.mm.yyyy hh:nn" as "yyyymmddhhnn".
QString DateKey(const QString& text) {
    // Picks fixed positions in year, month, day, hour, minute order, so a string compare orders by
    // time: "ab.cd.efgh ij:kl" gives "efghcdabijkl".
    return text.mid(6, 4) + text.mid(3, 2) + text.mid(0, 2) + text.mid(11, 2) + text.mid(14, 2);
}

// Folds any comparison result to -1, 0 or 1; Sign(-7) is -1.
int Sign(int value) { return (value > 0) - (value < 0); }

// The text of a job's cell in `column`: what the grid shows, and what the
// text columns sort by.
QString CellText(int column, const JobRow& job) {
    // The spooler cell is empty while spooled has no value, "no files" at 0 and "3 waiting" for 3.
    // The source-files cell shows "0 files" before any count has arrived.
    switch (column) {
        case jobcol::kName: return job.name;
        case jobcol::kNextRun: return job.nextRun;
        case jobcol::kSpooler:
            if (!job.spooled) return {};
            return *job.spooled > 0 ? QString::number(*job.spooled) + " waiting" : QString("no files");
        case jobcol::kSourceFiles: return QString::number(job.sourceCount.value_or(0)) + " files";
        case jobcol::kCreated: return job.created;
        case jobcol::kLastChange: return job.lastChange;
        case jobcol::kPrinterName: return job.printer;
        default: return {};
    }
}

// The value the image and progress columns draw and the numeric columns sort by.
int CellValue(int column, const JobRow& job) {
    // Numeric columns sort by this; an unknown source count sorts as 0.
    switch (column) {
        case jobcol::kActive: return job.active ? jobimage::kActive : jobimage::kInactive;
        case jobcol::kJobType: return job.kind == JobKind::Print ? jobimage::kPrintJob : jobimage::kMoveJob;
        case jobcol::kProgress: return job.progress;
        case jobcol::kSourceFiles: return job.sourceCount.value_or(0);
        default: return 0;
    }
}

// Unlike the cell text, the source-files hint stays empty until a count has arrived.
QString CellHint(int column, const JobRow& job) {
    switch (column) {
        case jobcol::kActive: return job.activeHint;
        case jobcol::kName: return job.nameHint;
        case jobcol::kProgress:
        case jobcol::kNextRun: return job.stateHint;
        case jobcol::kSpooler:
            if (!job.spooled) return {};
            return *job.spooled > 0 ? QString::number(*job.spooled) + " waiting for print" : QString("no files");
        case jobcol::kSourceFiles:
            return job.sourceCount ? "Found " + QString::number(*job.sourceCount) + " files" : QString();
        default: return {};
    }
}

}  // namespace

JobGridModel::JobGridModel(QObject* parent) : QAbstractTableModel(parent) {}

int JobGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int JobGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : jobcol::kCount; }

// checkIndex turns an out-of-range index into an empty variant. Image and progress columns have no
// display text; the delegate draws them from CellValueRole.
QVariant JobGridModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
    const int column = index.column();
    const JobRow& job = rows_[index.row()];
    switch (role) {
        case Qt::DisplayRole:
            switch (column) {
                case jobcol::kIncrement:  // the row number is drawn by the view
                case jobcol::kActive:
                case jobcol::kJobType:
                case jobcol::kProgress: return {};
                default: return CellText(column, job);
            }
        case CellValueRole: return CellValue(column, job);
        case RunStateRole: return static_cast<int>(job.runState);
        case Qt::ToolTipRole: {
            const QString hint = CellHint(column, job);
            return hint.isEmpty() ? QVariant() : QVariant(hint);
        }
        // A font is returned only when italic or bold applies, so other cells keep the view's
        // font. A Running row gets bold text in its name column but none in the image columns.
        case Qt::FontRole: {
            const bool italic = column == jobcol::kName && job.nameItalic;
            const bool bold = IsRunStateColoured(column) && StyleForRunState(job.runState).bold;
            if (!italic && !bold) return {};
            QFont font;
            font.setItalic(italic);
            font.setBold(bold);
            return font;
        }
        // Running and Idle give an invalid colour, which returns nothing, so those rows keep the
        // default text colour.
        case Qt::ForegroundRole: {
            if (!IsRunStateColoured(column)) return {};
            const QColor color = StyleForRunState(job.runState).color;
            return color.isValid() ? QVariant(color) : QVariant();
        }
        case Qt::TextAlignmentRole:
            if (column == jobcol::kSourceFiles) return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
            return {};
        default: return {};
    }
}

// The first-character test skips a tooltip or description whose text is empty.
QVariant JobGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= jobcol::kCount) return {};
    if (role == Qt::DisplayRole) return QString::fromLatin1(kHeaders[section].caption);
    if (role == Qt::ToolTipRole && kHeaders[section].hint[0] != '\0')
        return QString::fromLatin1(kHeaders[section].hint);
    if (role == Qt::AccessibleDescriptionRole && kHeaders[section].inputCaption[0] != '\0')
        return QString::fromLatin1(kHeaders[section].inputCaption);
    return {};
}

// These columns compare by CellValue; every other column compares by CellText.
bool JobGridModel::IsNumericColumn(int column) {
    return column == jobcol::kActive || column == jobcol::kJobType || column == jobcol::kProgress ||
           column == jobcol::kSourceFiles;
}

bool JobGridModel::IsRunStateColoured(int column) {
    switch (column) {
        case jobcol::kIncrement:
        case jobcol::kActive:
        case jobcol::kJobType:
        case jobcol::kProgress: return false;
        default: return true;
    }
}

// Idle falls through to no colour and normal weight, as does any value the switch does not name.
RunStateStyle JobGridModel::StyleForRunState(RunState state) {
    switch (state) {
        case RunState::Running: return {QColor(), true};
        case RunState::FatalError: return {QColor(0xFF, 0x00, 0x00), true};
        case RunState::Warning: return {QColor(0x80, 0x80, 0x80), true};
        case RunState::Idle: break;
    }
    return {QColor(), false};
}

// Only texts of exactly 16 characters are treated as dates. Anything else returns nullopt, and
// CompareRows then falls back to plain text order.
std::optional<int> JobGridModel::CompareChangeDates(const QString& first, const QString& second) {
    if (first.size() != 16 || second.size() != 16) return std::nullopt;
    return Sign(QString::compare(DateKey(first), DateKey(second), Qt::CaseInsensitive));
}

// Date columns compare by DateKey when both texts are well formed, so dates order by time rather
// than by their leading day.
int JobGridModel::CompareRows(int column, const JobRow& a, const JobRow& b) {
    if (IsNumericColumn(column)) return Sign(CellValue(column, a) - CellValue(column, b));
    const QString x = CellText(column, a);
    const QString y = CellText(column, b);
    if (column == jobcol::kCreated || column == jobcol::kLastChange) {
        if (const auto byDate = CompareChangeDates(x, y)) return *byDate;
    }
    return Sign(QString::compare(x, y, Qt::CaseInsensitive));
}

// The row-number column is not sortable. stable_sort on an index permutation keeps equal rows in
// their current order. Descending flips the result rather than the arguments, so ties still keep
// their order. newPositionOf maps each old row to its new place so persistent indexes move with
// their jobs; if old row 2 goes first, newPositionOf[2] is 0.
void JobGridModel::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= jobcol::kCount || column == jobcol::kIncrement) return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> permutation(rows_.size());
    std::iota(permutation.begin(), permutation.end(), 0);
    std::stable_sort(permutation.begin(), permutation.end(), [&](int a, int b) {
        const int result = CompareRows(column, rows_[a], rows_[b]);
        return order == Qt::AscendingOrder ? result < 0 : result > 0;
    });
    std::vector<JobRow> sorted;
    sorted.reserve(rows_.size());
    std::vector<int> newPositionOf(rows_.size());
    for (size_t to = 0; to < permutation.size(); ++to) {
        sorted.push_back(std::move(rows_[permutation[to]]));
        newPositionOf[permutation[to]] = static_cast<int>(to);
    }
    rows_ = std::move(sorted);
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before) after.append(this->index(newPositionOf[index.row()], index.column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Returns the new row's index, which equals the previous row count.
int JobGridModel::AppendJob(JobRow job) {
    const int row = static_cast<int>(rows_.size());
    beginInsertRows({}, row, row);
    rows_.push_back(std::move(job));
    endInsertRows();
    return row;
}

// An unknown key is ignored; only the first row with the key is removed.
void JobGridModel::RemoveJob(const QString& jobKeyName) {
    const int row = RowOfJob(jobKeyName);
    if (row < 0) return;
    beginRemoveRows({}, row, row);
    rows_.erase(rows_.begin() + row);
    endRemoveRows();
}

// An empty model skips the reset, so views are not reset for nothing.
void JobGridModel::ClearRows() {
    if (rows_.empty()) return;
    beginResetModel();
    rows_.clear();
    endResetModel();
}

// Linear search where the first row with the key wins; -1 when there is none.
int JobGridModel::RowOfJob(const QString& jobKeyName) const {
    for (size_t row = 0; row < rows_.size(); ++row) {
        if (rows_[row].key == jobKeyName) return static_cast<int>(row);
    }
    return -1;
}

// at throws for a row out of range.
const JobRow& JobGridModel::JobAt(int row) const { return rows_.at(row); }

int JobGridModel::ActiveJobCount() const {
    return static_cast<int>(std::count_if(rows_.begin(), rows_.end(), [](const JobRow& job) { return job.active; }));
}

// The change runs on a copy, so an unchanged row emits nothing. dataChanged covers only columns
// first to last of that row, so each caller passes a range holding every column its change can
// alter.
void JobGridModel::Change(const QString& jobKeyName, int first, int last, const std::function<void(JobRow&)>& change) {
    const int row = RowOfJob(jobKeyName);
    if (row < 0) return;
    JobRow changed = rows_[row];
    change(changed);
    if (changed == rows_[row]) return;
    rows_[row] = std::move(changed);
    emit dataChanged(index(row, first), index(row, last));
}

void JobGridModel::SetRunState(const QString& jobKeyName, RunState state) {
    // The run state recolours the whole row.
    Change(jobKeyName, 0, jobcol::kCount - 1, [&](JobRow& job) { job.runState = state; });
}

void JobGridModel::SetProgress(const QString& jobKeyName, int progress) {
    ChangeColumn(jobKeyName, jobcol::kProgress, [&](JobRow& job) { job.progress = progress; });
}

void JobGridModel::SetNextRun(const QString& jobKeyName, const QString& text) {
    ChangeColumn(jobKeyName, jobcol::kNextRun, [&](JobRow& job) { job.nextRun = text; });
}

void JobGridModel::SetSourceCount(const QString& jobKeyName, int count) {
    ChangeColumn(jobKeyName, jobcol::kSourceFiles, [&](JobRow& job) { job.sourceCount = count; });
}

void JobGridModel::SetSpooled(const QString& jobKeyName, std::optional<int> queued) {
    ChangeColumn(jobKeyName, jobcol::kSpooler, [&](JobRow& job) { job.spooled = queued; });
}

void JobGridModel::SetName(const QString& jobKeyName, const QString& name) {
    ChangeColumn(jobKeyName, jobcol::kName, [&](JobRow& job) { job.name = name; });
}

void JobGridModel::SetPrinter(const QString& jobKeyName, const QString& printer) {
    ChangeColumn(jobKeyName, jobcol::kPrinterName, [&](JobRow& job) { job.printer = printer; });
}

void JobGridModel::SetLastChange(const QString& jobKeyName, const QString& text) {
    ChangeColumn(jobKeyName, jobcol::kLastChange, [&](JobRow& job) { job.lastChange = text; });
}

// Covers kActive through kName, the columns ShowActivation can change.
void JobGridModel::ShowActivation(const QString& jobKeyName, bool active) {
    Change(jobKeyName, jobcol::kActive, jobcol::kName, [&](JobRow& job) { job.ShowActivation(active); });
}

// Does nothing when the shown state already matches the poll, so hints set by other calls survive
// a poll that agrees. The early return leaves the copy unchanged, so nothing is emitted.
void JobGridModel::ShowActivationAsPolled(const QString& jobKeyName, bool active) {
    Change(jobKeyName, jobcol::kActive, jobcol::kNextRun, [&](JobRow& job) {
        if (job.active == active && job.nameItalic == !active) return;
        job.ShowActivation(active);
        job.nameHint = job.name;
        job.stateHint.clear();
    });
}

void JobGridModel::SetStateHint(const QString& jobKeyName, const QString& hint) {
    Change(jobKeyName, jobcol::kActive, jobcol::kNextRun, [&](JobRow& job) {
        job.activeHint = hint;
        job.nameHint = hint;
        job.stateHint = hint;
    });
}

// Clears the pending switch and the hints. The run state goes back to Idle only on activation, so
// a deactivated job keeps its error or warning colour.
void JobGridModel::ShowSwitched(const QString& jobKeyName, bool active, const QString& nextRun) {
    Change(jobKeyName, 0, jobcol::kCount - 1, [&](JobRow& job) {
        job.ShowActivation(active);
        job.nextRun = nextRun;
        job.nameHint = job.name;
        job.stateHint.clear();
        job.progress = kIdleProgress;
        job.switchPending = false;
        if (active) job.runState = RunState::Idle;
    });
}

// Uses the whole row range because switchPending, the hints and the next-run text touch several
// columns.
void JobGridModel::ShowSwitchPending(const QString& jobKeyName, bool active) {
    Change(jobKeyName, 0, jobcol::kCount - 1, [&](JobRow& job) {
        job.ShowActivation(active);
        job.switchPending = true;
        job.nextRun = active ? jobrows::kActivationPending : jobrows::kDeactivationPending;
        job.activeHint = jobrows::kPendingHint;
        job.nameHint = job.name;
        job.stateHint = jobrows::kPendingHint;
        job.progress = kIdleProgress;
    });
}

// Errors and warnings stay visible after the service stops, and every other row becomes Idle. A
// pending switch keeps its pending next-run text. The key is copied because Change looks the row
// up again by key.
void JobGridModel::ShowServiceStopped() {
    for (size_t row = 0; row < rows_.size(); ++row) {
        const QString key = rows_[row].key;
        Change(key, 0, jobcol::kCount - 1, [](JobRow& job) {
            if (job.runState == RunState::FatalError || job.runState == RunState::Warning) return;
            job.runState = RunState::Idle;
            job.progress = kIdleProgress;
            if (!job.switchPending) job.nextRun.clear();
        });
    }
}
