/*
 * Derives the name of a component's archive from its file name; only help files carry the version,
 * so "Guide.CHM" at 6.2 gives "guide6.2_chm.zip".
 */
#include "zandrelupdate/core/UpdateNames.h"

QString ComponentArchiveName(const QString& component, const QString& version)
{
    const qsizetype dot = component.lastIndexOf(QLatin1Char('.'));
    const QString base = (dot < 0 ? QString() : component.left(dot)).toLower();
    const QString extension = dot < 0 ? QString() : component.mid(dot + 1);
    if (extension.compare(QLatin1String("chm"), Qt::CaseInsensitive) == 0)
        return base + version + QStringLiteral("_chm.zip");
    return base + QStringLiteral(".zip");
}
