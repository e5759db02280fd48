/*
 * Wraps the encoding probe and the file opener for callers that need a plain number or the probe's
 * findings. The short OpenTextFileEx goes through the long one, which in read mode probes the file
 * first and then opens it with what was found.
 */
#include "Common/text/TextFileProbes.h"

#include "Common/files/FileHelpers.h"

namespace {

// The first of "r", "w" and "a" in the mode decides, as OpenTextFile reads it.
bool isReadMode(const QString& mode)
{
    for (const QChar c : mode) {
        if (c == u'r')
            return true;
        if (c == u'w' || c == u'a')
            return false;
    }
    // A mode with none of the three letters counts as not reading, so no probe is made for it.
    return false;
}

} // namespace

int ProbeTextFile(const QString& path)
{
    TextEncoding encoding = TE_UNDETERMINED;
    bool hasBom = false;
    return DetectTextEncoding(path, encoding, hasBom);
}

int IsBinaryFileEx(const QString& path)
{
    if (path.isEmpty())
        return -4;
    if (GetPathType(path) != 1)
        return -2;
    TextEncoding encoding = TE_UNDETERMINED;
    // GetTextEncoding runs first and fills encoding before the second test looks at it.
    return GetTextEncoding(path, encoding) != TP_ESTABLISHED && encoding == TE_BINARY ? 1 : 0;
}

TextFilePtr OpenTextFileEx(const QString& path, const QString& mode, TextEncoding& encoding, bool& hasBom)
{
    if (isReadMode(mode) && !path.isEmpty()) {
        TextEncoding found = TE_UNDETERMINED;
        bool foundBom = false;
        DetectTextEncoding(path, found, foundBom);
        // In read mode the caller's earlier values are replaced before the open.
        encoding = found;
        hasBom = foundBom;
    }
    return OpenTextFile(path, mode, encoding, hasBom);
}

TextFilePtr OpenTextFileEx(const QString& path, const QString& mode, TextEncoding& encoding)
{
    bool hasBom = false;
    return OpenTextFileEx(path, mode, encoding, hasBom);
}
