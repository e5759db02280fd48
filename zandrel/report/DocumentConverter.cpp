/*
 * Searches PATH for the converter program on each call; an empty result means not installed.
 */
#include "zandrel/report/DocumentConverter.h"

#include <QtCore/QStandardPaths>

QString FindDocumentConverter()
{
    return QStandardPaths::findExecutable(QString::fromUtf16(kDocumentConverterProgram));
}

bool IsDocumentConverterInstalled()
{
    return !FindDocumentConverter().isEmpty();
}
