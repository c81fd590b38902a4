#pragma once
// What the job grid shows in a cell, read through the model's roles as the
// view reads it.

#include <QFont>
#include <QString>
#include <string>

#include "models/JobGridModel.h"

inline QString ShownText(const JobGridModel& grid, int column, int row) {
    return grid.index(row, column).data(Qt::DisplayRole).toString();
}

// The tooltip; empty when the cell has none.
inline QString ShownHint(const JobGridModel& grid, int column, int row) {
    return grid.index(row, column).data(Qt::ToolTipRole).toString();
}

// The image or progress value the delegate draws, or the source count.
inline int ShownValue(const JobGridModel& grid, int column, int row) {
    return grid.index(row, column).data(JobGridModel::CellValueRole).toInt();
}

inline bool ShownItalic(const JobGridModel& grid, int column, int row) {
    return grid.index(row, column).data(Qt::FontRole).value<QFont>().italic();
}

// The cells of one job's row, found by its key when asked.
class ShownJob {
public:
    ShownJob(const JobGridModel& grid, const std::string& key)
        : grid_(grid), row_(grid.RowOfJob(QString::fromStdString(key))) {}

    QString Text(int column) const { return ShownText(grid_, column, row_); }
    QString Hint(int column) const { return ShownHint(grid_, column, row_); }
    int Value(int column) const { return ShownValue(grid_, column, row_); }
    bool Italic(int column) const { return ShownItalic(grid_, column, row_); }
    RunState Run() const { return grid_.JobAt(row_).runState; }

private:
    const JobGridModel& grid_;
    int row_;
};
