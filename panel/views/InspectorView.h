#pragma once
// Draws an InspectorData as a two-column tree (caption, value): sections as
// bold top-level rows, items below them. Only draws: clicks on an item are
// passed on by its id, and nothing here changes the data. A combo item's
// value is a drop-down list (named by the item's id) whose entries are the
// item's choices; the entry the user picks is passed on by the item's id.
// The view is one stop of the Tab chain, its lists too: the keyboard reaches
// them through their rows.

#include <QTreeWidget>

#include "models/InspectorData.h"

class InspectorView : public QTreeWidget {
    Q_OBJECT
public:
    explicit InspectorView(QWidget* parent = nullptr);

    // Redraws everything from `data`.
    void Show(const InspectorData& data);
    // An empty inspector: nothing is selected to show.
    void ShowNothing() { clear(); }
    void SetCaptionWidth(int width) { setColumnWidth(0, width); }

signals:
    void itemClickedById(const QString& id);
    // Sent after the user picked `entry` in the combo item `id`.
    void choiceMadeById(const QString& id, const QString& entry);

protected:
    // Enter or Space works the current item as a click does (a drop-down
    // list opens); the arrow keys walk the items.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ShowChoice(QTreeWidgetItem* row, const InspectorItem& item);
};
