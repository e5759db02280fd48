#include "Common/ui/DroppedFiles.h"

#include <QtCore/QMimeData>
#include <QtCore/QUrl>

QString WithoutTrailingSeparator(const QString& path)
{
    QString result = path;
    while (result.size() > 1 && result.endsWith(u'/'))
        result.chop(1);
    return result;
}

QStringList DroppedFilePaths(const QMimeData* data)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        const QString path = WithoutTrailingSeparator(url.toLocalFile());
        if (!path.isEmpty())
            paths.append(path);
    }
    return paths;
}
