/*
 * Reads the recent-folders history from the registry and answers questions about local paths
 * through the shared LocalFileSystem instance. The functions keep no state between calls and can
 * be called in any order. Two of them also change what they look at: the history lookup deletes
 * the entries it rejects, and the exact-case existence test can remove a stale folder or file
 * below a given root. Failure shows only in the return value, so a caller that ignores it sees an
 * empty text, a zero or a shorter list.
 */
#include "mosquel/app/MosquelCommon.h"

#include "Common/files/FileHelpers.h"
#include "Common/files/LocalFileSystem.h"
#include "Common/text/TextEncoding.h"
#include "platform/FileInfo.h"
#include "platform/Paths.h"
#include "platform/Registry.h"

#include <algorithm>

// Walks the values from oldest to newest and lets each kept text overwrite the result, so the
// newest kept one remains. With MRU01 = "/home/u/work", MRU02 = "/cache/x" and the prefix
// "/cache", the result is "/home/u/work" and MRU02 is deleted.
QString RegGetLastMRUEntry(const QString& keyPath, const QString& prefix, bool allowEmpty)
{
    using plat::RegRoot;
    if (!plat::Registry::keyExists(RegRoot::CurrentUser, keyPath))
        return {};
    const QString lowerPrefix = prefix.toLower();
    QStringList names = plat::Registry::enumValues(RegRoot::CurrentUser, keyPath);
    // "MRU01", "MRU02", ...: the newest is the highest, so it is met last.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        // Text order equals number order only while the numbers are padded to one width: MRU09
        // sorts before MRU10, but MRU9 would sort after it.
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    QString result;
    QStringList doomed;
    for (const QString& name : names) {
        if (name.size() > 9)
            continue;   // a name that does not fit the list's form is left alone
        plat::RegValue value;
        if (plat::Registry::queryValue(RegRoot::CurrentUser, keyPath, name, value) != plat::RegOk)
            continue;
        const QString data = value.text;
        if (!data.isEmpty()) {
            // The test for an empty prefix must stay, because every string starts with the empty
            // string and the whole history would be deleted.
            if (lowerPrefix.isEmpty() || !data.toLower().startsWith(lowerPrefix))
                result = data;
            else
                doomed << name;
        } else if (allowEmpty) {
            // An allowed empty entry counts as the newest so far, so it hides older texts unless a
            // later entry has one.
            result.clear();
        } else {
            doomed << name;
        }
    }
    for (const QString& name : doomed)
        plat::Registry::deleteValue(RegRoot::CurrentUser, keyPath, name);
    return result;
}

bool GetExistingFileSize(const QString& path, qint64* size)
{
    if (!PathExists(path))
        return false;
    plat::FileStat st;
    // The path is known to exist here, so a status that cannot be read still gives true and leaves
    // size as the caller set it.
    if (LocalFileSystem::Instance().Status(path, st, true) && size)
        *size = st.size;
    return true;
}

bool IsExistingFolder(const QString& path, bool exactCase, const QString& deleteRoot)
{
    if (path.isEmpty())
        return false;
    QString clean = path;
    while (clean.size() > 1 && clean.endsWith(u'/'))
        clean.chop(1);
    const qsizetype slash = clean.lastIndexOf(u'/');
    // For "/pub" the slash is at 0 and the text before it is empty, so the folder is given as "/".
    const QString folder = slash <= 0 ? QStringLiteral("/") : clean.left(slash);
    const QString last = clean.mid(slash + 1);
    if (!exactCase)
        return PathExists(clean);
    // The entry of the folder that matches the last name without regard to case, if any.
    QStringList names;
    if (LocalFileSystem::Instance().ListFolder(folder, names) != 0)
        return false;
    if (names.contains(last))
        return true;
    const auto other = std::find_if(names.begin(), names.end(),
                                    [&](const QString& n) { return n.compare(last, Qt::CaseInsensitive) == 0; });
    if (other == names.end())
        return false;
    // A stale entry of another case goes, but only inside the cache: nothing else is deleted
    // by a test of existence.
    const QString stale = plat::joinPath(folder, *other);
    QString root = deleteRoot;
    while (root.size() > 1 && root.endsWith(u'/'))
        root.chop(1);
    // The added "/" keeps "/cache2/x" from counting as below "/cache". A path with ".." can begin
    // with the root's text and still lead out of it, so it is refused. With an empty root nothing
    // is deleted.
    const bool inside = !root.isEmpty() && stale.startsWith(root + u'/') && !stale.contains(QStringLiteral("/../"))
                     && !stale.endsWith(QStringLiteral("/.."));
    if (inside) {
        if (IsDirectory(stale))
            LocalFileSystem::Instance().RemoveTree(stale);
        else
            LocalFileSystem::Instance().RemoveFile(stale);
    }
    return false;
}

int IsUnicodeTextFile(const QString& path)
{
    TextEncoding encoding = TE_UNDETERMINED;
    bool hasBom = false;
    const int result = DetectTextEncoding(path, encoding, hasBom);
    // Negative results other than -1 are passed on to the caller, while -1 becomes 0, like an
    // undecided encoding.
    return result == TP_ESTABLISHED ? 1 : (result < 0 && result != -1 ? result : 0);
}

bool GetFileSizeAllowLocked(const QString& path, qint64* size)
{
    if (size)
        *size = 0;
    if (path.isEmpty())
        return false;
    plat::FileStat st;
    if (!LocalFileSystem::Instance().Status(path, st, true))
        return false;
    if (st.isDir)
        return true;
    int error = 0;
    // The status alone does not show whether the file can be read, so it is opened as well.
    // Missing rights give true with size still 0; another error gives false.
    if (!LocalFileSystem::Instance().OpenForRead(path, error))
        return error == EACCES || error == EPERM;
    if (size)
        *size = st.size;
    return true;
}

void ListFolderFilesRecursive(const QString& root, const QString& relative, QStringList& list, bool includeFolders,
                              bool lowerCase, bool recurse)
{
    const QString folder = relative.isEmpty() ? root : plat::joinPath(root, relative);
    std::vector<FolderEntry> entries;
    // A folder that cannot be listed adds nothing, and the walk goes on with its siblings.
    if (LocalFileSystem::Instance().ListFolder(folder, false, entries, nullptr) != 0)
        return;
    for (const FolderEntry& entry : entries) {
        const QString name = lowerCase ? entry.name.toLower() : entry.name;
        const QString relativeName = relative.isEmpty() ? name : relative + u'/' + name;
        if (entry.isFolder) {
            // This skips the folder with its whole content, while files whose names begin with "."
            // are listed.
            if (name.startsWith(u'.'))
                continue;
            if (includeFolders)
                list << relativeName + u'/';
            if (recurse && !entry.isLink)
                ListFolderFilesRecursive(root, relativeName, list, includeFolders, lowerCase, recurse);
        } else {
            list << relativeName;
        }
    }
}
