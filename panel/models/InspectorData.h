#pragma once
// The content of an inspector (the job inspector "nisp" and the master log
// page): sections of items, each with a caption, a value, a hint, an image,
// colours, a bold value and a shown/hidden state. Plain data without
// widgets: the window fills it, InspectorView draws it, tests read it.

#include <QColor>
#include <QString>
#include <QStringList>
#include <vector>

struct InspectorItem {
    enum class Kind { Text, Combo, Button, Link, Toolbar };

    QString id;  // one of models/InspectorItems.h
    Kind kind = Kind::Text;
    QString caption;
    QString value;
    QString hint;
    QStringList choices;  // combo entries
    int image = -1;       // index into the inspector's image list; -1 none
    QColor captionColor;  // invalid: the view's default
    QColor valueColor;
    bool valueBold = false;
    bool visible = true;
};

struct InspectorSection {
    QString id;
    QString caption;
    int image = -1;
    bool visible = true;
    QString hint;
    std::vector<InspectorItem> items;
};

class InspectorData {
public:
    InspectorSection& AddSection(const QString& id, const QString& caption, int image = -1);
    // Adds to the last section.
    InspectorItem& AddItem(const QString& id, const QString& caption,
                           InspectorItem::Kind kind = InspectorItem::Kind::Text);

    // By id; an unknown id is a programming error and throws.
    InspectorSection& Section(const QString& id);
    InspectorItem& Item(const QString& id);
    const InspectorSection& Section(const QString& id) const;
    const InspectorItem& Item(const QString& id) const;

    const std::vector<InspectorSection>& Sections() const { return sections_; }

private:
    std::vector<InspectorSection> sections_;
};
