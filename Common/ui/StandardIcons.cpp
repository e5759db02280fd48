#include "Common/ui/StandardIcons.h"

#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtGui/QGuiApplication>
#include <QtGui/QIconEngine>
#include <QtGui/QPainter>
#include <QtGui/QPalette>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyleOption>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// The image files of the built-in style's icons that the main frames show, with the sizes in
// which the style adds them to the icon (smallest first). An icon missing here, or whose files
// this Qt does not have, is the style's own.
struct IconFiles {
    QStyle::StandardPixmap which;
    const char* name;
    std::vector<int> sizes;
};

const std::vector<IconFiles>& iconFiles()
{
    static const std::vector<IconFiles> files = {
        {QStyle::SP_BrowserReload, "refresh", {24, 32}},
        {QStyle::SP_ArrowUp, "up", {16, 32, 128}},
        {QStyle::SP_ArrowDown, "down", {16, 32, 128}},
        {QStyle::SP_FileDialogToParent, "up", {16, 32, 128}},
        {QStyle::SP_FileDialogNewFolder, "newdirectory", {16, 32, 128}},
        {QStyle::SP_FileDialogDetailedView, "viewdetailed", {16, 32, 128}},
        {QStyle::SP_FileDialogContentsView, "filecontents", {16, 32, 128}},
        {QStyle::SP_FileDialogListView, "viewlist", {16, 32, 128}},
        {QStyle::SP_TrashIcon, "trash", {16, 32, 128}},
    };
    return files;
}

QString fileOf(const char* name, int size)
{
    return QStringLiteral(":/qt-project.org/styles/commonstyle/images/%1-%2.png").arg(QLatin1String(name)).arg(size);
}

// An icon of square image files read one by one as their sizes are asked for. It answers as
// the pixmap engine of an icon built with addFile(file, size) for each file: the smallest image
// at least as large as the request (the largest when none is), scaled down smoothly to fit, and
// the other modes made from the normal image by the application's style.
class LazyFilesIconEngine : public QIconEngine {
public:
    LazyFilesIconEngine(const char* name, const std::vector<int>& sizes) : m_data(std::make_shared<Data>())
    {
        m_data->name = name;
        m_data->sizes = sizes;
        m_data->images.resize(sizes.size());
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
        QSize actual(m_data->sizes[size_t(index)], m_data->sizes[size_t(index)]);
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
        for (int s : m_data->sizes)
            sizes.push_back(QSize(s, s));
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
        std::vector<int> sizes;
        std::vector<QPixmap> images;  // null until read
        QHash<quint64, Made> made;     // scaled and mode images, by source, mode and size
    };

    LazyFilesIconEngine(const LazyFilesIconEngine&) = default;

    // The smallest size whose area covers the request, else the largest.
    int bestIndex(const QSize& size) const
    {
        const std::vector<int>& sizes = m_data->sizes;
        if (sizes.empty())
            return -1;
        const qint64 wanted = qint64(size.width()) * size.height();
        for (size_t i = 0; i < sizes.size(); ++i) {
            if (qint64(sizes[i]) * sizes[i] >= wanted)
                return int(i);
        }
        return int(sizes.size()) - 1;
    }

    const QPixmap& imageAt(int index)
    {
        QPixmap& image = m_data->images[size_t(index)];
        // The format named, so that no image format plug-in is loaded to guess it.
        if (image.isNull())
            image = QPixmap(fileOf(m_data->name, m_data->sizes[size_t(index)]), "png");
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
        for (int size : files.sizes) {
            if (!QFile::exists(fileOf(files.name, size)))
                return {};
        }
        return QIcon(new LazyFilesIconEngine(files.name, files.sizes));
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

} // namespace

QIcon CachedStandardIcon(const QStyle* style, QStyle::StandardPixmap which)
{
    if (!style)
        return {};
    IconCache& c = cache();
    if (c.style != style) {
        c.icons.clear();
        c.style = style;
    }
    auto it = c.icons.constFind(int(which));
    if (it == c.icons.constEnd()) {
        QIcon icon = lazyIcon(style, which);
        if (icon.isNull())
            icon = style->standardIcon(which);
        it = c.icons.insert(int(which), icon);
    }
    return *it;
}
