#pragma once
// The record of one compared file on disk: last-write time, size and attributes, so that the
// compare document can tell later whether a file changed behind its back.
#include <QtCore/QString>

#include <cstdint>

class CompareFileInfo {
public:
    CompareFileInfo();

    /// size -1, both times 0, text empty, flags 0; the other fields keep their values.
    void Clear();
    /// Takes the current state of a path. A path that does not exist leaves size -1,
    /// modifiedTime 0 and attributes 0; that is not an error.
    void Update(const QString& path);
    /// The record's time of a file time (100-ns ticks since 1601): seconds since 1970, or 0
    /// for a time before 1900. Defined for every 64-bit value.
    static std::int64_t TimeFromFileTime(std::int64_t fileTime);

    std::int64_t spareTime = 0;
    /// Last-write time in seconds since 1970-01-01 UTC; 0 for a time before 1900.
    std::int64_t modifiedTime = 0;
    /// Bytes; -1 when unknown or for a folder.
    std::int64_t size = -1;
    QString text;
    int flags = 0;
    unsigned char mark = 0;
    /// Attribute bits as the platform reports them (0x10 folder).
    std::uint32_t attributes = 0;
    int spareInt = 0;
    int codePage = 0;
    /// 0 none, 1 UCS-2 little-endian, 2 UCS-2 big-endian, 3 UTF-8 with a byte-order mark.
    int unicodeKind = 0;
};
