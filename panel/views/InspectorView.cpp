/*
 * Builds the tree anew from an InspectorData at each Show. Each section becomes one bold, shaded,
 * spanned row with a child row per item, and every row carries its id under kIdRole in column 0.
 * Combo items get a QComboBox as their value cell through ShowChoice. Clicks, Enter or Space on a
 * row, and picks in a list come back as ids through the signals. Show keeps the current row across
 * redraws by matching that id.
 */
#include "views/InspectorView.h"

#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTreeWidgetItemIterator>

#include "views/PanelIcons.h"

namespace {

// Section rows carry their id too, so a click on a section header is passed on like an item's.
constexpr int kIdRole = Qt::UserRole + 1;

// An invalid colour leaves the row's default text colour.
void Colour(QTreeWidgetItem* row, int column, const QColor& color) {
    if (color.isValid()) row->setForeground(column, color);
}

}  // namespace

InspectorView::InspectorView(QWidget* parent) : QTreeWidget(parent) {
    setColumnCount(2);
    header()->hide();
    header()->setStretchLastSection(true);
    setRootIsDecorated(false);
    setIndentation(8);
    setAlternatingRowColors(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setColumnWidth(0, 130);
    connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* row, int) {
        // Rows with an empty id emit nothing.
        const QString id = row->data(0, kIdRole).toString();
        if (!id.isEmpty()) emit itemClickedById(id);
    });
}

void InspectorView::ShowChoice(QTreeWidgetItem* row, const InspectorItem& item) {
    row->setText(1, QString());
    auto* choice = new QComboBox(this);
    choice->setObjectName(item.id);
    choice->addItems(item.choices);
    // A value not among the choices gives index -1, so the list shows no entry.
    choice->setCurrentIndex(item.choices.indexOf(item.value));
    choice->setToolTip(item.hint);
    // Reached through its row (Enter or Space): a stop of its own would come
    // last in the Tab chain, as the lists are made anew at each redraw.
    choice->setFocusPolicy(Qt::ClickFocus);
    if (item.valueColor.isValid()) {
        QPalette colours = choice->palette();
        colours.setColor(QPalette::ButtonText, item.valueColor);
        colours.setColor(QPalette::Text, item.valueColor);
        choice->setPalette(colours);
    }
    QFont font = choice->font();
    font.setBold(item.valueBold);
    choice->setFont(font);
    const QString id = item.id;
    // activated fires only on a user's pick, not on the setCurrentIndex above, so filling the list
    // sends nothing. The id is captured by value, so the lambda does not depend on item.
    connect(choice, &QComboBox::activated, this,
            [this, choice, id](int index) { emit choiceMadeById(id, choice->itemText(index)); });
    setItemWidget(row, 1, choice);
}

void InspectorView::Show(const InspectorData& data) {
    // The drop-down lists of the rows going are deleted later; until then
    // they must not be taken for the new ones.
    for (QComboBox* old : findChildren<QComboBox*>()) old->setObjectName(QString());
    // The keys stay on the item they were on.
    const QString currentId = currentItem() != nullptr ? currentItem()->data(0, kIdRole).toString() : QString();
    clear();
    const QBrush sectionBack(QColor(0xE4, 0xEA, 0xF4));
    for (const InspectorSection& section : data.Sections()) {
        auto* top = new QTreeWidgetItem(this);
        top->setText(0, section.caption);
        top->setToolTip(0, section.hint);
        top->setIcon(0, panelicons::InspectorIcon(section.image));
        top->setFirstColumnSpanned(true);
        QFont bold = top->font(0);
        bold.setBold(true);
        top->setFont(0, bold);
        top->setBackground(0, sectionBack);
        top->setData(0, kIdRole, section.id);
        top->setHidden(!section.visible);
        for (const InspectorItem& item : section.items) {
            auto* row = new QTreeWidgetItem(top);
            row->setText(0, item.caption);
            row->setText(1, item.value);
            row->setIcon(0, panelicons::InspectorIcon(item.image));
            row->setToolTip(0, item.hint);
            row->setToolTip(1, item.hint.isEmpty() ? item.value : item.hint);
            row->setData(0, kIdRole, item.id);
            Colour(row, 0, item.captionColor);
            Colour(row, 1, item.valueColor);
            QFont valueFont = row->font(1);
            valueFont.setBold(item.valueBold);
            // Link and toolbar items are underlined and take their own colour, or a dark blue when
            // they have none.
            valueFont.setUnderline(item.kind == InspectorItem::Kind::Link || item.kind == InspectorItem::Kind::Toolbar);
            row->setFont(1, valueFont);
            if (item.kind == InspectorItem::Kind::Link || item.kind == InspectorItem::Kind::Toolbar)
                Colour(row, 1, item.valueColor.isValid() ? item.valueColor : QColor(0x00, 0x00, 0xC0));
            row->setHidden(!item.visible);
            if (item.kind == InspectorItem::Kind::Combo) ShowChoice(row, item);
        }
    }
    // Runs after every row exists, so all sections start open; hidden rows stay hidden.
    expandAll();
    if (currentId.isEmpty()) return;
    // The first row in tree order with the old id becomes current; when no row has it, none is
    // current.
    for (QTreeWidgetItemIterator it(this); *it != nullptr; ++it) {
        if ((*it)->data(0, kIdRole).toString() == currentId) {
            setCurrentItem(*it);
            break;
        }
    }
}

void InspectorView::keyPressEvent(QKeyEvent* event) {
    const bool works = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
    QTreeWidgetItem* row = currentItem();
    // Any modifier other than the keypad flag, or no current row, leaves the key to the tree's
    // default handling.
    if (!works || row == nullptr || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        QTreeWidget::keyPressEvent(event);
        return;
    }
    // The focus stays here: the list is made anew when the choice is shown.
    if (auto* choice = qobject_cast<QComboBox*>(itemWidget(row, 1))) {
        choice->showPopup();
        return;
    }
    // Keys handled here are not passed on, so Space does not also reach the tree's own handling.
    const QString id = row->data(0, kIdRole).toString();
    if (!id.isEmpty()) emit itemClickedById(id);
}
