#pragma once
// PartFile: the one kind of temporary file that a write leaves beside its target while it runs
// (a copy under way, a file saved or rewritten through a new file renamed over it). Every writer
// of the suite that puts a temporary file into a user's folder goes through it, so that what a
// killed writer leaves behind can be told apart and removed.
//
// Names: ".zandrel-<16 hex digits>.part" for a file, and ".zandrel-<the same digits>.link" for a
// symbolic link made while its ".part" file is held (a link cannot be locked itself). Both are
// hidden, of a fixed length whatever the target's name, and created exclusively (mode 0600).
//
// Holding: a part file is locked (an exclusive flock on its own descriptor) from its creation
// until it has taken its target's name or is removed; the descriptor stays open all that time.
// A file of the pattern that no process holds was left by a writer that died: whenever a writer
// creates a part file in a folder, the stale ones there (this user's own regular files and
// links) are removed first. A folder is looked through at most once a minute per process, so
// that a copy of many files into one folder does not read the folder again for each. What a
// file system does not let us lock is never taken for stale.
#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace plat {

/// True for the name of a part file or of its link (also the shorter hex of earlier versions).
bool isPartFileName(const QByteArray& name);
bool isPartFileName(const QString& name);

class PartFile {
public:
    PartFile() = default;
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;
    /// Removes the file (and its link) unless released.
    ~PartFile();

    /// Creates a new part file in folder ("" is the current folder), after removing the stale
    /// ones there. 0, or the errno of the failure (errorText() says it in words).
    int create(const QString& folder);
    /// The same in the folder open on folderFd, which the caller keeps open while this lives.
    int createAt(int folderFd);

    bool isValid() const { return m_fd >= 0; }
    /// Open for reading and writing until the part file is released or removed; do not close.
    int fd() const { return m_fd; }
    /// The file's name in its folder.
    const QByteArray& name() const { return m_name; }
    /// The full path (create only; createAt gives the name alone).
    QString path() const;
    QString errorText() const { return m_error; }

    /// Writes all of bytes at the current position: 0 or the errno of the failure.
    int write(const QByteArray& bytes);
    /// Makes the symbolic link ".zandrel-<hex>.link" holding linkText beside the part file, which
    /// stands guard for it: 0 or the errno. linkName() names it.
    int makeLink(const QByteArray& linkText);
    const QByteArray& linkName() const { return m_linkName; }

    /// The file (or its link) has taken its final name: the lock is dropped, the descriptor
    /// closed, and nothing is removed (a part file still under its own name is removed).
    void release();
    /// Removes the file and its link, then drops the lock.
    void remove();

private:
    int open(int folderFd);
    void unlinkOwn();
    void unhold();
    /// Lets go of the descriptor (closed or handed on already) and of the folder it owns.
    void forget();

    int m_folderFd = -1;
    bool m_ownsFolder = false;
    QString m_folder;
    int m_fd = -1;
    QByteArray m_name;
    QByteArray m_linkName;
    bool m_linkTaken = false;
    QString m_error;
};

/// Removes from the folder every part file (and part link) of this user that no running
/// process holds. Returns how many were removed.
int removeStalePartFiles(const QString& folder);
int removeStalePartFilesAt(int folderFd);

/// For tests: the next part file created in any folder looks through its folder again (the
/// memory of folders looked through lately is dropped).
void forgetPartFileFoldersForTests();

} // namespace plat
