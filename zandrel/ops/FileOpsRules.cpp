/*
 * Works out names and compares paths purely on strings; nothing here touches the disk, and whether
 * a name is taken is learned through the callback the caller passes in. A full name is split at
 * its last dot, and the copy name is built from the two parts so that the suffix lands before the
 * extension. Path checks strip trailing slashes first and then compare whole components.
 */
#include "zandrel/ops/FileOpsRules.h"

namespace {

QString withExtension(const QString& base, const QString& ext)
{
    return ext.isEmpty() ? base : base + QLatin1Char('.') + ext;
}

QString withoutTrailingSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

} // namespace

QString NextCopyName(const QString& base, const QString& ext, const std::function<bool(const QString&)>& exists)
{
    QString name = withExtension(base, ext);
    if (!exists(name))
        return name;
    for (int tried = 0; tried < kMaxCopyNames; ++tried) {
        const QString candidate = tried == 0 ? base + QStringLiteral(" - Copy")
                                             : base + QStringLiteral(" - Copy (%1)").arg(tried);
        name = withExtension(candidate, ext);
        if (!exists(name))
            return name;
    }
    return {};
}

void SplitNameExtension(const QString& name, QString& base, QString& ext)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) {
        base = name;
        ext.clear();
        return;
    }
    base = name.left(dot);
    ext = name.mid(dot + 1);
}

bool IsSameOrInside(const QString& path, const QString& folder)
{
    const QString p = withoutTrailingSlash(path);
    const QString f = withoutTrailingSlash(folder);
    if (f.isEmpty() || p.isEmpty())
        return false;
    if (p == f)
        return true;
    if (f == QStringLiteral("/"))
        return p.startsWith(QLatin1Char('/'));
    // The equal case has returned above, so a path that starts with the folder is longer than it
    // and the index is in range.
    return p.startsWith(f) && p.at(f.size()) == QLatin1Char('/');
}

bool HasIllegalNameCharacter(const QString& name)
{
    static const QString illegal = QStringLiteral("\\/:*?\"<>|");
    for (const QChar c : name) {
        if (illegal.contains(c))
            return true;
    }
    return false;
}
