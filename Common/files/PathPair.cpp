/*
 * Keeps a left and a right path as a pair, fills such a pair with temporary copies of two source
 * files, and offers helpers that classify, join, split and create paths. Paths given to the pair's
 * setters go through NormalizePath, and the copying code stores its new file names through those
 * same setters, so the pair then owns the files and removes them on destruction. The helpers are
 * free functions that mostly work on text or ask the disk afresh; the one state they share is the
 * temporary folder's path, kept behind a mutex.
 */
#include "Common/files/PathPair.h"

#include "Common/files/CoreFileTools.h"
#include "Common/files/FileHelpers.h"
#include "platform/DesktopFile.h"
#include "platform/FileInfo.h"
#include "platform/FileRead.h"
#include "platform/FileSystem.h"
#include "platform/PathEncoding.h"
#include "platform/Paths.h"
#include "platform/TempFolder.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QUrl>

#include <cerrno>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr QChar kPathSep = u'/';

// Meaningful only if the caller set errno to 0 before the failing call; otherwise an older,
// unrelated error would be reported.
int lastErrorOr(int fallback)
{
    return errno != 0 ? errno : fallback;
}

/// Copies the bytes of source into the open temporary file. False when the source is no
/// readable file or a write fails.
bool copyInto(const QString& source, plat::TempFile& target)
{
    // Needed before the open, because POSIX lets a folder be opened for reading.
    if (plat::isDirectory(source))
        return false;
    int err = 0;
    const plat::UniqueFd in = plat::openForContent(source, true, err);
    if (in.get() < 0)
        return false;
    // Reading in pieces of at most 1 MiB (1 << 20 bytes) keeps memory use bounded for large files;
    // an empty chunk marks the end.
    constexpr qint64 kChunk = 1 << 20;
    for (;;) {
        QByteArray chunk;
        if (plat::readFromDescriptor(in.get(), kChunk, chunk) != 0)
            return false;
        if (chunk.isEmpty())
            return true;
        if (!target.write(chunk))
            return false;
    }
}

// Guards g_cachedTempPath, which stays empty until a lookup has succeeded.
std::mutex g_tempPathMutex;
QString g_cachedTempPath;

} // namespace

// --- CPathPair -----------------------------------------------------------------------------

CPathPair::CPathPair(const QString& left, const QString& right) : m_left(left), m_right(right)
{
}

// Unlike the constructor, which stores its text as given, the setters normalize the stored copy;
// the caller's string is untouched.
void CPathPair::SetLeft(const QString& path)
{
    m_left = path;
    NormalizePath(m_left);
}

void CPathPair::SetRight(const QString& path)
{
    m_right = path;
    NormalizePath(m_right);
}

// The separator is added to the returned text only; the stored path stays as it is.
QString CPathPair::GetLeft(bool plain) const
{
    return plain ? m_left : plat::addTrailingSeparator(m_left);
}

QString CPathPair::GetRight(bool plain) const
{
    return plain ? m_right : plat::addTrailingSeparator(m_right);
}

// --- CTempFilePair -------------------------------------------------------------------------

CTempFilePair::~CTempFilePair()
{
    if (AnyCopyExists())
        DeleteCopies();
}

// Makes one temporary file per side in the private folder. After a failure, a file whose name was
// already stored stays with the pair, and DeleteCopies or the destructor removes it.
bool CTempFilePair::CreateCopies(const CPathPair& source)
{
    QString folder = plat::privateTempFolder();
    if (folder.isEmpty())
        return false;
    m_folder = plat::addTrailingSeparator(folder);

    // Pointers to the getter and setter let one loop body serve both sides.
    struct Side {
        const char* prefix;
        QString sourcePath;
        QString (CPathPair::*get)(bool) const;
        void (CPathPair::*set)(const QString&);
    };
    const Side sides[] = {
        {"_LT", source.GetLeft(), &CPathPair::GetLeft, &CPathPair::SetLeft},
        {"_RT", source.GetRight(), &CPathPair::GetRight, &CPathPair::SetRight},
    };
    for (const Side& side : sides) {
        // A side that already holds a name keeps it and gets no new copy.
        if (!(this->*side.get)(true).isEmpty())
            continue;
        plat::TempFile copy;
        if (!copy.create(QString::fromLatin1(side.prefix), QStringLiteral(".tmp"), m_folder))
            return false;
        // An empty source path counts as success and leaves an empty temporary file standing for
        // that side. A failed copy is reported only after the name is stored, so the partial file
        // is still cleaned up.
        const bool copied = side.sourcePath.isEmpty() || copyInto(side.sourcePath, copy);
        copy.close();
        // The pair takes the file over only once it holds the name, so that nothing is left
        // behind if storing the name fails.
        (this->*side.set)(copy.path());
        copy.release();
        if (!copied)
            return false;
    }
    return true;
}

