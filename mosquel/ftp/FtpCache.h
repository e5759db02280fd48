#pragma once
// The local cache of a remote tree: where it lies, how remote and local paths map onto each
// other, the placeholder files that stand for remote files not downloaded, the "updated"
// marker of a folder whose listing is complete, and the choice of the transfer type.
//
// Paths are the suite's native ones ("/" on both sides). A remote folder /a/b of a connection
// is the local folder <cache folder>/a/b; remote names keep their letter case, and two names
// that differ only in case are two entries (the file system and most servers tell them apart).
//
// Every name beginning "$mosquel" belongs to the cache and never stands for a remote entry:
//   $mosquel<name>;<size>;<MMDDYYYYHHMM>   placeholder of a remote file not downloaded
//   $mosquelmosquelupdated                 the folder's listing is in the cache completely
//   $mosqueldummy01, $mosqueldummy02       keep a new sub-folder without files from being empty
#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>

struct stat;

inline const QString kPlaceholderPrefix = QStringLiteral("$mosquel");
inline const QString kUpdatedMarker = QStringLiteral("$mosquelmosquelupdated");
inline const QString kDummyFile1 = QStringLiteral("$mosqueldummy01");
inline const QString kDummyFile2 = QStringLiteral("$mosqueldummy02");

/// The text-file extensions of the compare view, ";" before each and after the last.
extern const QString kTextFileExtensions;

/// Local AppData + "/Mosquel" (the program's per-user data: SitesData.bin).
QString GetProgramDataFolder();
/// Local AppData + "/Mosquel/Session".
QString GetSessionCacheRoot();
/// The name of one connection's cache folder: server + ";" + login, as a single path element
/// whatever the two hold: "%", "/", "\" and control characters are written as %XX, and the
/// result can be neither "." nor "..". So a login cannot move the cache out of the session root.
QString CacheFolderName(const QString& server, const QString& login);

/// cacheFolder + remotePath, one trailing "/" removed; empty when remotePath is not a safe
/// remote path (an element "..", NUL, CR or LF), so that no remote path reaches outside.
QString FtpPath2CachePath(const QString& remotePath, const QString& cacheFolder);
/// The remote path with a leading "/" ensured and one trailing "/" removed, appended to root
/// unchanged; empty for an unsafe remote path.
QString FtpPathToLocalPath(const QString& root, const QString& remotePath);
/// root without one trailing "/", then the remote path with a leading "/" ensured (a trailing
/// "/" of the path stays); empty for an unsafe remote path.
QString FtpPathToLocalPathEx(const QString& remotePath, const QString& root);
/// The remote path of a local path below cacheFolder: empty when the local path is shorter;
/// a folder gets a trailing "/" (the cache folder itself is "/"), a file loses one.
QString GetFtpPathFromLocalPath(const QString& localPath, const QString& cacheFolder, bool isFolder);
/// -1 for an empty text, 0 for an empty prefix, else 1 when text begins with prefix (case
/// ignored), 0 otherwise.
int StartsWithNoCase(const QString& text, const QString& prefix);

/// The folder part (with its "/") + "$mosquel" + name + ";" of a local file path.
QString GetPlaceholderPrefix(const QString& localFile);
/// The placeholder name of a remote file: "$mosquel" + name + ";" + size + ";" + time12.
QString CachePlaceholderName(const QString& name, const QString& sizeText, const QString& time12);
/// The first entry of the pattern's folder whose name begins with the pattern's name part (a
/// "*" at its end, if any, is the only wildcard), as folder + "/" + name; empty when none or
/// when the pattern has no "/".
QString FindFirstMatchingFile(const QString& pattern);
QString FindPlaceholderFile(const QString& localFile);
QString FindPlaceholderInFolder(const QString& cacheFolder, const QString& remoteName);
/// 0 when the placeholder does not exist; else the decimal number between its name's last two ";".
qint64 GetSizeFromPlaceholderName(const QString& placeholderPath);
/// The size with thousands separators and the time as "MM/DD/YYYY HH:MM" of a placeholder name.
void ParsePlaceholderName(const QString& placeholderName, QString* sizeText, QString* timeText);
/// Takes a folder entry's name apart as a placeholder, "$mosquel" + name + ";" + size + ";" +
/// MMDDYYYYHHMM, from its right end: the size between the last two ";" (decimal digits that
/// fit 64 bits) and the twelve digits after the last. False for anything else (a marker, a
/// dummy, a malformed name); then the outputs are unchanged.
bool ParsePlaceholderEntry(const QString& entryName, QString* name, qint64* size, QString* time12);
/// The file time of a placeholder's twelve digits MMDDYYYYHHMM read as local time; 0 when they
/// are no valid date and time.
qint64 PlaceholderFileTime(const QString& time12);
/// Files of the folder whose names begin "$mosquel" and hold a ";".
int CountPlaceholders(const QString& cacheFolder);
/// Deletes the placeholders of localFile ("$mosquel<name>;*" beside it). The count deleted.
int DeletePlaceholders(const QString& localFile);
/// The placeholders of the folder, read once, by the remote name each stands for (full paths):
/// for work on many files of one folder, which would otherwise read the folder once a file.
QHash<QString, QStringList> PlaceholdersByName(const QString& cacheFolder);

bool CreateUpdatedFile(const QString& cacheFolder);
bool IsFolderUpdated(const QString& cacheFolder);

/// Makes the local folder of remoteFolder below cacheFolder (with missing parents; a file in
/// the way is removed) and, with withDummies, puts the two dummy files in it when it holds no
/// file. The folder's path; empty for an unsafe remote path. created (when given) tells whether
/// the folder was made by this call, and so holds nothing but the dummies asked for.
QString MakeCacheFolder(const QString& cacheFolder, const QString& remoteFolder, bool withDummies, bool* created = nullptr);

/// The size of a cached file: true with the remote size when the file is empty and a
/// placeholder stands beside it; otherwise false with the file's own length (0 when missing
/// or a folder).
bool GetCachedFileSize(const QString& localPath, qint64* size);
/// The remote size a placeholder records for remotePath; 0 without one.
qint64 GetRemoteSizeFromCache(const QString& remotePath, const QString& cacheFolder);

/// The mode a file written under another name is to have when it takes target's place: the
/// permission bits of target when it is a regular file now, else newMode (-1: the mode of a new
/// file, 0666 less the umask).
unsigned ModeForReplacing(const QString& target, int newMode = -1);
/// The same for the target's status as looked at (null: nothing there).
unsigned ModeForReplacing(const struct stat* target, int newMode = -1);

bool IsExtensionInList(const QString& fileName, const QString& extensionList);
/// 1 text (TYPE A) or 2 binary (TYPE I): mode 1 and 2 as they are; otherwise by extension.
int GetFtpTransferType(const QString& fileName, const QString& extensionList, int transferMode);
