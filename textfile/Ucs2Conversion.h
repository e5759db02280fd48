#pragma once
// The line compare reads its inputs as bytes and cannot read UCS-2: before a compare, a
// UCS-2 little-endian input is rewritten as UTF-8 (no mark) into a "_WM" file of the private
// temporary folder, which the caller compares instead and deletes after the run.
#include <QtCore/QString>

/// A UCS-2 little-endian file at path is converted into a new "_WM" temporary file (mode
/// 0600, made exclusively) and path then names it; with deleteInput the input file is
/// removed. Any other file leaves path as it is (true for 8-bit text, and for a path that
/// names no regular file); the first bytes of a file settle that without reading it whole.
/// False, with path unchanged and no "_WM" file left, when the file is UTF-8 or UCS-2
/// big-endian, when no temporary file can be made for a conversion, and when memory runs out
/// (errno is then ENOMEM).
bool ConvertToUtf8TempFile(QString& path, bool deleteInput);

/// Writes the UTF-8 form of a UCS-2 little-endian source into destination (replacing it;
/// with withMark the mark EF BB BF first) and increments convertedCount. True without
/// writing anything when the source cannot be read or is 8-bit text; false for a source in
/// UTF-8 or UCS-2 big-endian, when the destination cannot be written, and when memory runs
/// out (errno ENOMEM).
bool ConvertUcs2FileToUtf8(const QString& source, const QString& destination, int& convertedCount, bool withMark);
