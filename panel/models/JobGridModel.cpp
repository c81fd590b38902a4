#include "models/JobGridModel.h"

#include <QFont>
#include <algorithm>
#include <array>
#include <numeric>

namespace {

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
    {"REG_ID", ""},
    {"Runs", ""},
    {"PrinterName", ""},
}};

// "dd.mm.yyyy hh:nn" as "yyyymmddhhnn".
QString DateKey(const QString& text) {
    return text.mid(6, 4) + text.mid(3, 2) + text.mid(0, 2) + text.mid(11, 2) + text.mid(14, 2);
}

int Sign(int value) { return (value > 0) - (value < 0); }

}  // namespace

JobGridModel::JobGridModel(QObject* parent) : QAbstractTableModel(parent) {}

int JobGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int JobGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : jobcol::kCount; }

QVariant JobGridModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
    const int column = index.column();
    const GridCell& cell = rows_[index.row()][column];
    switch (role) {
        case Qt::DisplayRole:
            switch (column) {
                case jobcol::kIncrement:  // the row number is drawn by the view
                case jobcol::kActive:
                case jobcol::kJobType:
                case jobcol::kProgress: return {};
                case jobcol::kSourceFiles: return QString::number(cell.value) + " files";
                default: return cell.text;
            }
        case CellValueRole: return cell.value;
        case Qt::ToolTipRole: return cell.hint.isEmpty() ? QVariant() : QVariant(cell.hint);
        case Qt::FontRole: {
            const bool bold =
                IsRunStateColoured(column) && StyleForRunState(rows_[index.row()][jobcol::kRuns].text).bold;
            if (!cell.italic && !bold) return {};
            QFont font;
            font.setItalic(cell.italic);
            font.setBold(bold);
            return font;
        }
        case Qt::ForegroundRole: {
            if (!IsRunStateColoured(column)) return {};
            const QColor color = StyleForRunState(rows_[index.row()][jobcol::kRuns].text).color;
            return color.isValid() ? QVariant(color) : QVariant();
        }
        case Qt::TextAlignmentRole:
            if (column == jobcol::kSourceFiles)
                return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
            return {};
        default: return {};
    }
}

QVariant JobGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= jobcol::kCount) return {};
    if (role == Qt::DisplayRole) return QString::fromLatin1(kHeaders[section].caption);
    if (role == Qt::ToolTipRole && kHeaders[section].hint[0] != '\0') return QString::fromLatin1(kHeaders[section].hint);
    if (role == Qt::AccessibleDescriptionRole && kHeaders[section].inputCaption[0] != '\0')
        return QString::fromLatin1(kHeaders[section].inputCaption);
    return {};
}

bool JobGridModel::IsNumericColumn(int column) {
    return column == jobcol::kActive || column == jobcol::kJobType || column == jobcol::kProgress ||
           column == jobcol::kSourceFiles;
}

bool JobGridModel::IsRunStateColoured(int column) {
    switch (column) {
        case jobcol::kIncrement:
        case jobcol::kActive:
        case jobcol::kJobType:
        case jobcol::kProgress:
        case jobcol::kRegId:
        case jobcol::kRuns: return false;
        default: return true;
    }
}

RunStateStyle JobGridModel::StyleForRunState(const QString& runs) {
    // An invalid colour stands for the window's text colour.
    if (runs == runcode::kRunning) return {QColor(), true};
    if (runs == runcode::kFatalError) return {QColor(0xFF, 0x00, 0x00), true};
    if (runs == runcode::kWarning) return {QColor(0x80, 0x80, 0x80), true};
    return {QColor(), false};
}

std::optional<int> JobGridModel::CompareChangeDates(const QString& first, const QString& second) {
    if (first.size() != 16 || second.size() != 16) return std::nullopt;
    return Sign(QString::compare(DateKey(first), DateKey(second), Qt::CaseInsensitive));
}

int JobGridModel::CompareRows(int column, const std::vector<GridCell>& a, const std::vector<GridCell>& b) {
    const GridCell& x = a[column];
    const GridCell& y = b[column];
    if (column == jobcol::kCreated || column == jobcol::kLastChange) {
        if (const auto byDate = CompareChangeDates(x.text, y.text)) return *byDate;
    }
    if (IsNumericColumn(column)) return Sign(x.value - y.value);
    return Sign(QString::compare(x.text, y.text, Qt::CaseInsensitive));
}

void JobGridModel::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= jobcol::kCount || column == jobcol::kIncrement) return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> permutation(rows_.size());
    std::iota(permutation.begin(), permutation.end(), 0);
    std::stable_sort(permutation.begin(), permutation.end(), [&](int a, int b) {
        const int result = CompareRows(column, rows_[a], rows_[b]);
        return order == Qt::AscendingOrder ? result < 0 : result > 0;
    });
    std::vector<std::vector<GridCell>> sorted;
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

int JobGridModel::AppendRow() {
    const int row = static_cast<int>(rows_.size());
    beginInsertRows({}, row, row);
    rows_.emplace_back(jobcol::kCount);
    endInsertRows();
    return row;
}

void JobGridModel::RemoveJobRow(int row) {
    if (row < 0 || row >= rowCount()) return;
    beginRemoveRows({}, row, row);
    rows_.erase(rows_.begin() + row);
    endRemoveRows();
}

void JobGridModel::ClearRows() {
    if (rows_.empty()) return;
    beginResetModel();
    rows_.clear();
    endResetModel();
}

int JobGridModel::RowOfJob(const QString& jobKeyName) const {
    for (size_t row = 0; row < rows_.size(); ++row) {
        if (rows_[row][jobcol::kRegId].text == jobKeyName) return static_cast<int>(row);
    }
    return -1;
}

int JobGridModel::ActiveJobCount() const {
    int active = 0;
    for (const auto& row : rows_) {
        if (row[jobcol::kActive].value == jobimage::kActive) ++active;
    }
    return active;
}

const GridCell& JobGridModel::Cell(int column, int row) const { return rows_.at(row).at(column); }

GridCell& JobGridModel::CellRef(int column, int row) { return rows_.at(row).at(column); }

void JobGridModel::CellChanged(int column, int row) {
    if (column == jobcol::kRuns) {
        // The run state recolours the whole row.
        emit dataChanged(index(row, 0), index(row, jobcol::kCount - 1));
    } else {
        emit dataChanged(index(row, column), index(row, column));
    }
}

void JobGridModel::SetValue(int column, int row, int value) {
    GridCell& cell = CellRef(column, row);
    if (cell.value == value) return;
    cell.value = value;
    CellChanged(column, row);
}

void JobGridModel::SetText(int column, int row, const QString& text) {
    GridCell& cell = CellRef(column, row);
    if (cell.text == text) return;
    cell.text = text;
    CellChanged(column, row);
}

void JobGridModel::SetHint(int column, int row, const QString& hint) {
    GridCell& cell = CellRef(column, row);
    if (cell.hint == hint) return;
    cell.hint = hint;
    CellChanged(column, row);
}

void JobGridModel::SetItalic(int column, int row, bool italic) {
    GridCell& cell = CellRef(column, row);
    if (cell.italic == italic) return;
    cell.italic = italic;
    CellChanged(column, row);
}