bool CTempFilePair::AnyCopyExists() const
{
    for (const QString& name : {GetLeft(), GetRight()}) {
        if (!name.isEmpty() && plat::pathExists(name))
            return true;
    }
    return false;
}

// Works on the members directly, as the exact stored name is needed without an added separator.
// The name is forgotten whether or not the unlink succeeds.
void CTempFilePair::DeleteCopies()
{
    for (QString* name : {&m_left, &m_right}) {
        if (!name->isEmpty()) {
            ::unlink(plat::encodePath(*name).constData());
            name->clear();
        }
    }
}

// --- Path functions ------------------------------------------------------------------------

void NormalizePath(QString& path)
{
    if (path.isEmpty())
        return;
    path = plat::removeTrailingSeparator(GetLongFullPathName(path));
}

bool IsPathSeparator(const QString& text, qsizetype index)
{
    // The range check lets callers pass any index: one before the start or past the end gives
    // false.
    return index >= 0 && index < text.size() && text.at(index) == kPathSep;
}

bool EndsWithSlash(const QString& path)
{
    return !path.isEmpty() && IsPathSeparator(path, path.size() - 1);
}

// Whatever exists and is not a folder counts as PATH_FILE; a path whose status cannot be read
// counts as missing.
int GetPathKind(const QString& path)
{
    if (path.isEmpty())
        return PATH_MISSING;
    const QString expanded = path.contains(u'%') ? plat::expandEnvironment(path) : path;
    plat::FileStat st;
    if (!plat::statPath(expanded, st))
        return PATH_MISSING;
    return st.isDir ? PATH_FOLDER : PATH_FILE;
}

// A file wins over a folder or a missing path, and the other side is cleared: a file on the left
// and a folder on the right give PATH_FILE with right empty. A folder against a missing path gives
// PATH_MISSING and changes neither.
int MatchPathKinds(QString& left, QString& right)
{
    if (left.isEmpty() && right.isEmpty())
        return PATH_MISSING;
    const int leftKind = GetPathKind(left);
    const int rightKind = GetPathKind(right);
    if (leftKind == rightKind)
        return leftKind;
    if (leftKind == PATH_FILE) {
        right.clear();
        return PATH_FILE;
    }
    if (rightKind == PATH_FILE) {
        left.clear();
        return PATH_FILE;
    }
    return PATH_MISSING;
}

// Puts a single separator at the seam: "/a/" and "/b", "/a" and "/b", or "/a" and "b" all give
// "/a/b". An empty part returns the other unchanged.
QString PathJoin(const QString& folder, const QString& name)
{
    if (name.isEmpty())
        return folder;
    if (folder.isEmpty())
        return name;
    const bool folderEnds = EndsWithSlash(folder);
    const bool nameBegins = IsPathSeparator(name, 0);
    if (folderEnds && nameBegins)
        return folder + name.mid(1);
    if (folderEnds || nameBegins)
        return folder + name;
    return folder + kPathSep + name;
}

