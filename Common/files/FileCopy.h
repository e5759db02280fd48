#pragma once
// The one copy of a single entry that every copy of the library goes through: the data is
// written to a part file in the target's folder (platform/PartFile.h) in chunks and renamed
// over the target only when complete, so a target name never holds a partial file.
#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cerrno>

class ProgressSink;

/// Bytes per chunk: progress and Cancel are looked at between chunks.
inline constexpr qint64 kCopyChunkSize = 1 << 20;

struct CopyEntryOptions {
    /// Asked between chunks (ReportFileBytes); null: no progress, no cancel.
    ProgressSink* sink = nullptr;
    /// The name shown with the byte progress.
    QString displayName;
    /// Sync the copy to disk before it takes the target name.
    bool writeThrough = false;
    /// The copy is the first half of a move to another file system, whose second half removes
    /// the source: it takes the target's name only while the source is the file it read, as it
    /// was when the copy began (kSourceChangedError otherwise). The platform's cross-device copy
    /// hook is told once the content is in (platform/RenameNoReplace.h).
    bool forMove = false;
    /// The stale part files of the target's folder were removed already in the job under way
    /// (platform/PartFile.h): the copy's part file does not look for them again.
    bool staleCleaned = false;
};

/// The error of a copy whose source became shorter while it was read (another program cut it):
/// the target is left as it was rather than given a short copy with the old time.
inline constexpr int kSourceShrankError = ENODATA;
/// The error of a move's copy whose source changed while it was read (written to, or another
/// file put in its place): the target is left as it was, and the source stays, with the writes
/// that the copy lacks.
inline constexpr int kSourceChangedError = EBUSY;

/// True for the name of a copy under way (a part file or its link, platform/PartFile.h): what a
/// copy that was killed before it took its target's name leaves in the target's folder (until
/// the next write into that folder removes it).
bool IsCopyPartName(const QString& name);

/// Copies source to target, replacing a file or link there (never writing through a link at
/// the target). A regular file keeps its modification and access times and permission bits;
/// a symbolic link is re-created as a link with its times. Other kinds (folders, devices,
/// pipes, sockets) are refused with ENOTSUP, and never opened. Returns 0, ECANCELED when the
/// sink cancelled, kSourceShrankError, kSourceChangedError (forMove), or the errno of the
/// failure; nothing is left behind on
/// failure or cancel. "." and ".." in either path are taken out by the text first, so that
/// "lnk/." names the link lnk itself.
int CopyEntryReplacing(const QString& source, const QString& target, const CopyEntryOptions& options = {});
/// The same on paths in the file system's own bytes (names that are not valid UTF-8 survive).
int CopyEntryReplacing(const QByteArray& source, const QByteArray& target, const CopyEntryOptions& options = {});
/// The same for the entry source of the folder open on sourceFolderFd and the name target in
/// the folder open on targetFolderFd, so that a walk never re-resolves a path.
int CopyEntryReplacingAt(int sourceFolderFd, const QByteArray& source, int targetFolderFd, const QByteArray& target,
                         const CopyEntryOptions& options = {});

/// Renames source to target, replacing a file or link there; across file systems a copy as
/// above (synced to disk) and the removal of the source. A file written to while it was copied
/// stays, and so does the target (kSourceChangedError). Returns 0 or the errno of the failure.
int MoveEntryReplacing(const QByteArray& source, const QByteArray& target);
/// The same relative to open folders (CopyEntryReplacingAt).
int MoveEntryReplacingAt(int sourceFolderFd, const QByteArray& source, int targetFolderFd, const QByteArray& target);
