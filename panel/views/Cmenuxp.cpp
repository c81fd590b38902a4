/*
 * Paints the menu bar and its drop-down menus as a QProxyStyle set directly on each menu widget. A
 * constructor picks bar or pop-up mode, loads the colours and sizes through SetDefaults, then
 * hooks the widgets. Hook records each widget in hooked_, so each is styled once and Detach can
 * hand all of them back. Qt then calls sizeFromContents to widen entries, and drawPrimitive and
 * drawControl to paint. Those route drop-down entries to DrawMenuItem and bar entries to
 * DrawMenuBarItem, and pass every other element to the base style.
 */
#include "views/Cmenuxp.h"

#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QStyleOptionMenuItem>

namespace {

// One-pixel frame on the pixels of `rect` (its right and bottom included).
void FrameRect(QPainter* painter, const QRect& rect, const QColor& color) {
    // QRect's bottom() is top + height - 1 and right() is left + width - 1, so the four one-pixel
    // strips lie on the rect's outermost pixels: a 10x5 rect at (0,0) gets lines at y=0, y=4, x=0
    // and x=9.
    painter->fillRect(QRect(rect.left(), rect.top(), rect.width(), 1), color);
    painter->fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), color);
    painter->fillRect(QRect(rect.left(), rect.top(), 1, rect.height()), color);
    painter->fillRect(QRect(rect.right(), rect.top(), 1, rect.height()), color);
}

// The caption alone: Qt appends a shortcut after a tab.
QString CaptionOf(const QString& text) { return text.section(QLatin1Char('\t'), 0, 0); }

constexpr int kIconSize = 16;
constexpr int kIconLeft = 5;
// The separator's pen is left to the default pen: a mid grey.
const QColor kSeparatorColor(0x80, 0x80, 0x80);

}  // namespace

TCMenuXP::TCMenuXP(QMenuBar* mainMenu) {
    FIsPopup = false;
    SetDefaults();
    Hook(mainMenu);
    // Only menus already on the bar at construction are walked and get the aboutToShow hook. Hook
    // skips widgets it already holds, so re-attaching at every opening styles only the newly added
    // sub-menus.
    for (QAction* top : mainMenu->actions()) {
        if (QMenu* menu = top->menu()) {
            AttachSubItems(menu);
            // Menus added under an entry later get the look when it opens.
            connect(menu, &QMenu::aboutToShow, this, [this, menu] { AttachSubItems(menu); });
        }
    }
}

TCMenuXP::TCMenuXP(QMenu* popupMenu) {
    FIsPopup = true;
    SetDefaults();
    AttachSubItems(popupMenu);
}

TCMenuXP::~TCMenuXP() { Detach(); }

// Always returns true. FIconTop is derived here as FExtraHeight / 2, so with the extra height of 2
// the icon sits 1 pixel lower, plus the 1 that DrawMenuItem adds.
bool TCMenuXP::SetDefaults() {
    // Colours as the flat look has them: silver bar and gutter, white
    // entries, a light blue (185, 239, 245) highlight with a black frame.
    FHighlightColor = QColor(185, 239, 245);
    FBarColor = QColor(0xC0, 0xC0, 0xC0);
    FBarSelectedColor = FHighlightColor;
    FBarTextColor = Qt::black;
    FBarSelectedTextColor = Qt::black;
    FGutterColor = QColor(0xC0, 0xC0, 0xC0);
    FItemColor = Qt::white;
    FSelectedColor = FHighlightColor;
    FFrameColor = Qt::black;
    FTextColor = Qt::black;
    FTextBackColor = Qt::white;
    FSelectedTextColor = Qt::black;
    FDisabledTextColor = QColor(0xC0, 0xC0, 0xC0);
    FGutterWidth = 24;
    FRightMargin = 3;
    FLeftMargin = 3;
    FTextOffset = 30;
    FInset = 1;
    // Every menu here has images; without them the entries would need 100.
    FExtraWidth = 50;
    FPopupWidthCorrection = -20;
    FExtraHeight = 2;
    FIconTop = FExtraHeight / 2;
    return true;
}

void TCMenuXP::Hook(QWidget* widget) {
    // A QPointer turns null when its widget is destroyed, so a dead entry never matches a live
    // widget; such entries stay in hooked_ until Detach clears the list.
    for (const QPointer<QWidget>& known : hooked_) {
        if (known == widget) return;
    }
    widget->setStyle(this);
    hooked_.emplace_back(widget);
}

void TCMenuXP::AttachSubItems(QMenu* menu, int levels) {
    // A null menu ends the walk, since actions without a sub-menu return nullptr. With the default
    // 4, the given menu and sub-menus up to four levels below it are hooked; a fifth level arrives
    // with levels -1 and is skipped.
    if (menu == nullptr || levels < 0) return;
    Hook(menu);
    for (QAction* action : menu->actions()) AttachSubItems(action->menu(), levels - 1);
}

void TCMenuXP::Detach() {
    for (const QPointer<QWidget>& widget : hooked_) {
        if (widget) widget->setStyle(nullptr);
    }
    hooked_.clear();
}

