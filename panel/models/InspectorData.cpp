/*
 * Keeps sections in insertion order with their items and finds them by id through linear search.
 * Items always go into the last section added, so a section must exist before its items. The
 * references returned point into vectors, so a later AddSection or AddItem may invalidate them.
 */
#include "models/InspectorData.h"

#include <stdexcept>

InspectorSection& InspectorData::AddSection(const QString& id, const QString& caption, int image) {
    sections_.push_back(InspectorSection{id, caption, image, true, {}, {}});
    return sections_.back();
}

// With no section yet, this throws rather than creating one.
InspectorItem& InspectorData::AddItem(const QString& id, const QString& caption, InspectorItem::Kind kind) {
    if (sections_.empty()) throw std::logic_error("inspector item before any section");
    InspectorItem item;
    item.id = id;
    item.caption = caption;
    item.kind = kind;
    sections_.back().items.push_back(item);
    return sections_.back().items.back();
}

// Reuses the const lookup and casts constness away, which is valid because *this is non-const
// here.
InspectorSection& InspectorData::Section(const QString& id) {
    return const_cast<InspectorSection&>(std::as_const(*this).Section(id));
}

InspectorItem& InspectorData::Item(const QString& id) {
    return const_cast<InspectorItem&>(std::as_const(*this).Item(id));
}

const InspectorSection& InspectorData::Section(const QString& id) const {
    for (const InspectorSection& section : sections_) {
        if (section.id == id) return section;
    }
    throw std::logic_error("no inspector section " + id.toStdString());
}

// Searches sections in order; with duplicate ids the first match wins.
const InspectorItem& InspectorData::Item(const QString& id) const {
    for (const InspectorSection& section : sections_) {
        for (const InspectorItem& item : section.items) {
            if (item.id == id) return item;
        }
    }
    throw std::logic_error("no inspector item " + id.toStdString());
}
