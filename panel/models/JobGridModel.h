#pragma once
// The job grid's data: one row per job, 13 cells per row (JobGridColumns.h).
// A cell holds what the grid's cells hold: an integer value, a text, a hint
// and its own font style. The model knows no widgets; views and delegates
// draw what it returns. Main thread only.
//
// Rows are found by their "REG_ID" text (RowOfJob), never by position:
// sorting moves them.
//
// Roles: DisplayRole the text ("N files" for the count column; nothing for
// the row number, image and progress columns, which the view draws);
// CellValueRole the integer value; ToolTipRole the hint (in the header
// also the column's hint, and AccessibleDescriptionRole the caption of a
// clickable column's input); FontRole italic
// from the cell's own style and bold by run state; ForegroundRole the
// run-state colour.

#include <QAbstractTableModel>
#include <QColor>
#include <QString>
#include <optional>
#include <vector>

#include "models/JobGridColumns.h"

struct GridCell {
    int value = 0;
    QString text;
    QString hint;
    bool italic = false;
};

// How the run display code colours a row's text columns.
struct RunStateStyle {
    QColor color;
    bool bold = false;
};

class JobGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int CellValueRole = Qt::UserRole + 1;

    explicit JobGridModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // Appends an empty row and returns its index.
    int AppendRow();
    void RemoveJobRow(int row);
    void ClearRows();
    // The row whose "REG_ID" text equals `jobKeyName` exactly, or -1.
    int RowOfJob(const QString& jobKeyName) const;
    // The rows whose "Active" image shows an active job.
    int ActiveJobCount() const;

    const GridCell& Cell(int column, int row) const;
    void SetValue(int column, int row, int value);
    void SetText(int column, int row, const QString& text);
    void SetHint(int column, int row, const QString& hint);
    void SetItalic(int column, int row, bool italic);

    // The date columns' order: both texts "dd.mm.yyyy hh:nn" (16 characters)
    // compare by date and time; nothing when either is not, and the plain
    // order applies.
    static std::optional<int> CompareChangeDates(const QString& first, const QString& second);
    // The colour and weight of a row's text columns for its "Runs" text.
    static RunStateStyle StyleForRunState(const QString& runs);
    // False for the columns the run state leaves alone.
    static bool IsRunStateColoured(int column);
    static bool IsNumericColumn(int column);

private:
    GridCell& CellRef(int column, int row);
    void CellChanged(int column, int row);
    // Negative, zero or positive, as `a` sorts before, with or after `b`.
    static int CompareRows(int column, const std::vector<GridCell>& a, const std::vector<GridCell>& b);

    std::vector<std::vector<GridCell>> rows_;
};
