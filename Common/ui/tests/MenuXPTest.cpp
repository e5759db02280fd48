/*
 * Checks an owner-drawn pop-up menu built on QMenu, from item texts to the chosen command. Items
 * carry one string in which a tab separates label and key text; appending may add an accelerator's
 * key text, measuring sizes the row for it, and drawing puts it at the right edge. The drawing
 * tests paint single items into an image and look for colours, so they need no visible menu. A
 * pop-up menu has to be created before items are appended, and from then on the menu owns what it
 * accepted.
 */
#include "Common/ui/MenuXP.h"

#include "testsupport/DialogAnswers.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QStyle>

#include <gtest/gtest.h>

namespace {

// Both counters are shared by the whole test program. The ownership test sets them to zero first,
// so its figures do not depend on other tests.
int g_itemsDeleted = 0;
int g_menusDeleted = 0;

// Counts its own destruction. This works through a base pointer too, because the destructor
// overrides a virtual one, and that is how the menu gets to hold these items.
class CountedItem : public CMenuXPText {
public:
    CountedItem(quint32 id, const QString& text, const QIcon& icon = QIcon()) : CMenuXPText(id, text, icon) {}
    ~CountedItem() override { ++g_itemsDeleted; }
};

class CountedMenu : public CMenuXP {
public:
    ~CountedMenu() override { ++g_menusDeleted; }
};

// Exposes the drawing steps and paints items into an image.
class ProbeMenu : public CMenuXP {
public:
    QImage Paint(const CMenuXPItem& item, unsigned state, QSize size = QSize(200, 22)) const
    {
        // RGB32 keeps pixels opaque, so image.pixel() can be compared directly with QColor::rgb().
        QImage image(size, QImage::Format_RGB32);
        // A colour that none of the checks expects. A spot that DrawItem leaves unpainted stays
        // magenta and shows up as a difference from the background, instead of passing as
        // background by chance.
        image.fill(Qt::magenta);
        QPainter painter(&image);
        DrawItem(painter, QRect(QPoint(0, 0), size), &item, state);
        return image;
    }
};

QIcon solidIcon(const QColor& colour)
{
    // One flat colour lets a test recognise the icon by looking for a single pixel value.
    QPixmap pixmap(16, 16);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

// Columns of image (between x0 and x1, exclusive) where some pixel differs from background.
QList<int> inkColumns(const QImage& image, const QColor& background, int x0 = 0, int x1 = -1)
{
    QList<int> columns;
    // A negative x1 stands for the full width of the image.
    if (x1 < 0)
        x1 = image.width();
    for (int x = x0; x < x1; ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (image.pixel(x, y) != background.rgb()) {
                columns.append(x);
                // One differing pixel is enough, so a column is listed once. As x runs upwards the
                // list is sorted, and last() gives the rightmost inked column.
                break;
            }
        }
    }
    return columns;
}

bool hasColour(const QImage& image, const QRect& area, const QColor& colour)
{
    // QRect's bottom() and right() are the last row and column inside the rectangle, hence the <=
    // in both loops. The area has to lie inside the image, as pixel() is not meant for outside
    // coordinates.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixel(x, y) == colour.rgb())
                return true;
    return false;
}

QColor light()
{
    // Read from the active palette at the time of the call, so the expected colour follows the
    // style and colour scheme of the machine.
    return QApplication::palette().color(QPalette::Active, QPalette::Light);
}

QColor shadow()
{
    return QApplication::palette().color(QPalette::Active, QPalette::Dark);
}

} // namespace

