#pragma once
// Draws the job grid's cells: the images of the "Active" and job type
// columns, the progress column (a bar, or the warning drawing for a row
// whose last run left a warning), the other cells as text, and the
// horizontal line under each row. Only draws; the model says what.

#include <QStyledItemDelegate>

#include "models/JobRow.h"

class JobGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The width a text column of `view` needs to show a text of the form
    // `sample` whole in every row: measured in bold, as a running or failed
    // job's row draws its cells, with each digit as wide as the widest one,
    // and with the margins the cell keeps around its text.
    static int WholeTextWidth(const QWidget& view, const QString& sample);

    // The progress cell: value 1 (idle) shows nothing, values up to 100 a
    // green bar of that percentage, 100 and more a red one; a warning
    // replaces it with a navy frame around a silver bar on `window`, the
    // palette's window colour.
    static void PaintProgressCell(QPainter* painter, const QRect& cell, int value, RunState runState,
                                  const QColor& window);
};
