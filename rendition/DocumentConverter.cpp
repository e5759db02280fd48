/*
 * Looks the converter's program up on PATH anew at each call and caches nothing, so a later call
 * can find a newly installed one.
 */
#include "rendition/DocumentConverter.h"

#include <QtCore/QStandardPaths>

QString FindDocumentConverter()
{
    return QStandardPaths::findExecutable(QString::fromUtf16(kDocumentConverterProgram));
}

bool IsDocumentConverterInstalled()
{
    return !FindDocumentConverter().isEmpty();
}

QStringList DocumentConverterPackages()
{
    return {QStringLiteral("libreoffice-writer-nogui"), QStringLiteral("libreoffice-calc-nogui"),
            QStringLiteral("libreoffice-impress-nogui")};
}
