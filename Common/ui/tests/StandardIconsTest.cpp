#include "Common/ui/StandardIcons.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCommonStyle>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QProxyStyle>
#include <QtWidgets/QStyleFactory>
#include <QtWidgets/QStyleOption>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

// A style whose icons tell which style and which icon they are (by their colour), and which
// counts how often each icon was made.
class ColourStyle : public QCommonStyle {
public:
    explicit ColourStyle(int id) : m_id(id) {}

    QIcon standardIcon(StandardPixmap which, const QStyleOption* = nullptr, const QWidget* = nullptr) const override
    {
        ++made[which];
        QPixmap pixmap(8, 8);
        pixmap.fill(colourOf(m_id, which));
        return QIcon(pixmap);
    }

    static QColor colourOf(int id, StandardPixmap which) { return QColor(40 * id, int(which), 0); }

    mutable std::map<StandardPixmap, int> made;

private:
    int m_id;
};

QColor colourOf(const QIcon& icon)
{
    return icon.pixmap(8, 8).toImage().pixelColor(0, 0);
}

} // namespace

TEST(StandardIcons, EachRequestGetsItsStylesIconAndARepeatIsNotMadeAgain)
{
    ColourStyle a(1), b(2);
    struct Case {
        ColourStyle* style;
        int styleId;
        QStyle::StandardPixmap which;
        int madeAfter;  // how often this style has made this icon after the request
        const char* why;
    };
    const Case cases[] = {
        {&a, 1, QStyle::SP_BrowserReload, 1, "first request makes the icon"},
        {&a, 1, QStyle::SP_BrowserReload, 1, "a repeat shares it"},
        {&a, 1, QStyle::SP_ArrowUp, 1, "another icon of the same style is made"},
        {&a, 1, QStyle::SP_BrowserReload, 1, "the first one is still shared"},
        {&b, 2, QStyle::SP_BrowserReload, 1, "another style gets its own icon, not the first style's"},
        {&b, 2, QStyle::SP_BrowserReload, 1, "and shares it too"},
    };
    for (const Case& c : cases) {
        const QIcon icon = CachedStandardIcon(c.style, c.which);
        EXPECT_EQ(colourOf(icon), ColourStyle::colourOf(c.styleId, c.which)) << c.why;
        EXPECT_EQ(c.style->made[c.which], c.madeAfter) << c.why;
    }
}

TEST(StandardIcons, ANewStyleAfterTheOldOneIsGoneGetsItsOwnIcons)
{
    auto first = std::make_unique<ColourStyle>(3);
    EXPECT_EQ(colourOf(CachedStandardIcon(first.get(), QStyle::SP_TrashIcon)), ColourStyle::colourOf(3, QStyle::SP_TrashIcon));
    first.reset();
    // The allocator may well give the new style the old one's address.
    auto second = std::make_unique<ColourStyle>(4);
    EXPECT_EQ(colourOf(CachedStandardIcon(second.get(), QStyle::SP_TrashIcon)), ColourStyle::colourOf(4, QStyle::SP_TrashIcon));
    EXPECT_EQ(second->made[QStyle::SP_TrashIcon], 1);
}

TEST(StandardIcons, NoStyleGivesNoIcon)
{
    EXPECT_TRUE(CachedStandardIcon(nullptr, QStyle::SP_TrashIcon).isNull());
}

// The icons drawn from the built-in style's files one size at a time look exactly as the
// style's own: the same sizes, and the same pixels at the sizes menus, tool bars and larger
// displays draw, in every mode (a disabled tool button shows the disabled image).
TEST(StandardIcons, FusionIconsReadOneSizeAtATimeLookAsTheStylesOwn)
{
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    ASSERT_TRUE(fusion);
    const QStyle::StandardPixmap icons[] = {
        QStyle::SP_BrowserReload,        QStyle::SP_ArrowUp,           QStyle::SP_ArrowDown,
        QStyle::SP_FileDialogToParent,   QStyle::SP_FileDialogNewFolder, QStyle::SP_FileDialogDetailedView,
        QStyle::SP_FileDialogContentsView, QStyle::SP_FileDialogListView, QStyle::SP_TrashIcon,
        QStyle::SP_MessageBoxQuestion,   QStyle::SP_ComputerIcon,
        QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton,
    };
    const QIcon::Mode modes[] = {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected};
    for (QStyle::StandardPixmap which : icons) {
        const QIcon own = fusion->standardIcon(which);
        const QIcon cached = CachedStandardIcon(fusion.get(), which);
        ASSERT_FALSE(cached.isNull()) << which;
        EXPECT_EQ(cached.availableSizes(), own.availableSizes()) << which;
        EXPECT_EQ(cached.availableSizes(QIcon::Disabled), own.availableSizes(QIcon::Disabled)) << which;
        for (int size : {12, 16, 20, 22, 24, 32, 48, 64, 128, 200}) {
            EXPECT_EQ(cached.actualSize(QSize(size, size)), own.actualSize(QSize(size, size))) << which << " " << size;
            for (QIcon::Mode mode : modes) {
                const QImage got = cached.pixmap(QSize(size, size), mode).toImage();
                const QImage want = own.pixmap(QSize(size, size), mode).toImage();
                EXPECT_EQ(got, want) << "icon " << which << ", size " << size << ", mode " << mode;
            }
        }
        // Painted into a rectangle, as a tool button draws it.
        QImage paintedCached(24, 24, QImage::Format_ARGB32_Premultiplied), paintedOwn = paintedCached;
        paintedCached.fill(Qt::transparent);
        paintedOwn.fill(Qt::transparent);
        {
            QPainter a(&paintedCached), b(&paintedOwn);
            cached.paint(&a, QRect(2, 2, 20, 20), Qt::AlignCenter, QIcon::Disabled);
            own.paint(&b, QRect(2, 2, 20, 20), Qt::AlignCenter, QIcon::Disabled);
        }
        EXPECT_EQ(paintedCached, paintedOwn) << which;
        // A copy that is changed leaves the shared icon as it was.
        QIcon changed = cached;
        QPixmap red(16, 16);
        red.fill(Qt::red);
        changed.addPixmap(red, QIcon::Selected);
        EXPECT_EQ(CachedStandardIcon(fusion.get(), which).pixmap(16, 16).toImage(), own.pixmap(16, 16).toImage()) << which;
    }
}

