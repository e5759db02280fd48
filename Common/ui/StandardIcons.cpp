#include "Common/ui/StandardIcons.h"

#include <QtCore/QHash>
#include <QtCore/QPointer>

namespace {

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
    if (it == c.icons.constEnd())
        it = c.icons.insert(int(which), style->standardIcon(which));
    return *it;
}
