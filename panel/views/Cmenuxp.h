#pragma once
// TCMenuXP: the flat menu look of the main window's menu bar and its pop-up
// menu, as a proxy style set on the menu widgets: a silver gutter strip on
// the left of every drop-down entry with the entry's icon on it, white
// entries, a light blue framed highlight with bold text for the selected
// entry, grey text for disabled entries, a line for separators, and silver
// menu-bar items. One painter per menu; it only draws.

#include <QColor>
#include <QPointer>
#include <QProxyStyle>
#include <vector>

class QMenu;
class QMenuBar;
class QWidget;

class TCMenuXP : public QProxyStyle {
    Q_OBJECT
public:
    // Paints the bar and every drop-down menu reachable from it (also
    // entries added later, as each menu is drawn by its own widget).
    explicit TCMenuXP(QMenuBar* mainMenu);
    // Paints a pop-up menu and its sub-menus.
    explicit TCMenuXP(QMenu* popupMenu);
    ~TCMenuXP() override;

    bool SetDefaults();

    // Colours (Qt colours; the values are those of the flat look).
    QColor FBarColor;
    QColor FBarSelectedColor;
    QColor FBarTextColor;
    QColor FBarSelectedTextColor;
    QColor FHighlightColor;
    QColor FGutterColor;
    QColor FItemColor;
    QColor FSelectedColor;
    QColor FFrameColor;
    QColor FTextColor;
    QColor FTextBackColor;
    QColor FSelectedTextColor;
    QColor FDisabledTextColor;
    // Geometry in pixels.
    int FGutterWidth = 24;
    int FRightMargin = 3;
    int FLeftMargin = 3;
    int FTextOffset = 30;
    int FInset = 1;
    int FExtraWidth = 50;
    int FPopupWidthCorrection = -20;
    int FExtraHeight = 2;
    int FIconTop = 1;
    bool FIsPopup = false;

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;

    // Sets this painter on `menu` and every menu below it (four levels).
    void AttachSubItems(QMenu* menu, int levels = 4);
    // Gives the menus back to the application's style (before the painter goes).
    void Detach();

private:
    void DrawMenuItem(const class QStyleOptionMenuItem& item, QPainter* painter) const;
    void DrawMenuBarItem(const class QStyleOptionMenuItem& item, QPainter* painter) const;
    void Hook(QWidget* widget);

    std::vector<QPointer<QWidget>> hooked_;
};
