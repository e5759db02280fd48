/*
 * Maps the paths of an FTP site to a local cache folder and back, and reads what is known of a
 * remote file from the name of a placeholder file in the cache: a prefix, the file's name, its
 * size and its time. Remote paths become local ones only after IsSafeRemotePath accepts them; an
 * empty result means refusal, so callers must test for it. The placeholder functions list the
 * folder on disk at each call, and the size functions build on them. The last functions choose a
 * file's transfer type and its permission bits.
 */
#include "mosquel/ftp/FtpCache.h"

#include "mosquel/ftp/FtpListing.h"

#include "Common/files/DirEntries.h"
#include "Common/files/FileHelpers.h"
#include "Common/files/FolderTree.h"
#include "Common/system/ShellFolders.h"
#include "Common/text/FileTextFormat.h"
#include "platform/FileInfo.h"
#include "platform/FileRead.h"
#include "platform/FileSystem.h"
#include "platform/HeldFolder.h"
#include "platform/PathEncoding.h"
#include "platform/Paths.h"

#include <QtCore/QDateTime>
#include <QtCore/QSet>

#include <algorithm>

#include <sys/stat.h>

// IsExtensionInList counts an entry only with a ";" on both sides and lowers just the file's
// extension, so this list must begin and end with ";" and stay in lower case.
const QString kTextFileExtensions = QStringLiteral(
    ";txt;diz;asp;bas;vb;vbs;frm;dsm;cls;ctl;pag;dsr;bat;btm;c;cc;cpp;cxx;h;hpp;hxx;hm;inl;rh;tlh;tli;xs;cs;css;dcl;"
    "dcc;f;f90;f9p;fpp;for;f77;html;htm;shtml;ihtml;ssi;stm;stml;jsp;ini;reg;vbp;ips;ipr;inf;iss;sms;mk;mak;mc;isl;"
    "rul;java;jav;js;lsp;dsl;nsi;nsh;pas;pl;pm;plx;php;php3;php4;php5;phtml;py;rex;rexx;rc;dlg;r16;r32;rc2;rb;rbw;"
    "rake;gemspec;sgml;sh;conf;scm;sql;tcl;tex;sty;clo;ltx;fd;dtx;ps;xml;xsl;dtd;wxs;wsi;wsl;vcproj;sln;csproj;smi;"
    "resx;");

