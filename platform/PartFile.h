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
// Marking: a part file is marked as the suite's when it is created, by the extended attribute
// "user.zandrel.part" (holding its name's digits) or, on a file system without user attributes,
// by a record in the user's state folder ($XDG_STATE_HOME/Varrick/PartFiles, one file per part
// file named by its device and inode, holding the digits). The mark goes once the file has taken
// its target's name. A link is the suite's while its ".part" file of the same digits is.
//
// Holding: a part file is locked (an exclusive flock on its own descriptor) from its creation
// until it has taken its target's name or is removed; the descriptor stays open all that time.
// A marked file of the pattern that no process holds was left by a writer that died: whenever a
// writer creates a part file in a folder, the stale ones there (this user's own, marked) are
// removed first, each time (a job that writes many files into one folder has that done once per
// folder and says so: createAt with cleaned). A file that merely has the name, unmarked, is the user's: it stays,
// and views show it. What a file system does not let us lock is never taken for stale.
#include "platform/UniqueFd.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <sys/stat.h>

namespace plat {

/// A file's device and inode: what tells it from any other while it exists.
struct FileId {
    quint64 device = 0;
    quint64 inode = 0;
    static FileId of(const struct stat& st) { return {quint64(st.st_dev), quint64(st.st_ino)}; }
    bool operator==(const FileId&) const = default;
};

/// True for the name of a part file or of its link (also the shorter hex of earlier versions).
/// The name alone proves nothing: isOwnPartFile tells the suite's from a user's look-alike.
bool isPartFileName(const QByteArray& name);
bool isPartFileName(const QString& name);

/// True when the entry name of the folder open on folderFd is a part file of the suite's (of the
/// pattern, a regular file of this user's, marked) or a link of one (of the pattern, whose part
/// file of the same digits is one), held by a live writer or not: what every view and scan hides.
bool isOwnPartFile(int folderFd, const QByteArray& name);
/// The same by path (the folder taken as given, the name not followed).
bool isOwnPartFile(const QString& path);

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
    /// cleaned: the caller removed the stale part files of this folder already in the job under
    /// way (removeStalePartFilesAt), so they are not looked for again.
    int createAt(int folderFd, bool cleaned = false);
    /// The same in the folder open on folder (taken over: the part file holds it), named
    /// folderPath in messages.
    int createIn(plat::UniqueFd folder, const QString& folderPath, bool cleaned = false);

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
    /// The same after the caller renamed the part file itself to its final name and saw the
    /// rename succeed: its own name is not looked at again (whatever has it now is another
    /// writer's). A link, when made and not renamed, is removed as by remove().
    void releaseRenamed();
    /// Removes the file and its link, then drops the lock.
    void remove();
    /// For tests: lets go as a writer killed now does (the descriptor closed, so the lock gone,
    /// the file, its link and its mark left as they are).
    void abandonForTests();

private:
    int open(int folderFd, bool cleaned);
    void unmark();
    void unlinkLink();
    void unlinkOwn();
    void unhold();
    /// Lets go of the descriptor (closed or handed on already) and of the folder it owns.
    void forget();

    int m_folderFd = -1;
    bool m_ownsFolder = false;
    QString m_folder;
    int m_fd = -1;
    FileId m_id;   // of the file open on m_fd, taken when it was made
    QByteArray m_name;
    QByteArray m_linkName;
    bool m_linkTaken = false;
    bool m_recorded = false;   // marked by a record, not an attribute
    QString m_error;
};

/// Removes from the folder every part file of the suite's (and its link) that no running
/// process holds. Returns how many were removed.
int removeStalePartFiles(const QString& folder);
int removeStalePartFilesAt(int folderFd);

/// For tests: marks from now on by a record in the state folder (true) as where the file system
/// has no user attributes, or by the attribute where it has them (false, the start).
void markPartFilesByRecordForTests(bool byRecord);
/// Kept for the tests that called it while part files looked through a folder at most once a
/// minute: every part file looks through its folder now, so there is nothing to forget.
inline void forgetPartFileFoldersForTests() {}

} // namespace plat
