#pragma once
// A whole file in memory for reading or writing: the caller fills a MappedFile record, opens
// it, works through the view and closes it, choosing the file's final size.
//
// A read-only view is a private copy of the file, so a file that another program cuts short
// meanwhile cannot bring this one down; a read-write view is a shared mapping of the file
// itself, so what is written through it is the file's content.
#include "Common/files/CoreFileTools.h"   // CREATE_NEW ... TRUNCATE_EXISTING

#include <QtCore/QString>

#include <cstdint>

struct MappedFile {
    /// The file, set by the caller.
    QString path;
    /// 0 read-only, non-zero read and write.
    std::uint32_t writeAccess = 0;
    /// How the file is opened: CREATE_NEW, CREATE_ALWAYS, OPEN_EXISTING, OPEN_ALWAYS or
    /// TRUNCATE_EXISTING.
    int creationDisposition = OPEN_EXISTING;
    /// Bytes to map; 0: the file's size, measured at opening. A writable file shorter than a
    /// non-zero size grows to it, and the disk space of a writable view is reserved at opening.
    std::uint32_t size = 0;
    /// Set by MappedFile_Open, cleared by MappedFile_Close or a failed open.
    int fileHandle = -1;
    /// Bytes mapped at view (0: nothing mapped).
    std::uint64_t mappingSize = 0;
    /// The first byte of the file's content, null when nothing is mapped.
    unsigned char* view = nullptr;
};

/// Opens the record's file and, for a non-zero size, maps it whole. An empty file (size 0
/// after measuring) opens without a view. False, with everything released and the handles
/// cleared, when the file cannot be opened, its size cannot be read or is 4 GiB or more, a
/// read-only file is shorter than the size asked for, the disk has no room for a writable
/// view, or the mapping fails.
bool MappedFile_Open(MappedFile& file);
/// Releases the view; with newSize other than -1 cuts or extends the file to newSize bytes;
/// with flush writes everything to disk; closes the file. Always true.
bool MappedFile_Close(MappedFile& file, std::int64_t newSize, bool flush);
