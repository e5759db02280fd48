#include "Common/ui/StandardIcons.h"

#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtGui/QGuiApplication>
#include <QtGui/QIconEngine>
#include <QtGui/QImageReader>
#include <QtGui/QPainter>
#include <QtGui/QPalette>
#include <QtWidgets/QApplication>
#include <QtWidgets/QProxyStyle>
#include <QtWidgets/QStyleOption>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// The image files of the built-in style's icons that the main frames show, with the sizes in
// which the style adds them to the icon (smallest first). An icon missing here, or whose files
// this Qt does not have, is the style's own.
// One image file: the number in its name and the size of its image (square unless given).
struct IconFile {
    int number;
    int width;
    int height;
};

struct IconFiles {
    QStyle::StandardPixmap which;
    const char* name;
    std::vector<IconFile> files;
};

std::vector<IconFile> squares(std::initializer_list<int> sizes)
{
    std::vector<IconFile> files;
    for (int size : sizes)
        files.push_back({size, size, size});
    return files;
}

const std::vector<IconFiles>& iconFiles()
{
    static const std::vector<IconFiles> files = {
        {QStyle::SP_BrowserReload, "refresh", squares({24, 32})},
        {QStyle::SP_ArrowUp, "up", squares({16, 32, 128})},
        {QStyle::SP_ArrowDown, "down", squares({16, 32, 128})},
        {QStyle::SP_FileDialogToParent, "up", squares({16, 32, 128})},
        {QStyle::SP_FileDialogNewFolder, "newdirectory", squares({16, 32, 128})},
        {QStyle::SP_FileDialogDetailedView, "viewdetailed", squares({16, 32, 128})},
        {QStyle::SP_FileDialogContentsView, "filecontents", squares({16, 32, 128})},
        {QStyle::SP_FileDialogListView, "viewlist", squares({16, 32, 128})},
        {QStyle::SP_TrashIcon, "trash", squares({16, 32, 128})},
        // Every menu bar and tool bar makes its extension button with one of these (left to
        // right; the style's own serves right to left).
        {QStyle::SP_ToolBarHorizontalExtensionButton, "toolbar-ext-h", {{8, 8, 5}, {16, 16, 10}, {32, 32, 20}}},
        {QStyle::SP_ToolBarVerticalExtensionButton, "toolbar-ext-v", {{5, 5, 8}, {10, 10, 16}, {20, 20, 32}}},
    };
    return files;
}

QString fileOf(const char* name, int number)
{
    return QStringLiteral(":/qt-project.org/styles/commonstyle/images/%1-%2.png").arg(QLatin1String(name)).arg(number);
}

// An icon of image files read one by one as their sizes are asked for. It answers as the pixmap
// engine of an icon built with addFile(file, size) for each file: the smallest image whose area
// covers the request (the largest when none does), scaled down smoothly to fit, and the other
// modes made from the normal image by the application's style.
class LazyFilesIconEngine : public QIconEngine {
public:
    LazyFilesIconEngine(const char* name, const std::vector<IconFile>& files) : m_data(std::make_shared<Data>())
    {
        m_data->name = name;
        m_data->files = files;
        m_data->images.resize(files.size());
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        Q_UNUSED(state);
        const int index = bestIndex(size);
        if (index < 0)
            return {};
        const QPixmap& image = imageAt(index);
        if (image.isNull())
            return {};
        QSize actual = image.size();
        if (actual.width() > size.width() || actual.height() > size.height())
            actual.scale(size, Qt::KeepAspectRatio);
        const quint64 key = (quint64(index) << 48) ^ (quint64(mode) << 40) ^ (quint64(actual.width()) << 20)
                            ^ quint64(actual.height());
        const qint64 palette = QGuiApplication::palette().cacheKey();
        auto it = m_data->made.constFind(key);
        if (it != m_data->made.constEnd() && it->palette == palette)
            return it->pixmap;
        QPixmap made = actual == image.size() ? image : image.scaled(actual, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (mode != QIcon::Normal) {
            if (QStyle* style = QApplication::style()) {
                QStyleOption option(0);
                option.palette = QGuiApplication::palette();
                const QPixmap generated = style->generatedIconPixmap(mode, made, &option);
                if (!generated.isNull())
                    made = generated;
            }
        }
        m_data->made.insert(key, Made {made, palette});
        return made;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : qApp->devicePixelRatio();
        QPixmap drawn = pixmap(rect.size() * ratio, mode, state);
        drawn.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect, drawn);
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        const int index = bestIndex(size);
        if (index < 0)
            return {};
        QSize actual = sizeAt(index);
        if (actual.width() > size.width() || actual.height() > size.height())
            actual.scale(size, Qt::KeepAspectRatio);
        return actual;
    }

    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        // Only normal images of the Off state are added, as addFile does without a mode.
        QList<QSize> sizes;
        if (mode != QIcon::Normal || state != QIcon::Off)
            return sizes;
        for (size_t i = 0; i < m_data->files.size(); ++i)
            sizes.push_back(sizeAt(int(i)));
        return sizes;
    }

    QIconEngine* clone() const override { return new LazyFilesIconEngine(*this); }
    QString key() const override { return QStringLiteral("LazyFilesIconEngine"); }

