/*
 * Reads and writes the FTP options as profile values, and turns extension lists between their
 * stored text and a string list. Nothing is kept here between calls: a getter asks the profile
 * anew and supplies the default when there is no value.
 */
#include "mosquel/ftp/FtpOptions.h"

#include "Common/registry/AppProfile.h"

namespace ftpoptions {

namespace {

const QString kSettings = QStringLiteral("Settings");

} // namespace

const QString kWebTextExtensions =
    QStringLiteral(";asp;vbs;css;html;htm;shtml;ihtml;ssi;stm;stml;jsp;java;jav;js;php;php3;php4;php5;phtml;");

int CacheDownloadSizeKB()
{
    return GetProfileInt(kSettings, QStringLiteral("CacheDownloadSizeKB"), 10);
}

bool WriteCacheDownloadSizeKB(int kilobytes)
{
    return WriteProfileInt(kSettings, QStringLiteral("CacheDownloadSizeKB"), kilobytes);
}

QString WebTextExtsAdditional()
{
    return GetProfileString(kSettings, QStringLiteral("WebTextExtsAdditional"));
}

bool WriteWebTextExtsAdditional(const QString& list)
{
    return WriteProfileString(kSettings, QStringLiteral("WebTextExtsAdditional"), list);
}

bool DeleteRowOfGoodXfer()
{
    return GetProfileInt(kSettings, QStringLiteral("DeleteRowOfGoodXfer"), 1) != 0;
}

bool WriteDeleteRowOfGoodXfer(bool clean)
{
    return WriteProfileInt(kSettings, QStringLiteral("DeleteRowOfGoodXfer"), clean ? 1 : 0);
}

QStringList SplitExtensions(const QString& list)
{
    // The text before the first ";" and after the last is empty and skipped: ";xml;txt;" gives
    // "xml" and "txt", and ";" gives an empty list.
    return list.split(u';', Qt::SkipEmptyParts);
}

QString JoinExtensions(const QStringList& extensions)
{
    // With a ";" on both sides of an extension, a search for ";htm;" cannot match inside ";html;".
    QString list = QStringLiteral(";");
    for (const QString& extension : extensions)
        list += extension + u';';
    return list;
}

QString DefaultExtensionsText()
{
    return SplitExtensions(kWebTextExtensions).join(QStringLiteral(", "));
}

} // namespace ftpoptions