QString GetCachedTempPath(int* errorCode)
{
    // Held through the lookup too, so concurrent first callers do not both fill the cache.
    std::lock_guard lock(g_tempPathMutex);
    if (!g_cachedTempPath.isEmpty())
        return g_cachedTempPath;
    errno = 0;
    const QString folder = plat::privateTempFolder();
    if (folder.isEmpty()) {
        // A failure is not cached, so the next call tries again. errorCode is written only on
        // failure.
        if (errorCode)
            *errorCode = lastErrorOr(EACCES);
        return {};
    }
    g_cachedTempPath = plat::addTrailingSeparator(GetLongFullPathName(folder));
    return g_cachedTempPath;
}

QString MakeTempFileInFolder(const QString& folder, const QString& prefix, int* errorCode)
{
    errno = 0;
    // An empty folder would mean the private one to the platform; here it is a caller's error.
    if (folder.isEmpty()) {
        if (errorCode)
            *errorCode = ENOENT;
        return {};
    }
    const QString name = plat::createTempFile(prefix, QStringLiteral(".tmp"), folder);
    if (name.isEmpty() && errorCode)
        *errorCode = lastErrorOr(EIO);
    return name;
}

// A URL entry takes precedence over a program: a local file URL becomes a path, another URL is
// returned as written. Empty when the entry cannot be read.
QString GetShortcutTarget(const QString& path)
{
    plat::DesktopEntry entry;
    if (path.isEmpty() || !plat::readDesktopFile(path, entry))
        return {};
    if (!entry.url.isEmpty()) {
        const QUrl url(entry.url);
        return url.isLocalFile() ? plat::localFileOfUrl(url) : entry.url;
    }
    return entry.program;
}

QString GetParentFolder(const QString& path)
{
    QString p = path;
    // One trailing slash is dropped so that "/a/b/" is treated like "/a/b"; the size check keeps
    // "/" whole.
    if (p.size() > 1 && p.endsWith(kPathSep))
        p.chop(1);
    return GetFolderOfPath(p);
}

// The result keeps its leading slash: "/a/b/" gives "/b". Text without a slash past its first
// character comes back whole, so "/a" stays "/a".
QString GetLastPathComponent(const QString& path)
{
    QString p = path;
    if (p.size() > 1 && p.endsWith(kPathSep))
        p.chop(1);
    const qsizetype slash = p.lastIndexOf(kPathSep);
    return slash >= 1 ? p.mid(slash) : p;
}

bool IsRootedPath(const QString& path)
{
    return path.startsWith(kPathSep);
}

bool FindExactName(const QString& path, QString& name)
{
    plat::FileStat st;
    if (path.isEmpty() || !plat::statPath(path, st, false))
        return false;
    name = plat::isRoot(path) ? QString(kPathSep) : plat::fileName(path);
    return true;
}

// True means that the path exists, not that it is a folder, which is why EnsureFolderExists checks
// again. Folders made before a failure are left in place.
bool CreateMissingFolders(const QString& path)
{
    if (path.isEmpty())
        return false;
    QString found;
    if (FindExactName(path, found))
        return true;
    QString full = path.contains(u'%') ? plat::expandEnvironment(path) : path;
    if (!IsRootedPath(full))
        full = plat::absolutePath(full);
    // Grows from the root one part at a time: for "/a/b" it tries "/a", then "/a/b", creating only
    // what is not found.
    QString prefix(kPathSep);
    const QStringList parts = full.split(kPathSep, Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        prefix = plat::joinPath(prefix, part);
        if (FindExactName(prefix, found))
            continue;
        // EEXIST is accepted because another process may create the folder between the check and
        // mkdir; the lookup below confirms it.
        if (::mkdir(plat::encodePath(prefix).constData(), 0777) != 0 && errno != EEXIST)
            return false;
        if (!FindExactName(prefix, found))
            return false;
    }
    return true;
}

// Returns the path as given once it is a folder, or an empty string when something else has that
// name or creation fails.
QString EnsureFolderExists(const QString& path)
{
    if (path.isEmpty())
        return {};
    if (plat::isDirectory(path))
        return path;
    if (plat::pathExists(path))
        return {};
    return CreateMissingFolders(path) && plat::isDirectory(path) ? path : QString();
}
