#pragma once
// The two compared paths of the text compare program and the temporary copies the compare
// engine reads instead of the user's files, with the path functions used around them.
//
// The copies ("_LT..." and "_RT...") are made in the private temporary folder, created
// exclusively with mode 0600 and filled through the descriptor that created them; they are
// deleted with the CTempFilePair that owns them.
#include <QtCore/QString>

/// The left and right path of a compare; an empty path means that side has no file.
class CPathPair {
public:
    CPathPair() = default;
    /// Stores both paths as given, without normalising.
    CPathPair(const QString& left, const QString& right);

    /// Stores the path normalised (NormalizePath); an empty path clears the side.
    void SetLeft(const QString& path);
    void SetRight(const QString& path);
    /// The path; with plain false a "/" is added unless it already ends in one (an empty path
    /// stays empty).
    QString GetLeft(bool plain = true) const;
    QString GetRight(bool plain = true) const;

protected:
    QString m_left;
    QString m_right;
};

/// The temporary copies of a compared pair: the left and right copy and the folder holding
/// them. The names are made once; later calls of CreateCopies leave a side with a name alone,
/// and the document rewrites those same files at each rescan.
class CTempFilePair : public CPathPair {
public:
    CTempFilePair() = default;
    /// Deletes the copies that exist.
    ~CTempFilePair();
    CTempFilePair(const CTempFilePair&) = delete;
    CTempFilePair& operator=(const CTempFilePair&) = delete;

    /// Makes the copy of each side that has no name yet: a new file in the private temporary
    /// folder holding the source file's bytes (an empty file for a side without a file). False
    /// when the folder, a name or a copy cannot be had; names made before the failure stay and
    /// are deleted with the pair.
    bool CreateCopies(const CPathPair& source);
    /// True when at least one named copy exists.
    bool AnyCopyExists() const;
    /// Deletes each named copy and forgets its name (also when the deletion fails).
    void DeleteCopies();
    /// The folder of the copies, with a trailing "/"; "" before CreateCopies.
    QString GetFolder() const { return m_folder; }

private:
    QString m_folder;
};

/// Absolute path, "%NAME%" expanded, without a trailing "/" (but "/" stays "/"); an empty
/// path stays empty.
void NormalizePath(QString& path);
/// True when the character at index is "/".
bool IsPathSeparator(const QString& text, qsizetype index);
/// True when path is not empty and ends with "/".
bool EndsWithSlash(const QString& path);

/// Kinds of a path for GetPathKind and MatchPathKinds.
enum PathKind { PATH_MISSING = 0, PATH_FILE = 1, PATH_FOLDER = 2 };
/// 0 missing or empty, 1 file, 2 folder ("%NAME%" expanded first).
int GetPathKind(const QString& path);
/// 0 when both are empty. Equal kinds give that kind; when exactly one is a file, the other
/// is emptied and the result is 1; otherwise (a folder and a missing path) 0.
int MatchPathKinds(QString& left, QString& right);
/// folder and name with exactly one "/" between them; an empty part gives the other.
QString PathJoin(const QString& folder, const QString& name);

/// The private temporary folder with a trailing "/", found once per process. "" (and the
/// system error number through errorCode) when none can be had; the next call tries again.
QString GetCachedTempPath(int* errorCode = nullptr);
/// A new empty file prefix + unique part + ".tmp" in folder, created exclusively (mode 0600).
/// Its full name, or "" with the system error number through errorCode.
QString MakeTempFileInFolder(const QString& folder, const QString& prefix, int* errorCode = nullptr);

/// The target of a desktop entry file (the path of a Link entry's file URL or the entry's URL,
/// or an Application entry's program); "" when it is no desktop file.
QString GetShortcutTarget(const QString& path);
/// One trailing "/" removed, then the text before the last "/" ("/" for a name in the root);
/// "" when there is none.
QString GetParentFolder(const QString& path);
/// One trailing "/" removed; the text from the last "/" on when that "/" is not the root,
/// otherwise the whole (trimmed) path.
QString GetLastPathComponent(const QString& path);
/// True for an absolute path.
bool IsRootedPath(const QString& path);
/// True when the path exists (a symbolic link counts as itself); name is its last component
/// as stored ("/" for the root).
bool FindExactName(const QString& path, QString& name);
/// True when path exists; otherwise creates the missing folders one level at a time (a
/// relative path below the current folder) and is true when every level could be made.
bool CreateMissingFolders(const QString& path);
/// path when it names a folder, or when it names nothing and CreateMissingFolders makes it;
/// "" otherwise (also for a file).
QString EnsureFolderExists(const QString& path);
