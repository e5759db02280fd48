/*
 * Reads the local paths out of dropped MIME data in one function, and answers drag and drop events
 * by whether that function finds any.
 */
#include "Common/ui/DroppedFiles.h"

#include "platform/PathEncoding.h"

#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QDropEvent>

QString WithoutTrailingSeparator(const QString& path)
{
    QString result = path;
    // The size test spares a lone "/": "/a//" becomes "/a" and "///" becomes "/".
    while (result.size() > 1 && result.endsWith(u'/'))
        result.chop(1);
    return result;
}

QStringList DroppedFilePaths(const QMimeData* data)
{
    QStringList paths;
    // Null data counts as a drop without files.
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        const QString path = WithoutTrailingSeparator(plat::localFileOfUrl(url));
        if (!path.isEmpty())
            paths.append(path);
    }
    return paths;
}

void AcceptFileDrag(QDropEvent* event)
{
    if (DroppedFilePaths(event->mimeData()).isEmpty())
        event->ignore();
    else
        event->acceptProposedAction();
}

QStringList TakeDroppedFiles(QDropEvent* event)
{
    const QStringList paths = DroppedFilePaths(event->mimeData());
    if (paths.isEmpty())
        event->ignore();
    else
        event->acceptProposedAction();
    return paths;
}