// The extension buttons' icons of the installed proxy are the style's own pixels at every size
// a bar asks for; right to left, and in another style, the style's own icon is given.
TEST(StandardIcons, BarExtensionIconsOfTheProxyStyleLookAsTheStylesOwn)
{
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    UseCachedBarIcons();
    QStyle* proxy = QApplication::style();
    ASSERT_TRUE(dynamic_cast<QProxyStyle*>(proxy));
    UseCachedBarIcons();
    EXPECT_EQ(QApplication::style(), proxy) << "a second call changes nothing";
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    struct Case {
        QStyle::StandardPixmap which;
        Qt::LayoutDirection direction;
        bool cached;  // the same icon for every request
    };
    const Case cases[] = {
        {QStyle::SP_ToolBarHorizontalExtensionButton, Qt::LeftToRight, true},
        {QStyle::SP_ToolBarVerticalExtensionButton, Qt::LeftToRight, true},
        {QStyle::SP_ToolBarHorizontalExtensionButton, Qt::RightToLeft, false},
        {QStyle::SP_ToolBarVerticalExtensionButton, Qt::RightToLeft, false},
        {QStyle::SP_DirIcon, Qt::LeftToRight, false},
    };
    const QIcon::Mode modes[] = {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected};
    for (const Case& c : cases) {
        QStyleOption option;
        option.direction = c.direction;
        const QIcon own = fusion->standardIcon(c.which, &option);
        const QIcon got = proxy->standardIcon(c.which, &option);
        const QIcon again = proxy->standardIcon(c.which, &option);
        EXPECT_EQ(got.cacheKey() == again.cacheKey(), c.cached) << c.which << " " << c.direction;
        EXPECT_EQ(got.availableSizes(), own.availableSizes()) << c.which;
        for (QSize size : {QSize(8, 5), QSize(12, 12), QSize(16, 16), QSize(16, 10), QSize(24, 24), QSize(32, 32),
                           QSize(64, 64)}) {
            EXPECT_EQ(got.actualSize(size), own.actualSize(size)) << c.which << " " << size.width() << "x" << size.height();
            for (QIcon::Mode mode : modes)
                EXPECT_EQ(got.pixmap(size, mode).toImage(), own.pixmap(size, mode).toImage())
                    << "icon " << c.which << ", direction " << c.direction << ", size " << size.width() << "x"
                    << size.height() << ", mode " << mode;
        }
    }
    // The main frames' icons asked of the proxy are the style's own too, drawn lazily.
    EXPECT_EQ(CachedStandardIcon(proxy, QStyle::SP_TrashIcon).pixmap(16, 16).toImage(),
              fusion->standardIcon(QStyle::SP_TrashIcon).pixmap(16, 16).toImage());

    // A tool bar and a menu bar made under the proxy show the arrow of the style's own icon.
    QToolBar bar;
    QMenuBar menuBar;
    for (QWidget* owner : {static_cast<QWidget*>(&bar), static_cast<QWidget*>(&menuBar)}) {
        const auto buttons = owner->findChildren<QToolButton*>();
        ASSERT_FALSE(buttons.isEmpty());
        const QIcon shown = buttons.front()->icon();
        const QIcon own = fusion->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton);
        EXPECT_EQ(shown.pixmap(16, 16).toImage(), own.pixmap(16, 16).toImage());
    }
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
}