QSize TCMenuXP::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                 const QWidget* widget) const {
    QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
    // Only drop-down entries are resized, separators included; bar entries are CT_MenuBarItem and
    // keep the base size. Example: a 120x20 entry becomes 170x22 under the bar and 150x22 in the
    // pop-up.
    if (type == CT_MenuItem) {
        result.rwidth() += FExtraWidth + (FIsPopup ? FPopupWidthCorrection : 0);
        result.rheight() += FExtraHeight;
    }
    return result;
}

void TCMenuXP::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const {
    switch (element) {
        case PE_PanelMenu: painter->fillRect(option->rect, FItemColor); return;
        case PE_PanelMenuBar: painter->fillRect(option->rect, FBarColor); return;
        default: QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
}

void TCMenuXP::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                           const QWidget* widget) const {
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    switch (element) {
        case CE_MenuItem:
            if (item != nullptr) {
                DrawMenuItem(*item, painter);
                return;
            }
            break;
        case CE_MenuBarItem:
            if (item != nullptr) {
                DrawMenuBarItem(*item, painter);
                return;
            }
            break;
        case CE_MenuBarEmptyArea: painter->fillRect(option->rect, FBarColor); return;
        case CE_MenuEmptyArea: painter->fillRect(option->rect, FItemColor); return;
        default: break;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void TCMenuXP::DrawMenuItem(const QStyleOptionMenuItem& item, QPainter* painter) const {
    const QRect r = item.rect;
    painter->save();
    painter->fillRect(r, FItemColor);
    // The gutter ends at the fixed x FGutterWidth - 1 (23), not relative to r. It reaches FInset
    // above and below the entry, so the gutters of adjacent entries join without a gap.
    const QRect gutter(QPoint(r.left(), r.top() - FInset), QPoint(FGutterWidth - 1, r.bottom() + FInset));
    painter->fillRect(gutter, FGutterColor);

    if (item.menuItemType == QStyleOptionMenuItem::Separator) {
        // An entry at top 40 with height 9 gets its line at y = 44, from x = 24 to the entry's
        // right edge.
        const int y = r.top() + r.height() / 2;
        painter->fillRect(QRect(QPoint(FGutterWidth, y), QPoint(r.right(), y)), kSeparatorColor);
        painter->restore();
        return;
    }

    const bool selected = (item.state & State_Selected) != 0;
    const bool enabled = (item.state & State_Enabled) != 0;
    QFont font = item.font;
    QColor textColor = enabled ? FTextColor : FDisabledTextColor;
    QColor textBack = FTextBackColor;
    if (selected && enabled) {
        // Only an enabled entry is highlighted; a selected disabled one stays plain and grey. The
        // frame runs 2 pixels (FLeftMargin - FInset) inside each side over the full height, and
        // the fill sits one pixel further in on every side, so the black frame stays visible.
        FrameRect(painter,
                  QRect(QPoint(r.left() + FLeftMargin - FInset, r.top()),
                        QPoint(r.right() - (FRightMargin - FInset), r.bottom())),
                  FFrameColor);
        const QRect fill(QPoint(r.left() + FLeftMargin, r.top() + FInset),
                         QPoint(r.right() - FRightMargin, r.bottom() - FInset));
        painter->fillRect(fill, FSelectedColor);
        textColor = FSelectedTextColor;
        textBack = FSelectedColor;
        font.setBold(true);
    } else if (selected) {
        font.setBold(false);
    }

    if (!item.icon.isNull()) {
        const QPixmap icon = item.icon.pixmap(QSize(kIconSize, kIconSize), QIcon::Normal);
        painter->drawPixmap(QPoint(kIconLeft, r.top() + FIconTop + 1), icon);
    }

    // With FExtraHeight 2 the text starts 2/2 + 1 + 1 = 3 pixels below the entry's top; with
    // FExtraHeight 0 it would start 1 + 2 + 1 = 4 below.
    const int textTop = r.top() + (FExtraHeight > 0 ? FExtraHeight / 2 + FInset : FInset + 2) + FInset;
    const QRect textRect(QPoint(r.left() + FTextOffset, textTop), r.bottomRight());
    painter->setFont(font);
    painter->setPen(textColor);
    painter->setBackgroundMode(Qt::OpaqueMode);
    painter->setBackground(textBack);
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic, CaptionOf(item.text));
    painter->restore();
}

void TCMenuXP::DrawMenuBarItem(const QStyleOptionMenuItem& item, QPainter* painter) const {
    const QRect r = item.rect;
    painter->save();
    painter->fillRect(r, FBarColor);
    if (item.text.isEmpty()) {
        painter->restore();
        return;
    }
    QColor textColor = FBarTextColor;
    // The frame lies on the entry's outer pixels and the fill one pixel inside it. The text is
    // drawn as given, without CaptionOf, 5 pixels right of and 1 below the corner.
    if ((item.state & State_Selected) != 0 && (item.state & State_Enabled) != 0) {
        FrameRect(painter, r, FFrameColor);
        painter->fillRect(r.adjusted(FInset, FInset, -FInset, -FInset), FBarSelectedColor);
        textColor = FBarSelectedTextColor;
    }
    painter->setFont(item.font);
    painter->setPen(textColor);
    painter->drawText(r.adjusted(5, 1, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic, item.text);
    painter->restore();
}