namespace {

QString withoutTrailingSlash(QString path)
{
    // A lone "/" keeps its slash, as chopping it would leave an empty path.
    if (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

std::vector<DirEntry> entriesOf(const QString& folder)
{
    return ReadDirEntries(plat::encodePath(folder), false);
}

} // namespace

QString GetProgramDataFolder()
{
    return GetLocalAppDataFolder() + QStringLiteral("/Mosquel");
}

QString GetSessionCacheRoot()
{
    return GetProgramDataFolder() + QStringLiteral("/Session");
}

QString CacheFolderName(const QString& server, const QString& login)
{
    // Writes separators, control characters and "%" as "%" and hex digits: "a/b" becomes "a%2Fb".
    // Because "%" is escaped too, a literal "a%2Fb" becomes "a%252Fb" and stays apart from it.
    auto escape = [](const QString& text) {
        QString out;
        for (QChar c : text) {
            if (c == u'%' || c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7F)
                out += QString::asprintf("%%%02X", unsigned(c.unicode()));
            else
                out += c;
        }
        return out;
    };
    // The ";" keeps the name from ever being "." or "..".
    return escape(server) + u';' + escape(login);
}

QString FtpPath2CachePath(const QString& remotePath, const QString& cacheFolder)
{
    if (!IsSafeRemotePath(remotePath))
        return QString();
    // No slash is put between the two, so remotePath must bring its leading one. With cacheFolder
    // "/c", "/sub/" gives "/c/sub" and "/" gives "/c" itself.
    QString path = cacheFolder + remotePath;
    if (path.endsWith(u'/'))
        path.chop(1);
    return path;
}

QString FtpPathToLocalPath(const QString& root, const QString& remotePath)
{
    if (!IsSafeRemotePath(remotePath))
        return QString();
    QString path = remotePath;
    if (!path.startsWith(u'/'))
        path.prepend(u'/');
    if (path.endsWith(u'/'))
        path.chop(1);
    return root + path;
}

// Joins like FtpPathToLocalPath, except that a slash at the end of root is dropped first and one
// at the end of remotePath stays: "/c/" and "sub/" give "/c/sub/".
QString FtpPathToLocalPathEx(const QString& remotePath, const QString& root)
{
    if (!IsSafeRemotePath(remotePath))
        return QString();
    QString base = root;
    if (base.endsWith(u'/'))
        base.chop(1);
    QString path = remotePath;
    if (!path.startsWith(u'/'))
        path.prepend(u'/');
    return base + path;
}

// Undoes the mapping by cutting off as many characters as cacheFolder has. Only the lengths are
// compared, so localPath must lie under cacheFolder, which must come without a final slash. A
// folder's result ends in "/": with cacheFolder "/c", the folder "/c/sub" gives "/sub/" and "/c"
// gives "/".
QString GetFtpPathFromLocalPath(const QString& localPath, const QString& cacheFolder, bool isFolder)
{
    if (localPath.size() < cacheFolder.size())
        return QString();
    QString path = localPath;
    if (isFolder) {
        if (!path.endsWith(u'/'))
            path += u'/';
    } else if (path.endsWith(u'/')) {
        path.chop(1);
    }
    QString part = path.mid(cacheFolder.size());
    if (isFolder && (part.isEmpty() || part == u"/"))
        return QStringLiteral("/");
    return part;
}

// Gives 1 for a match, 0 for no match or an empty prefix, and -1 for an empty text, which is
// tested first. As -1 counts as true in a condition, compare the result with 1.
int StartsWithNoCase(const QString& text, const QString& prefix)
{
    if (text.isEmpty())
        return -1;
    if (prefix.isEmpty())
        return 0;
    return text.startsWith(prefix, Qt::CaseInsensitive) ? 1 : 0;
}

QString GetPlaceholderPrefix(const QString& localFile)
{
    const qsizetype slash = localFile.lastIndexOf(u'/');
    if (slash < 0)
        return kPlaceholderPrefix + localFile + u';';
    return localFile.left(slash + 1) + kPlaceholderPrefix + localFile.mid(slash + 1) + u';';
}

QString CachePlaceholderName(const QString& name, const QString& sizeText, const QString& time12)
{
    return kPlaceholderPrefix + name + u';' + sizeText + u';' + time12;
}

// The last part of pattern is the beginning of a name; one "*" at its end is dropped, and any
// other stands for itself. Folders match as well as files, and the first hit in listing order
// wins.
QString FindFirstMatchingFile(const QString& pattern)
{
    const qsizetype slash = pattern.lastIndexOf(u'/');
    if (slash < 0)
        return QString();
    const QString folder = pattern.left(slash);
    QString prefix = pattern.mid(slash + 1);
    if (prefix.endsWith(u'*'))
        prefix.chop(1);
    // Compared as bytes, so an entry is decoded only once it has matched.
    const QByteArray bytes = plat::encodePath(prefix);
    for (const DirEntry& entry : entriesOf(folder.isEmpty() ? QStringLiteral("/") : folder)) {
        if (entry.name.startsWith(bytes))
            return folder + u'/' + plat::decodePath(entry.name);
    }
    return QString();
}

namespace {

// True when entry is exactly the placeholder name of the file named name: the prefix, the name,
// ";", the size's digits, ";" and the twelve digits of the time. A name that only begins the
// same (the placeholder of "a;1" for "a") is another file's.
bool isPlaceholderOf(const QByteArray& entry, const QByteArray& name)
{
    static const QByteArray prefix = plat::encodePath(kPlaceholderPrefix);
    const qsizetype head = prefix.size() + name.size();
    // The shortest tail is ";", one digit, ";" and twelve digits. The length is tested first so
    // that at(head) stays inside the entry.
    if (!entry.startsWith(prefix) || entry.size() < head + 1 + 1 + 1 + 12
        || entry.mid(prefix.size(), name.size()) != name || entry.at(head) != ';')
        return false;
    const QByteArray rest = entry.mid(head + 1);
    // For the name "a" and an entry that goes on "a;1;5;010220241530", rest is "1;5;010220241530":
    // its first ";" is at 1 and 14 characters follow, not 12, so the entry is refused.
    const qsizetype semicolon = rest.indexOf(';');
    if (semicolon <= 0 || rest.size() - semicolon - 1 != 12)
        return false;
    for (qsizetype i = 0; i < rest.size(); ++i) {
        if (i != semicolon && (rest.at(i) < '0' || rest.at(i) > '9'))
            return false;
    }
    return true;
}

// The placeholders of the file named name in folder, as full paths.
QStringList placeholdersOf(const QString& folder, const QString& name)
{
    QStringList found;
    const QByteArray nameBytes = plat::encodePath(name);
    for (const DirEntry& entry : entriesOf(folder.isEmpty() ? QStringLiteral("/") : folder)) {
        if (!entry.isFolder() && isPlaceholderOf(entry.name, nameBytes))
            found << folder + u'/' + plat::decodePath(entry.name);
    }
    return found;
}

} // namespace

QString FindPlaceholderFile(const QString& localFile)
{
    const qsizetype slash = localFile.lastIndexOf(u'/');
    if (slash < 0)
        return QString();
    // Placeholders with different sizes or times can exist for one file; the first one listed is
    // taken.
    const QStringList found = placeholdersOf(localFile.left(slash), localFile.mid(slash + 1));
    return found.isEmpty() ? QString() : found.front();
}

QString FindPlaceholderInFolder(const QString& cacheFolder, const QString& remoteName)
{
    const QStringList found = placeholdersOf(withoutTrailingSlash(cacheFolder), remoteName);
    return found.isEmpty() ? QString() : found.front();
}

qint64 GetSizeFromPlaceholderName(const QString& placeholderPath)
{
    // The size comes from the name alone, but only while the file exists. A result of 0 can thus
    // mean an empty remote file, a missing placeholder or a name without two ";".
    if (!PathExists(placeholderPath))
        return 0;
    const qsizetype last = placeholderPath.lastIndexOf(u';');
    // Searching from the end leaves a ";" inside the file's own name alone. The test for last > 0
    // is needed because lastIndexOf takes a start of -1 as the last character and would find the
    // same ";" again.
    const qsizetype before = last > 0 ? placeholderPath.lastIndexOf(u';', last - 1) : -1;
    if (before < 0)
        return 0;
    return placeholderPath.mid(before + 1, last - before - 1).toLongLong();
}

void ParsePlaceholderName(const QString& placeholderName, QString* sizeText, QString* timeText)
{
    const qsizetype last = placeholderName.lastIndexOf(u';');
    const qsizetype before = last > 0 ? placeholderName.lastIndexOf(u';', last - 1) : -1;
    if (sizeText)
        *sizeText = before < 0 ? QString() : InsertThousandsSeparators(placeholderName.mid(before + 1, last - before - 1));
    if (timeText) {
        // Month, day, year, hour and minute: "010220241530" reads "01/02/2024 15:30". Only the
        // number of characters is checked here, not that they are digits.
        const QString t = placeholderName.right(12);
        *timeText = t.size() == 12 ? t.left(2) + u'/' + t.mid(2, 2) + u'/' + t.mid(4, 4) + u' ' + t.mid(8, 2) + u':' + t.mid(10, 2)
                                   : QString();
    }
}

// Takes an entry apart without knowing the file's name beforehand, which isPlaceholderOf needs.
// The three outputs are written only on success and must not be null.
bool ParsePlaceholderEntry(const QString& entryName, QString* name, qint64* size, QString* time12)
{
    if (!entryName.startsWith(kPlaceholderPrefix))
        return false;
    const qsizetype last = entryName.lastIndexOf(u';');
    const qsizetype before = last > 0 ? entryName.lastIndexOf(u';', last - 1) : -1;
    // Refuses an empty file name, a time not twelve characters long and an empty size. The last
    // has to be caught here, since digits() is true for an empty text.
    if (before <= kPlaceholderPrefix.size() || entryName.size() - last - 1 != 12 || last - before - 1 < 1)
        return false;
    const auto digits = [](QStringView text) {
        return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    };
    const QStringView whole(entryName);
    const QStringView sizeText = whole.mid(before + 1, last - before - 1);
    const QStringView time = whole.mid(last + 1);
    if (!digits(sizeText) || !digits(time))
        return false;
    // Digits alone don't ensure a usable number: a size above 9223372036854775807 doesn't fit and
    // is refused.
    bool ok = false;
    const qint64 value = sizeText.toLongLong(&ok);
    if (!ok)
        return false;
    *name = entryName.mid(kPlaceholderPrefix.size(), before - kPlaceholderPrefix.size());
    *size = value;
    *time12 = time.toString();
    return true;
}

qint64 PlaceholderFileTime(const QString& time12)
{
    if (time12.size() != 12)
        return 0;
    const QStringView t(time12);
    // The month comes first: "010220241530" is 2 January 2024, 15:30, taken as local time.
    const QDate date(t.mid(4, 4).toInt(), t.left(2).toInt(), t.mid(2, 2).toInt());
    const QTime time(t.mid(8, 2).toInt(), t.mid(10, 2).toInt());
    if (!date.isValid() || !time.isValid()) // QDateTime would read a bad time as midnight
        return 0;
    const QDateTime local(date, time);
    return local.isValid() ? plat::dateTimeToFileTime(local) : 0;
}

int CountPlaceholders(const QString& cacheFolder)
{
    const QByteArray prefix = plat::encodePath(kPlaceholderPrefix);
    int count = 0;
    for (const DirEntry& entry : entriesOf(withoutTrailingSlash(cacheFolder))) {
        // A looser test than isPlaceholderOf: the form of the size and time isn't checked.
        if (!entry.isFolder() && entry.name.startsWith(prefix) && entry.name.contains(';'))
            ++count;
    }
    return count;
}

int DeletePlaceholders(const QString& localFile)
{
    const qsizetype slash = localFile.lastIndexOf(u'/');
    // A bare name is looked for in the current folder, while FindPlaceholderFile returns nothing
    // for one.
    const QString folder = slash < 0 ? QStringLiteral(".") : localFile.left(slash);
    int count = 0;
    // The list is complete before the first file goes, so deleting can't disturb the reading of
    // the folder.
    for (const QString& placeholder : placeholdersOf(folder, localFile.mid(slash + 1))) {
        if (DeleteFileForce(placeholder))
            ++count;
    }
    return count;
}

// Reads the folder once for questions about many files, where FindPlaceholderInFolder reads it
// again for each. A name with several placeholders keeps all their paths; entries that
// ParsePlaceholderEntry refuses are left out.
QHash<QString, QStringList> PlaceholdersByName(const QString& cacheFolder)
{
    QHash<QString, QStringList> found;
    const QString folder = withoutTrailingSlash(cacheFolder);
    for (const DirEntry& entry : entriesOf(folder.isEmpty() ? QStringLiteral("/") : folder)) {
        const QString entryName = plat::decodePath(entry.name);
        QString name, time12;
        qint64 size = 0;
        if (!entry.isFolder() && ParsePlaceholderEntry(entryName, &name, &size, &time12))
            found[name] << folder + u'/' + entryName;
    }
    return found;
}

bool CreateUpdatedFile(const QString& cacheFolder)
{
    return CreateEmptyFile(withoutTrailingSlash(cacheFolder) + u'/' + kUpdatedMarker);
}

bool IsFolderUpdated(const QString& cacheFolder)
{
    // Only the marker's presence counts; nothing is read from it.
    return PathExists(withoutTrailingSlash(cacheFolder) + u'/' + kUpdatedMarker);
}

QString MakeCacheFolder(const QString& cacheFolder, const QString& remoteFolder, bool withDummies, bool* created)
{
    if (created)
        *created = false;
    const QString folder = FtpPathToLocalPath(cacheFolder, remoteFolder);
    if (folder.isEmpty())
        return QString();
    // Most folders are new (a first listing): one call makes one, and a new folder holds no file.
    int error = 0;
    const plat::HeldFolder parent = plat::HeldFolder::openRoot(plat::parentPath(folder), error);
    // Any failure, such as a missing parent or a name already taken, goes on to the slower steps
    // below. Only success here sets created to true.
    if (error == 0 && parent.makeFolder(plat::encodePath(plat::fileName(folder))) == 0) {
        if (created)
            *created = true;
        if (withDummies) {
            CreateEmptyFile(folder + u'/' + kDummyFile1);
            CreateEmptyFile(folder + u'/' + kDummyFile2);
        }
        return folder;
    }
    if (GetPathType(folder) == 1 || (PathExists(folder) && !IsDirectory(folder)))
        DeleteFileForce(folder); // a remote file became a folder
    if (!IsDirectory(folder))
        plat::makeFolderPath(folder);
    if (withDummies) {
        bool holdsFile = false;
        for (const DirEntry& entry : entriesOf(folder)) {
            const QString name = plat::decodePath(entry.name);
            // Subfolders, the marker and names beginning with "$diffundo" don't count as files, so
            // a folder holding nothing else still gets the two dummies.
            if (!entry.isFolder() && name != kUpdatedMarker && !name.startsWith(QStringLiteral("$diffundo"))) {
                holdsFile = true;
                break;
            }
        }
        if (!holdsFile) {
            CreateEmptyFile(folder + u'/' + kDummyFile1);
            CreateEmptyFile(folder + u'/' + kDummyFile2);
        }
    }
    return folder;
}

// True means that size came from a placeholder. A file with content reports its own length and
// still returns false, so the caller must read size in both cases. Only a file of length 0 is
// looked up: with a placeholder saying 5200, it gives true and 5200.
bool GetCachedFileSize(const QString& localPath, qint64* size)
{
    *size = 0;
    if (localPath.isEmpty() || GetPathType(localPath) != 1)
        return false;
    const qint64 length = GetFileSize64(localPath);
    if (length != 0) {
        *size = qMax<qint64>(length, 0);
        return false;
    }
    const QString placeholder = FindPlaceholderFile(localPath);
    if (placeholder.isEmpty())
        return false;
    *size = GetSizeFromPlaceholderName(placeholder);
    return true;
}

// Asks the placeholder alone and ignores the length of a cached file, so 0 can mean unknown as
// well as empty.
qint64 GetRemoteSizeFromCache(const QString& remotePath, const QString& cacheFolder)
{
    const QString local = FtpPath2CachePath(remotePath, cacheFolder);
    if (local.isEmpty())
        return 0;
    const QString placeholder = FindPlaceholderFile(local);
    return placeholder.isEmpty() ? 0 : GetSizeFromPlaceholderName(placeholder);
}

bool IsExtensionInList(const QString& fileName, const QString& extensionList)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot < 0)
        return false;
    // Every file of a folder transfer asks about the same list: its entries are taken apart once
    // (per thread), not searched through again for each file.
    struct Parsed {
        QString list;
        QSet<QString> entries;
    };
    const QString extension = fileName.mid(dot + 1).toLower();
    // Such an extension can span neighbouring entries: "a.c;cc" looks for ";c;cc;", which
    // kTextFileExtensions contains. The set below holds single entries and would miss it.
    if (extension.contains(u';'))
        return extensionList.contains(u';' + extension + u';');
    thread_local Parsed parsed;
    // One list is remembered per thread, so calls that alternate between two lists take them apart
    // again each time.
    if (parsed.list.isNull() || parsed.list != extensionList) {
        parsed.list = extensionList;
        parsed.entries.clear();
        // An entry counts with a ";" on either side: not the text before the first or after
        // the last.
        const QList<QStringView> pieces = QStringView(extensionList).split(u';');
        // ";txt;c;" splits into "", "txt", "c" and "", and the loop keeps the middle two. They are
        // stored as copies because the views point into the caller's list, while the set outlives
        // the call.
        for (qsizetype i = 1; i + 1 < pieces.size(); ++i)
            parsed.entries.insert(pieces[i].toString());
    }
    return parsed.entries.contains(extension);
}

int GetFtpTransferType(const QString& fileName, const QString& extensionList, int transferMode)
{
    // Modes 1 and 2 overrule the list; any other value lets it decide. A name without a dot then
    // gets 2.
    if (transferMode == 1 || transferMode == 2)
        return transferMode;
    return IsExtensionInList(fileName, extensionList) ? 1 : 2;
}

unsigned ModeForReplacing(const QString& target, int newMode)
{
    struct stat st;
    // stat follows a link, so the bits of the file it leads to count. If stat fails, the null
    // pointer has the target treated as new.
    return ModeForReplacing(::stat(plat::encodePath(target).constData(), &st) == 0 ? &st : nullptr, newMode);
}

unsigned ModeForReplacing(const struct stat* target, int newMode)
{
    // A regular file being replaced keeps its bits, including set-user-ID, set-group-ID and
    // sticky, whatever newMode says.
    if (target && S_ISREG(target->st_mode))
        return unsigned(target->st_mode & 07777);
    // A negative newMode stands for no wish of the caller's, and 0 is a real mode.
    return newMode >= 0 ? unsigned(newMode) : plat::newFileMode();
}
