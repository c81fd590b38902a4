#pragma once
// Draws an InspectorData as a two-column tree (caption, value): sections as
// bold top-level rows, items below them. Only draws: clicks on an item are
// passed on by its id, and nothing here changes the data.

#include <QTreeWidget>

#include "InspectorData.h"

class InspectorView : public QTreeWidget {
    Q_OBJECT
public:
    explicit InspectorView(QWidget* parent = nullptr);

    // Redraws everything from `data`.
    void Show(const InspectorData& data);
    void SetCaptionWidth(int width) { setColumnWidth(0, width); }

signals:
    void itemClickedById(const QString& id);
};
