// The flat menu look: what one entry looks like, drawn into an image, how
// much larger entries are measured, and that the window's menus use it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMenuBar>
#include <QPainter>
#include <QStyleOptionMenuItem>

#include "PanelHarness.h"
#include "QtPrinters.h"
#include "views/Cmenuxp.h"

namespace {

// Gutter colour: columns 0 through 23 of every entry are expected in it, and a disabled caption is
// drawn in it too.
const QColor kSilver(0xC0, 0xC0, 0xC0);
// Fill of a selected, enabled entry, inside its one-pixel black frame.
const QColor kLightBlue(185, 239, 245);
const QColor kWhite(Qt::white);
const QColor kBlack(Qt::black);
// One entry's rectangle, 200 by 24 pixels; Draw's image is two rows taller than this.
const QRect kItem(0, 0, 200, 24);

struct Painted {
    QImage image;
    QColor At(int x, int y) const { return image.pixelColor(x, y); }
    // Columns in [x0, x1) of rows [y0, y1) holding `color`.
    std::vector<int> ColumnsWith(const QColor& color, int x0, int x1, int y0, int y1) const {
        // Each column is added at most once, because the inner loop breaks at its first match. The
        // result is in ascending x, so front() is the leftmost matching column and back() the
        // rightmost. It is empty when no pixel in the region has the colour.
        std::vector<int> columns;
        for (int x = x0; x < x1; ++x) {
            for (int y = y0; y < y1; ++y) {
                if (image.pixelColor(x, y) == color) {
                    columns.push_back(x);
                    break;
                }
            }
        }
        return columns;
    }
};

Painted Draw(TCMenuXP& style, QStyleOptionMenuItem::MenuItemType type, bool selected, bool enabled,
             const QString& text = "Delete Job") {
    // The menu is also passed as the widget to drawControl, so it must live until drawing is done.
    QMenu menu;  // gives the option its palette and font
    QStyleOptionMenuItem option;
    option.initFrom(&menu);
    option.rect = kItem;
    option.menuItemType = type;
    option.text = text;
    // initFrom already sets state flags from the menu, such as State_Enabled. The state is reset
    // here so that a disabled draw really lacks State_Enabled.
    option.state = QStyle::State_None;
    if (selected) option.state |= QStyle::State_Selected;
    if (enabled) option.state |= QStyle::State_Enabled;
    // Magenta never matches any colour the tests check, so a pixel the style leaves unpainted
    // cannot pass as gutter, fill, frame or text.
    Painted painted{QImage(kItem.size() + QSize(0, 2), QImage::Format_RGB32)};
    painted.image.fill(Qt::magenta);
    QPainter painter(&painted.image);
    style.drawControl(QStyle::CE_MenuItem, &option, &painter, &menu);
    return painted;
}

class MenuPainterTest : public ::testing::Test {
protected:
    QMenu popup;
    TCMenuXP style{&popup};
};

// At row 5 the gutter fills columns 0 to 23 and white starts at 24. At the middle row (12), column
// 23 stays silver and columns 24 to 199 are 0x808080, while rows 11 and 13 are white, so the line
// is one pixel thick.
TEST_F(MenuPainterTest, ASeparatorIsTheGutterAndACentredLineFromTheGutterToTheRight) {
    const Painted p = Draw(style, QStyleOptionMenuItem::Separator, false, true);
    const int middle = kItem.height() / 2;
    for (int x : {0, 12, 23}) EXPECT_EQ(p.At(x, 5), kSilver) << x;
    EXPECT_EQ(p.At(24, 5), kWhite);
    EXPECT_EQ(p.At(23, middle), kSilver);
    for (int x : {24, 100, 199}) EXPECT_EQ(p.At(x, middle), QColor(0x80, 0x80, 0x80)) << x;
    EXPECT_EQ(p.At(100, middle - 1), kWhite);
    EXPECT_EQ(p.At(100, middle + 1), kWhite);
}

// The frame covers columns 2 and 197 and rows 0 and 23. The fill lies inside it, from column 3 to
// 196 and row 1 to 22. Column 198, right of the frame, stays white.
TEST_F(MenuPainterTest, ASelectedEntryHasAFramedLightBlueFillAndBoldTextFromThirtyPixels) {
    const Painted p = Draw(style, QStyleOptionMenuItem::Normal, true, true);
    const int middle = kItem.height() / 2;
    EXPECT_EQ(p.At(1, middle), kSilver);  // outside the frame: gutter
    EXPECT_EQ(p.At(2, middle), kBlack);   // frame 2 pixels in
    EXPECT_EQ(p.At(3, 1), kLightBlue);    // fill 3 in, 1 below the top
    EXPECT_EQ(p.At(100, 0), kBlack);      // the frame's top row
    EXPECT_EQ(p.At(100, 23), kBlack);     // and its bottom row
    EXPECT_EQ(p.At(196, 22), kLightBlue);
    EXPECT_EQ(p.At(197, middle), kBlack);
    EXPECT_EQ(p.At(198, middle), kWhite);
    // The search region lies inside the fill and right of the gutter, so the only black found
    // there is the caption.
    const std::vector<int> text = p.ColumnsWith(kBlack, 24, 190, 2, 22);
    ASSERT_FALSE(text.empty());
    EXPECT_GE(text.front(), 30);
    EXPECT_LE(text.front(), 32);

    // Bold: the same caption unselected covers fewer columns.
    const Painted plain = Draw(style, QStyleOptionMenuItem::Normal, false, true);
    const std::vector<int> plainText = plain.ColumnsWith(kBlack, 24, 190, 2, 22);
    ASSERT_FALSE(plainText.empty());
    // Both captions start near the same column, so a bold caption shows up as a rightmost black
    // column farther to the right.
    EXPECT_GT(text.back(), plainText.back());
    EXPECT_EQ(plain.At(2, middle), kSilver);  // no frame
    EXPECT_EQ(plain.At(100, 1), kWhite);      // no fill
}

TEST_F(MenuPainterTest, ADisabledEntrySelectedOrNotIsGreyOnWhiteWithoutFrame) {
    for (bool selected : {false, true}) {
        const Painted p = Draw(style, QStyleOptionMenuItem::Normal, selected, false);
        EXPECT_EQ(p.At(2, 12), kSilver) << selected;  // gutter, no frame
        EXPECT_EQ(p.At(100, 1), kWhite) << selected;  // no fill
        // No black anywhere in columns 24 to 189 means neither a frame nor black text. Silver in
        // the caption area shows the text is drawn in the gutter colour.
        EXPECT_TRUE(p.ColumnsWith(kBlack, 24, 190, 0, 24).empty()) << selected;
        EXPECT_FALSE(p.ColumnsWith(kSilver, 30, 190, 2, 22).empty()) << selected;
    }
}

// A painter built on the menu bar adds 50 pixels of width and a popup's painter adds 30. Both add
// 2 pixels of height to what the application style measures.
TEST(MenuPainterSizeTest, EntriesAreMeasuredWiderAndTwoPixelsHigher) {
    QMenuBar bar;
    QMenu* menu = bar.addMenu("Jobs");
    menu->addAction("Delete Job");
    QMenu popup;
    TCMenuXP mainPainter(&bar);
    TCMenuXP popupPainter(&popup);
    QStyleOptionMenuItem option;
    option.initFrom(menu);
    option.menuItemType = QStyleOptionMenuItem::Normal;
    option.text = "Delete Job";
    const QSize content(80, 18);
    // The base is measured by the application style for the same option and content, so the test
    // pins down only the difference each painter adds.
    const QSize base = QApplication::style()->sizeFromContents(QStyle::CT_MenuItem, &option, content, menu);
    EXPECT_EQ(mainPainter.sizeFromContents(QStyle::CT_MenuItem, &option, content, menu), base + QSize(50, 2));
    EXPECT_EQ(popupPainter.sizeFromContents(QStyle::CT_MenuItem, &option, content, menu), base + QSize(30, 2));
}

TEST(MenuPainterWindowTest, TheWindowsMenusAreDrawnFlatAlsoWhenAMenuIsAddedLater) {
    PanelHarness harness;
    TZazeDiriradFrontendWnd& window = harness.MakeWindow();
    QStyle* painter = window.MainMenuPainter();
    // The menu bar and the five listed menus share the one main painter, while PopupMenu1 gets the
    // separate popup painter.
    EXPECT_EQ(window.menuBar()->style(), painter);
    for (QMenu* menu : {window.Menus().mnuFile, window.Menus().mnuView, window.Menus().mnuTools, window.Menus().mnuJobs,
                        window.Menus().mnuHelp})
        EXPECT_EQ(menu->style(), painter) << menu->title().toStdString();
    EXPECT_EQ(window.Menus().PopupMenu1->style(), window.PopupMenuPainter());

    QMenu* later = window.Menus().mnuJobs->addMenu("More");
    // A submenu added after the window is built does not get the painter at once. It has it after
    // its parent's aboutToShow, so the painter is applied when a menu is about to be shown.
    EXPECT_NE(later->style(), painter);
    emit window.Menus().mnuJobs->aboutToShow();
    EXPECT_EQ(later->style(), painter);

    // Drawn for real: the gutter shows between the icons and the captions.
    const QImage shown = window.Menus().mnuJobs->grab().toImage();
    // In a real grab, column 22 one third of the way down is gutter silver, and the area near the
    // right edge at row 3 is white.
    EXPECT_EQ(shown.pixelColor(22, shown.height() / 3), kSilver);
    EXPECT_EQ(shown.pixelColor(shown.width() - 8, 3), kWhite);
}

}  // namespace
