/*
 * Takes paths apart, joins them and normalizes them as text alone, without looking at the disk or
 * keeping state between calls. The splitting functions rest on two helpers, one finding where the
 * trailing separators begin and one recognizing a path made of nothing but separators, so "/a/b"
 * and "/a/b/" split alike and "///" counts as the root. extension and baseName work on the result
 * of fileName, so a dot in a folder's name has no effect on them. Only expandEnvironment reads
 * anything besides its argument, namely the process environment.
 */
#include "platform/Paths.h"

#include <QtCore/QProcessEnvironment>
#include <QtCore/QStringList>

namespace plat {

namespace {

// Index just past the last character that is not a trailing "/", keeping one "/" of a root.
qsizetype endWithoutTrailingSeparators(const QString& path)
{
    qsizetype end = path.size();
    while (end > 1 && path.at(end - 1) == kPathSep)
        --end;
    return end;
}

// An empty path does not count as the root; otherwise parentPath("") would give "/" instead of "".
bool isOnlySeparators(const QString& path)
{
    if (path.isEmpty())
        return false;
    for (QChar c : path) {
        if (c != kPathSep)
            return false;
    }
    return true;
}

// The value of an environment variable; a name written in another case than the environment
// holds it still matches, as names written for Windows expect.
bool lookUpVariable(const QString& name, QString& value)
{
    const QByteArray exact = name.toLocal8Bit();
    if (qEnvironmentVariableIsSet(exact.constData())) {
        value = qEnvironmentVariable(exact.constData());
        return true;
    }
    // The exact name is tried first, so it wins over a variable that differs in case, and this
    // copy of the whole environment is made only when that fails.
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& key : env.keys()) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            value = env.value(key);
            return true;
        }
    }
    return false;
}

} // namespace

QString joinPath(const QString& a, const QString& b)
{
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    // An absolute b does not replace a: its leading separators are dropped, so "/a" and "//b" give
    // "/a/b".
    qsizetype start = 0;
    while (start < b.size() && b.at(start) == kPathSep)
        ++start;
    // One allocation: a compare joins a path for every file it opens.
    const bool addSep = !a.endsWith(kPathSep);
    QString joined;
    joined.reserve(a.size() + (addSep ? 1 : 0) + b.size() - start);
    joined.append(a);
    if (addSep)
        joined.append(kPathSep);
    joined.append(QStringView(b).mid(start));
    return joined;
}

QString parentPath(const QString& path)
{
    // The root is its own parent, so a loop that climbs by parentPath has to stop at isRoot, not
    // at an empty result.
    if (isOnlySeparators(path))
        return QString(kPathSep);
    const qsizetype end = endWithoutTrailingSeparators(path);
    // Searching from end - 1 skips the trailing separators: for "/a/b/" end is 4 and the slash
    // found is at 2, which leaves "/a/" and then "/a".
    const qsizetype slash = path.lastIndexOf(kPathSep, end - 1);
    if (slash < 0)
        return {};
    return removeTrailingSeparator(path.left(slash + 1));
}

QString fileName(const QString& path)
{
    if (isOnlySeparators(path))
        return {};
    const qsizetype end = endWithoutTrailingSeparators(path);
    const qsizetype slash = path.lastIndexOf(kPathSep, end - 1);
    // Without a slash the index is -1, so the name starts at 0.
    return path.mid(slash + 1, end - slash - 1);
}

void splitPath(const QString& path, QString& folder, QString& name)
{
    folder = parentPath(path);
    name = fileName(path);
}

QString extension(const QString& path)
{
    const QString name = fileName(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    // A dot at 0 marks a hidden name, not an extension. The last dot of ".." is at 1 and would
    // pass that test, hence the separate check.
    if (dot <= 0 || name == QLatin1String(".."))
        return {};
    return name.mid(dot + 1);
}

QString baseName(const QString& path)
{
    const QString name = fileName(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0 || name == QLatin1String(".."))
        return name;
    return name.left(dot);
}

QString rootOf(const QString& path)
{
    return path.startsWith(kPathSep) ? QString(kPathSep) : QString();
}

bool isRoot(const QString& path)
{
    return isOnlySeparators(path);
}

QString removeTrailingSeparator(const QString& path)
{
    return path.left(endWithoutTrailingSeparators(path));
}

QString addTrailingSeparator(const QString& path)
{
    if (path.isEmpty() || path.endsWith(kPathSep))
        return path;
    return path + kPathSep;
}

QString expandEnvironment(const QString& text)
{
    QString result;
    result.reserve(text.size());
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype open = text.indexOf(u'%', pos);
        if (open < 0) {
            result += QStringView(text).mid(pos);
            break;
        }
        result += QStringView(text).mid(pos, open - pos);
        const qsizetype close = text.indexOf(u'%', open + 1);
        if (close < 0) {
            result += QStringView(text).mid(open);
            break;
        }
        const QString name = text.mid(open + 1, close - open - 1);
        QString value;
        if (!name.isEmpty() && lookUpVariable(name, value))
            result += value;
        else
            result += QStringView(text).mid(open, close - open + 1);
        // Scanning resumes after the closing "%", so an inserted value is not expanded again, and
        // the closing "%" of an unknown name does not open another one.
        pos = close + 1;
    }
    return result;
}

QString normalizePath(const QString& path)
{
    if (path.isEmpty())
        return path;
    const bool absolute = path.startsWith(kPathSep);
    QStringList parts;
    for (const QString& part : path.split(kPathSep, Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            // A ".." already kept must not be removed by the next one: "a/../../b" drops "a",
            // keeps the second ".." and gives "../b".
            if (!parts.isEmpty() && parts.last() != QLatin1String(".."))
                parts.removeLast();
            else if (!absolute)
                parts.append(part);
            continue;
        }
        parts.append(part);
    }
    const QString joined = parts.join(kPathSep);
    if (absolute)
        return kPathSep + joined;
    return joined.isEmpty() ? QStringLiteral(".") : joined;
}

QString toNativeSeparators(const QString& path)
{
    // Every backslash is replaced, even one that belongs to a file's name, so this suits only
    // paths written the Windows way.
    QString result = path;
    result.replace(u'\\', kPathSep);
    return result;
}

} // namespace plat