private:
    struct Made {
        QPixmap pixmap;
        qint64 palette;
    };
    struct Data {
        const char* name = nullptr;
        std::vector<IconFile> files;
        std::vector<QPixmap> images;  // null until read
        QHash<quint64, Made> made;     // scaled and mode images, by source, mode and size
    };

    LazyFilesIconEngine(const LazyFilesIconEngine&) = default;

    QSize sizeAt(int index) const
    {
        const IconFile& file = m_data->files[size_t(index)];
        return QSize(file.width, file.height);
    }

    // The smallest image whose area covers the request, else the largest (files smallest first).
    int bestIndex(const QSize& size) const
    {
        const std::vector<IconFile>& files = m_data->files;
        if (files.empty())
            return -1;
        const qint64 wanted = qint64(size.width()) * size.height();
        for (size_t i = 0; i < files.size(); ++i) {
            if (qint64(files[i].width) * files[i].height >= wanted)
                return int(i);
        }
        return int(files.size()) - 1;
    }

    const QPixmap& imageAt(int index)
    {
        QPixmap& image = m_data->images[size_t(index)];
        if (image.isNull()) {
            QImageReader reader(fileOf(m_data->name, m_data->files[size_t(index)].number), "png");
            // Read as the PNG it is: a reader left to detect the format loads every image format
            // plug-in first, to ask each whether it reads PNG, which costs more than the icons.
            reader.setAutoDetectImageFormat(false);
            image = QPixmap::fromImage(reader.read());
        }
        return image;
    }

    // Copies share what has been read: an icon's clone is only made when it is changed.
    std::shared_ptr<Data> m_data;
};

// The icon drawn from the style's files when `style` is exactly the built-in Fusion style and
// its icons come from its own files (no icon theme); a null icon otherwise.
QIcon lazyIcon(const QStyle* style, QStyle::StandardPixmap which)
{
    if (std::strcmp(style->metaObject()->className(), "QFusionStyle") != 0 || !QIcon::themeName().isEmpty())
        return {};
    for (const IconFiles& files : iconFiles()) {
        if (files.which != which)
            continue;
        for (const IconFile& file : files.files) {
            if (!QFile::exists(fileOf(files.name, file.number)))
                return {};
        }
        return QIcon(new LazyFilesIconEngine(files.name, files.files));
    }
    return {};
}

struct IconCache {
    QPointer<const QStyle> style;  // null again once that style is gone
    QHash<int, QIcon> icons;
};

IconCache& cache()
{
    static IconCache instance;
    return instance;
}

// The cached icon of the style; when it is not there yet, made by make(style) and kept unless
// null.
template <typename Make>
QIcon cachedIcon(const QStyle* style, QStyle::StandardPixmap which, Make make)
{
    IconCache& c = cache();
    if (c.style != style) {
        c.icons.clear();
        c.style = style;
    }
    auto it = c.icons.constFind(int(which));
    if (it != c.icons.constEnd())
        return *it;
    QIcon icon = make(style);
    if (!icon.isNull())
        c.icons.insert(int(which), icon);
    return icon;
}

// The application's style with the extension buttons' icons read one size at a time: every
// other answer is the style's own, and so are those icons right to left or where the style
// does not draw them from its plain image files.
class CachedIconStyle : public QProxyStyle {
public:
    explicit CachedIconStyle(QStyle* style) : QProxyStyle(style) {}

    QIcon standardIcon(StandardPixmap which, const QStyleOption* option, const QWidget* widget) const override
    {
        // The direction as the common style reads it: the option's, else the application's.
        const bool rightToLeft = option ? option->direction == Qt::RightToLeft : QGuiApplication::isRightToLeft();
        if ((which == SP_ToolBarHorizontalExtensionButton || which == SP_ToolBarVerticalExtensionButton)
            && !rightToLeft) {
            const QIcon icon = cachedIcon(baseStyle(), which, [which](const QStyle* base) { return lazyIcon(base, which); });
            if (!icon.isNull())
                return icon;
        }
        return QProxyStyle::standardIcon(which, option, widget);
    }
};

// The style whose icons are meant: the one our proxy stands for, else style itself.
const QStyle* ownerOf(const QStyle* style)
{
    if (const auto* proxy = dynamic_cast<const CachedIconStyle*>(style))
        return proxy->baseStyle();
    return style;
}

} // namespace

QIcon CachedStandardIcon(const QStyle* style, QStyle::StandardPixmap which)
{
    if (!style)
        return {};
    return cachedIcon(ownerOf(style), which, [which](const QStyle* owner) {
        QIcon icon = lazyIcon(owner, which);
        return icon.isNull() ? owner->standardIcon(which) : icon;
    });
}

void UseCachedBarIcons()
{
    QStyle* style = QApplication::style();
    if (!style || dynamic_cast<CachedIconStyle*>(style))
        return;
    // The proxy takes the style over; the application then owns the proxy.
    QApplication::setStyle(new CachedIconStyle(style));
}
