#pragma once
// The file a save replaces, reached through its folder held open (platform/HeldFolder.h) from the
// look at it to the rename that puts the new file in its place: whatever is done to the path
// meanwhile, the look, the new file and the rename concern one folder, nothing is written through
// a link, and the new file is a part file of the suite's (platform/PartFile.h: marked, held while
// written, removed when the save fails).
//
//     SaveTarget target;
//     int err = target.Open(path);               // a link at path is followed here, once
//     struct stat now;  bool exists;  err = target.Look(now, exists);
//     ... compare now with what the save expects, ask ...
//     plat::PartFile part;  err = target.CreatePart(part);
//     ... write to part.fd(), fchmod, fsync ...
//     err = target.PutInPlace(part, isExpected);  // looked at again, then renamed over it
//
// Every int result is 0 or an errno.
#include "platform/FileInfo.h"
#include "platform/HeldFolder.h"
#include "platform/PartFile.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cerrno>
#include <functional>
#include <sys/stat.h>

/// PutInPlace found another file at the target than the one expected: nothing was replaced.
inline constexpr int kSaveTargetChanged = ESTALE;

/// Told what stands at a save's target just before the rename (null: nothing): true lets the
/// save replace it.
using SaveTargetCheck = std::function<bool(const struct stat* now)>;

class SaveTarget {
public:
    /// Holds the folder of the file a save of path replaces. A symbolic link at path is followed
    /// here, once, with followLink (a save replaces the file a link leads to; a link that leads
    /// nowhere is itself replaced), and a link on the way to the folder always, as the user gave
    /// it; after that no link is followed. ENOENT when the folder is missing.
    int Open(const QString& path, bool followLink = true);

    /// The file the save replaces: path, or the file a link at path led to.
    const QString& Path() const { return m_path; }
    const plat::HeldFolder& Folder() const { return m_folder; }
    /// The target's name in its folder, in the file system's bytes.
    const QByteArray& Name() const { return m_name; }

    /// The status of what stands at the target's name in the held folder (a link there is its own
    /// entry, never followed); exists false when nothing does. 0, or the errno of the look.
    int Look(struct stat& status, bool& exists) const;

    /// A new part file in the held folder (after the stale ones of the suite's there are gone).
    int CreatePart(plat::PartFile& part) const;

    /// Gives part (written, its mode set and synced) the target's name, after looking at the
    /// target once more: check (when given) is told what stands there now (null: nothing), and
    /// false keeps the target as it is (kSaveTargetChanged). Where the look found nothing, the
    /// part file takes the name only while it is still free (kSaveTargetChanged otherwise); a
    /// link put at the name after the look is replaced, never written through. ENOENT when the
    /// part file no longer has its name, or the name was not taken by it. Then the part file is
    /// let go and the folder synced.
    int PutInPlace(plat::PartFile& part, const SaveTargetCheck& check) const;

private:
    /// True when the entry name of the held folder is file itself.
    bool IsEntryOf(const QByteArray& name, const struct stat& file) const;

    plat::HeldFolder m_folder;
    QString m_path;
    QByteArray m_name;
};