TEST(MenuXPText, SplitsLabelAndKeyTextAtTheFirstTab)
{
    struct Case {
        const char16_t* text;
        const char16_t* label;
        const char16_t* key;
        const char* why;
    };
    const Case cases[] = {
        {u"E&xpand All\tCtrl+Right", u"E&xpand All", u"Ctrl+Right", "label left, key text right"},
        {u"Properties", u"Properties", u"", "no tab: no right-aligned part"},
        {u"\tCtrl+X", u"", u"", "a text that begins with a tab draws nothing right-aligned"},
        {u"a\tb\tc", u"a", u"b\tc", "only the first tab splits"},
        {u"Copy to Left\ttAlt+Left", u"Copy to Left", u"tAlt+Left", "the key text is drawn as given"},
        {u"Trailing\t", u"Trailing", u"", "an empty key text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Splitting leaves the & marker in the label. It belongs to the mnemonic and is dealt with
        // when the text is measured or drawn.
        const MenuItemTextParts parts = SplitMenuItemText(QString::fromUtf16(c.text));
        EXPECT_EQ(parts.label, QString::fromUtf16(c.label));
        EXPECT_EQ(parts.keyText, QString::fromUtf16(c.key));
    }
}

TEST(MenuXPText, FormatsAcceleratorKeyTexts)
{
    struct Case {
        unsigned char fVirt;
        unsigned short key;
        const char* text;
        const char* why;
    };
    const Case cases[] = {
        {FVIRTKEY | FCONTROL, 'C', "Ctrl+C", "a letter"},
        {FVIRTKEY | FCONTROL | FSHIFT | FALT, 0x74, "Ctrl+Shift+Alt+F5", "modifiers in the order Ctrl, Shift, Alt"},
        {FVIRTKEY, 0x2E, "Del", "a named key without modifiers"},
        {FVIRTKEY | FALT, 0x25, "Alt+Left", "an arrow key"},
        {FVIRTKEY | FSHIFT, 0x60, "Shift+Num 0", "a number-pad key"},
        {FVIRTKEY | FCONTROL, 0xFF, "", "a key without a name gives no text at all"},
        {0, 'x', "X", "a character key"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The last member is the command identifier, which has no influence on the text; any
        // number would do.
        const ACCEL accel{c.fVirt, c.key, 1};
        QString text;
        CBCGKeyHelper(&accel).Format(text);
        EXPECT_EQ(text, QString::fromLatin1(c.text));
    }
}

TEST(MenuXP, AppendsItemsWithTheirStatesAndKeyTexts)
{
    CMenuXP menu;
    auto* loose = new CMenuXPText(1, QStringLiteral("Loose"));
    // A refused append leaves ownership with the caller. Code that passes a freshly made item has
    // to keep its pointer and check the result, or a refusal leaks the item.
    EXPECT_FALSE(menu.AppendItem(MF_STRING, loose)) << "no pop-up menu attached yet";
    delete loose;   // not appended: still the caller's

    ASSERT_TRUE(menu.CreatePopupMenu());
    const ACCEL copyKey{FVIRTKEY | FCONTROL, 'C', 32792};
    const ACCEL noName{FVIRTKEY, 0xFF, 1};
    // The label has no tab, so the accelerator supplies the key text: the stored string becomes
    // label, tab and Ctrl+C.
    ASSERT_TRUE(menu.AppendItem(MF_STRING, new CMenuXPText(32792, QStringLiteral("&Copy to Clipboard"),
                                                            solidIcon(Qt::red)), &copyKey));
    // This text brings its own key part, and the accelerator given with it has a key without a
    // name. The empty result must not add a second tab or wipe out Ctrl+V.
    ASSERT_TRUE(menu.AppendItem(MF_GRAYED, new CMenuXPText(32811, QStringLiteral("&Paste\tCtrl+V")), &noName));
    ASSERT_TRUE(menu.AppendSeparator());
    ASSERT_TRUE(menu.AppendItem(MF_CHECKED, new CMenuXPText(32891, QStringLiteral("Properties"))));
    // Looks the item up by command identifier, not by position.
    ASSERT_TRUE(menu.SetDefaultItem(32891));
    // An unknown identifier is refused. The check of defaultAction() further down also shows that
    // this failed call leaves the earlier default in place.
    EXPECT_FALSE(menu.SetDefaultItem(4711));

    ASSERT_EQ(menu.GetMenuItemCount(), 4);
    EXPECT_EQ(menu.GetItemData(0)->m_strText, QStringLiteral("&Copy to Clipboard\tCtrl+C"));
    EXPECT_EQ(menu.GetItemData(1)->m_strText, QStringLiteral("&Paste\tCtrl+V")) << "an empty key text adds nothing";
    EXPECT_TRUE(menu.GetItemData(2)->m_bSeparator);
    // Separators occupy a position like other items but carry identifier 0.
    EXPECT_EQ(menu.GetItemData(2)->m_dwID, 0u);

    // What the user sees of each item: the label (the key text is drawn by the menu itself),
    // icon, enabled and checked states, the default item.
    const QList<QAction*> actions = menu.GetMenu()->actions();
    EXPECT_EQ(actions[0]->text(), QStringLiteral("&Copy to Clipboard"));
    EXPECT_FALSE(actions[0]->icon().isNull());
    EXPECT_TRUE(actions[0]->isEnabled());
    EXPECT_FALSE(actions[1]->isEnabled());
    EXPECT_TRUE(actions[2]->isSeparator());
    EXPECT_TRUE(actions[3]->isChecked());
    EXPECT_EQ(menu.GetMenu()->defaultAction(), actions[3]);

    // A plain enabled item has no state bits, so 0 is a valid answer. An unknown identifier
    // therefore needs a value of its own, all bits set, and callers must test for that before
    // masking single bits.
    EXPECT_EQ(menu.GetMenuState(32792), 0u);
    EXPECT_EQ(menu.GetMenuState(32811), MF_GRAYED);
    EXPECT_EQ(menu.GetMenuState(32891), MF_CHECKED | MF_DEFAULT);
    EXPECT_EQ(menu.GetMenuState(1234), 0xFFFFFFFFu);
}

TEST(MenuXP, OwnsAppendedItemsAndSubMenusButNotOthers)
{
    g_itemsDeleted = 0;
    g_menusDeleted = 0;
    auto* foreign = new CountedItem(9, QStringLiteral("Foreign"));
    // Clears the marker by which the menu recognises its own item data, so both AppendItem and
    // MeasureItem must turn this object down.
    foreign->m_dwMagicNum = 0;
    {
        // The inner block sets the moment of destruction: the menu dies at its closing brace, and
        // the counters are read right after it.
        CMenuXP menu;
        ASSERT_TRUE(menu.CreatePopupMenu());
        ASSERT_TRUE(menu.AppendItem(MF_STRING, new CountedItem(1, QStringLiteral("One"))));
        ASSERT_TRUE(menu.AppendItem(MF_STRING, new CountedItem(2, QStringLiteral("Two"))));
        auto* sub = new CountedMenu;
        ASSERT_TRUE(sub->CreatePopupMenu());
        ASSERT_TRUE(sub->AppendItem(MF_STRING, new CountedItem(48000, QStringLiteral("Editor"))));
        // Hands over two objects at once: the sub-menu and the item that represents it in the
        // parent. At the end One, Two, Send To and Editor make four deleted items, while sub
        // itself makes one deleted menu.
        ASSERT_TRUE(menu.AppendPopup(MF_STRING, sub, new CountedItem(0, QStringLiteral("Send To"))));

        EXPECT_FALSE(menu.AppendItem(MF_STRING, foreign)) << "data without the marker is refused";
        // A size that measuring would not produce, so a write by the refused call becomes visible.
        QSize size(-5, -5);
        EXPECT_FALSE(menu.MeasureItem(foreign, size));
        EXPECT_EQ(size, QSize(-5, -5)) << "and not measured";
        // Bypasses the class and adds straight to the QMenu. The action takes position 3, but no
        // item data belongs to it, so code that walks the positions has to expect a null pointer.
        menu.GetMenu()->addAction(QStringLiteral("Added by hand"));
        EXPECT_EQ(menu.GetItemData(3), nullptr) << "an item not appended through the class has no data";
        EXPECT_EQ(menu.GetMenu()->actions().at(2)->text(), QStringLiteral("Send To"));
    }
    EXPECT_EQ(g_itemsDeleted, 4) << "three items of the menu and one of its sub-menu";
    EXPECT_EQ(g_menusDeleted, 1);
    delete foreign;   // still alive: the menu never owned it
    EXPECT_EQ(g_itemsDeleted, 5);
}

TEST(MenuXP, MeasuresItemsForTheBoldTextAndTheIconColumn)
{
    CMenuXP menu;
    // Rows are measured in bold even for normal items, since an item can become the default one
    // after it was appended and would then need the wider text.
    QFont bold(menu.MenuFont());
    bold.setWeight(QFont::Bold);
    const QFontMetrics boldMetrics(bold);

    const CMenuXPText item(1, QStringLiteral("&Rename this\tCtrl/Shft+F2"));
    QSize size;
    ASSERT_TRUE(menu.MeasureItem(&item, size));
    // The mnemonic marker takes no room, and the tab is counted as one space between label and key
    // text.
    const int boldWidth = boldMetrics.horizontalAdvance(QStringLiteral("Rename this Ctrl/Shft+F2"));
    // Two times 16 plus 12 makes 44 pixels on top of the text. This is a lower bound, so a wider
    // layout still passes.
    EXPECT_GE(size.width(), 2 * 16 + boldWidth + 12) << "room for the bold text, the square and the margins";
    // The height follows the font but does not go below 20 pixels, which leaves room for a 16
    // pixel icon.
    EXPECT_EQ(size.height(), std::max(20, boldMetrics.height()));

    const CMenuXPSeparator separator;
    ASSERT_TRUE(menu.MeasureItem(&separator, size));
    // Width 0 means that a separator does not influence the width of the menu; the text items
    // decide it.
    EXPECT_EQ(size.width(), 0);
    EXPECT_EQ(size.height(), QApplication::style()->pixelMetric(QStyle::PM_IndicatorHeight) / 2);
}

TEST(MenuXP, TheMenuLaysItsItemsOutByTheMeasure)
{
    CMenuXP menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    // The raw pointer stays usable for the measuring below because the menu, which owns the item
    // after the append, lives until the end of the test.
    auto* wide = new CMenuXPText(1, QStringLiteral("A rather long item text\tCtrl+Shift+F12"));
    ASSERT_TRUE(menu.AppendItem(MF_STRING, wide));
    ASSERT_TRUE(menu.AppendSeparator());
    ASSERT_TRUE(menu.AppendItem(MF_STRING, new CMenuXPText(2, QStringLiteral("Short"))));
    QSize wideSize, separatorSize;
    ASSERT_TRUE(menu.MeasureItem(wide, wideSize));
    ASSERT_TRUE(menu.MeasureItem(menu.GetItemData(1), separatorSize));

    QMenu* qmenu = menu.GetMenu();
    // Makes the QMenu compute its layout now. The menu is not shown here, and the action
    // rectangles are read immediately afterwards.
    qmenu->adjustSize();
    const QList<QAction*> actions = qmenu->actions();
    EXPECT_EQ(qmenu->actionGeometry(actions[0]).height(), wideSize.height());
    EXPECT_EQ(qmenu->actionGeometry(actions[1]).height(), separatorSize.height());
    EXPECT_GE(qmenu->actionGeometry(actions[2]).width(), wideSize.width()) << "one column as wide as the widest item";
}

TEST(MenuXP, DrawsWhatEachStateShows)
{
    ProbeMenu menu;
    const QColor background = menu.BackgroundColor();
    const QColor selection = menu.SelectedColor();
    // Last column of the 200 pixel wide image. The short labels do not reach it, so the pixel
    // there shows the plain row colour.
    const int right = 199;

    {
        SCOPED_TRACE("a disabled, selected item keeps the selection colour behind it");
        const CMenuXPText item(1, QStringLiteral("Paste"));
        const QImage image = menu.Paint(item, ODS_SELECTED | ODS_GRAYED);
        EXPECT_EQ(image.pixel(right, 1), selection.rgb());
        // The text colour is searched in the whole image, as the exact place of the glyphs depends
        // on the font.
        EXPECT_TRUE(hasColour(image, image.rect(), menu.DisabledTextColor()));
        EXPECT_FALSE(hasColour(image, image.rect(), menu.SelectedTextColor())) << "no embossed shadow when selected";
    }
    {
        SCOPED_TRACE("a disabled item, not selected, is embossed: light copy below the grey text");
        const CMenuXPText item(1, QStringLiteral("Paste"));
        const QImage image = menu.Paint(item, ODS_GRAYED);
        EXPECT_EQ(image.pixel(right, 1), background.rgb());
        EXPECT_TRUE(hasColour(image, image.rect(), menu.DisabledTextColor()));
        // The light copy of the embossed text uses the same colour as selected text. That is why
        // its presence here, and its absence in the selected case above, tells the two ways of
        // drawing apart.
        EXPECT_TRUE(hasColour(image, image.rect(), menu.SelectedTextColor()));
    }
    {
        SCOPED_TRACE("a checked item without icon: sunken square filled with the button highlight");
        const CMenuXPText item(1, QStringLiteral("Checked"));
        const QImage image = menu.Paint(item, ODS_CHECKED);
        EXPECT_EQ(image.pixel(0, 0), shadow().rgb()) << "sunken: shadow at the top left";
        // The square covers 22 by 22 pixels from the corner, so 21 is its last row and column.
        EXPECT_EQ(image.pixel(21, 21), light().rgb()) << "and light at the bottom right";
        // A point inside the border but near the corner, clear of the check mark in the middle.
        EXPECT_EQ(image.pixel(3, 3), light().rgb()) << "filled with the button highlight";
        EXPECT_TRUE(hasColour(image, QRect(2, 2, 18, 18), Qt::black)) << "the check mark";
    }
    {
        SCOPED_TRACE("selected, the checked square takes the background colour and stays sunken");
        const CMenuXPText item(1, QStringLiteral("Checked"));
        const QImage image = menu.Paint(item, ODS_CHECKED | ODS_SELECTED);
        EXPECT_EQ(image.pixel(3, 3), background.rgb());
        EXPECT_EQ(image.pixel(0, 0), shadow().rgb());
        EXPECT_EQ(image.pixel(right, 1), selection.rgb());
    }
    {
        SCOPED_TRACE("an icon shows as it is; disabled, as a grey relief");
        const CMenuXPText item(1, QStringLiteral("Tabrith"), solidIcon(Qt::red));
        const QImage enabled = menu.Paint(item, 0);
        EXPECT_TRUE(hasColour(enabled, QRect(2, 2, 18, 18), Qt::red));
        const QImage disabled = menu.Paint(item, ODS_GRAYED);
        // Searched over the full square, not just the icon's place, so that no red pixel can
        // remain at the border either.
        EXPECT_FALSE(hasColour(disabled, QRect(0, 0, 22, 22), Qt::red));
        EXPECT_TRUE(hasColour(disabled, QRect(2, 2, 18, 18), shadow()));
        // The area is shifted by one pixel to the right and down against the shadow's, in line
        // with a light copy lying below the dark one.
        EXPECT_TRUE(hasColour(disabled, QRect(3, 3, 18, 18), light()));
    }
}

TEST(MenuXP, DrawsTheKeyTextFlushRightSixteenPixelsFromTheEdge)
{
    ProbeMenu menu;
    const QColor background = menu.BackgroundColor();
    const QFontMetrics metrics(menu.MenuFont());
    const int width = 300;
    const QSize size(width, 22);
    // The square of 22 pixels plus a gap of 2. Searching from here on keeps the square out of the
    // ink.
    const int textStart = 22 + 2;

    const QImage keyed = menu.Paint(CMenuXPText(1, QStringLiteral("Go\tCtrl+W")), 0, size);
    // With a width of 300 the key text must end before column 284 and after column 280, so the
    // last inked column is 281, 282 or 283. The small range allows for the blank edge that the
    // last glyph may have.
    const QList<int> ink = inkColumns(keyed, background, textStart);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_LT(ink.last(), width - 16) << "the key text ends before the last 16 pixels";
    EXPECT_GT(ink.last(), width - 16 - 4) << "and ends right there";

    const QImage leadingTab = menu.Paint(CMenuXPText(1, QStringLiteral("\tCtrl+W")), 0, size);
    EXPECT_TRUE(inkColumns(leadingTab, background, textStart).isEmpty()) << "a leading tab draws nothing";

    const QImage plain = menu.Paint(CMenuXPText(1, QStringLiteral("Go")), 0, size);
    const QList<int> plainInk = inkColumns(plain, background, textStart);
    ASSERT_FALSE(plainInk.isEmpty());
    // Ink may reach slightly past the nominal advance of the text, hence the 2 extra pixels.
    EXPECT_LT(plainInk.last(), textStart + metrics.horizontalAdvance(QStringLiteral("Go")) + 2)
        << "no right-aligned part without a tab";

    // The default item is drawn in the bold font: its label is wider.
    const QImage normal = menu.Paint(CMenuXPText(1, QStringLiteral("Open with Native App")), 0, size);
    // Same text and size as before with just the default state added, so a longer reach can come
    // only from the font.
    const QImage bold = menu.Paint(CMenuXPText(1, QStringLiteral("Open with Native App")), ODS_DEFAULT, size);
    EXPECT_GT(inkColumns(bold, background, textStart).last(), inkColumns(normal, background, textStart).last());
}

TEST(MenuXP, TrackPopupMenuReturnsTheAnsweredCommand)
{
    // The lambda returns nothing, as gtest's ASSERT macros require. A failure inside ends the
    // lambda but not the test that called it.
    const auto build = [](CMenuXP& menu) {
        ASSERT_TRUE(menu.CreatePopupMenu());
        ASSERT_TRUE(menu.AppendItem(MF_STRING, new CMenuXPText(32792, QStringLiteral("&Copy to Clipboard\tCtrl+C"))));
        ASSERT_TRUE(menu.AppendItem(MF_GRAYED, new CMenuXPText(32811, QStringLiteral("&Paste\tCtrl+V"))));
        auto* sendTo = new CMenuXP;
        ASSERT_TRUE(sendTo->CreatePopupMenu());
        ASSERT_TRUE(sendTo->AppendItem(MF_STRING, new CMenuXPText(48001, QStringLiteral("Editor"))));
        // The sub-menu's own entry has identifier 0, the value that also stands for no choice, so
        // it cannot be mistaken for a command.
        ASSERT_TRUE(menu.AppendPopup(MF_STRING, sendTo, new CMenuXPText(0, QStringLiteral("Send To"))));
    };
    struct Case {
        int answer;
        int expected;
        const char* why;
    };
    const Case cases[] = {
        {32792, 32792, "an enabled command"},
        {48001, 48001, "a command of a sub-menu"},
        {32811, 0, "a greyed command cannot be chosen"},
        {4711, 0, "no such command"},
        {0, 0, "closed without a choice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        CMenuXP menu;
        build(menu);
        // Made anew for each case, so that seen() holds just the one call made below.
        testsupport::DialogAnswers answers;
        // The answer is a command identifier, addressed to the class name under which the menu
        // asks.
        answers.answer(c.answer, QStringLiteral("CMenuXP"));
        // TPM_RETURNCMD makes the chosen command the return value. An answer that does not name an
        // enabled command of the menu or its sub-menu comes back as 0.
        EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, 10, 10, nullptr), c.expected);
        ASSERT_EQ(answers.seen().size(), 1);
        // The list is flat: a sub-menu's commands follow directly after its title. Greyed items
        // are included, and the texts keep their tab and key part.
        EXPECT_EQ(answers.seen().first().buttons,
                  QStringList({QStringLiteral("&Copy to Clipboard\tCtrl+C"), QStringLiteral("&Paste\tCtrl+V"),
                               QStringLiteral("Send To"), QStringLiteral("Editor")}));
    }
}
