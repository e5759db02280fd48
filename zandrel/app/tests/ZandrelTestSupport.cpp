#include "ZandrelTestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>

namespace zandreltest {

QStringList RecordedSyncCalls(const QString& recordFile)
{
    QFile file(recordFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    // Each folder ends in a NUL unit; the split leaves an empty text after the last.
    const QStringList texts =
        QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2).split(QChar(u'\0'));
    QStringList calls;
    for (qsizetype i = 0; i + 2 < texts.size(); i += 2)
        calls << texts[i] + u'|' + texts[i + 1];
    return calls;
}

} // namespace zandreltest
