#include "editlib/buffer/TextBufferFile.h"

#include "editlib/buffer/GhostTextBuffer.h"

#include "Common/feedback/Messages.h"
#include "Common/system/SaveTarget.h"
#include "platform/FileRead.h"
#include "textfile/UniFile.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

/// The error of a failed file operation: the system's message and number of the failing call,
/// or the file layer's own message (number 0).
void takeError(const UniFile& file, QString* errorText, int* errorNumber = nullptr)
{
    const UniFile::UniError error = file.GetLastErrorInfo();
    if (errorNumber)
        *errorNumber = error.apiname.isEmpty() ? 0 : error.syserrnum;
    if (!errorText)
        return;
    if (!error.apiname.isEmpty())
        *errorText = FormatSystemError(error.syserrnum);
    else if (!error.desc.isEmpty())
        *errorText = error.desc;
}

int modeFromStats(const UniFileTextStats& stats)
{
    const int c = stats.crlfCount;
    const int l = stats.lfCount;
    const int r = stats.crCount;
    // A file without any line end gives no hint: a new line end is the platform's.
    if (c == 0 && l == 0 && r == 0)
        return CSlateTextBuffer::kPlatformCRLFMode;
    if (c < l)
        return l < r ? 2 : 1;
    return c < r ? 2 : 0;
}

} // namespace

TextFileLoad ReadTextFile(CGhostTextBuffer& buffer, const QString& path, int crlfMode, int codePage)
{
    TextFileLoad load;
    UniMemFile file;
    auto fail = [&] {
        takeError(file, &load.errorText);
        buffer.InitNew(CSlateTextBuffer::kPlatformCRLFMode);
        file.Close();
        load.result = 0;
        return load;
    };
    if (!file.OpenRead(path))
        return fail();
    if (!file.DetectEncoding())
        file.SetCodePage(codePage);

    buffer.FreeAll();
    QString line;
    QString eol;
    bool previousEnded = true;   // a file that is empty, or ends with a line end, gets one more line
    for (;;) {
        const bool more = file.ReadLineWithEol(line, eol);
        if (!more && !previousEnded)
            break;
        previousEnded = !eol.isEmpty();
        // Handed over: a line of hundreds of megabytes is not copied once more.
        buffer.AppendLoadedLine(std::move(line), eol);
        if (!more)
            break;
    }
    // Reading stops early only when memory ran out: a partial text must not pass for the file.
    if (file.GetLastErrorInfo().HasError())
        return fail();

    const UniFileTextStats stats = file.GetTextStats();
    buffer.FinishLoad(crlfMode == -1 ? modeFromStats(stats) : crlfMode);
    load.format = {file.GetEncoding(), file.GetCodePage(), file.IsMarkless()};
    load.lossy = stats.lossyCount != 0;
    const int kinds = (stats.crlfCount > 0) + (stats.lfCount > 0) + (stats.crCount > 0);
    load.result = kinds <= 1 ? 1 : 2;
    file.Close();
    return load;
}

namespace {

/// Writes the real lines of the buffer into the file open for writing and closes it.
bool writeLinesAndClose(UniStdioFile& file, const CGhostTextBuffer& buffer, int crlfMode, QString* errorText,
                        int* errorNumber)
{
    bool ok = file.WriteEncodingMark() >= 0;
    const QString modeEol = CGhostTextBuffer::GetEolTextForMode(crlfMode);
    const int lastReal = buffer.GetApparentLastRealLine();
    // Lines are written in pieces of some thousand characters, not one call per line.
    constexpr qsizetype kPiece = 1 << 16;
    QString piece;
    piece.reserve(kPiece + 256);
    for (int line = 0; line <= lastReal && ok; ++line) {
        if (buffer.IsGhostLine(line))
            continue;
        piece.append(buffer.GetLineText(line));
        // The last real line has no line end of its own: an empty one stands for a file that
        // ended with a line end, a non-empty one for a file that did not.
        if (line != lastReal)
            piece.append(crlfMode == -1 ? buffer.GetLineEol(line) : QStringView(modeEol));
        if (piece.size() >= kPiece) {
            ok = file.WriteText(piece);
            piece.clear();
        }
    }
    if (ok && !piece.isEmpty())
        ok = file.WriteText(piece);
    if (!ok) {
        // The failed write's own error: closing the stream after it reports only that the
        // stream failed.
        takeError(file, errorText, errorNumber);
        file.Close();
        return false;
    }
    if (!file.Close()) {
        takeError(file, errorText, errorNumber);
        return false;
    }
    return true;
}

void setFormat(UniStdioFile& file, const TextFileFormat& format)
{
    file.SetEncoding(format.encoding);
    file.SetCodePage(format.codePage);
    file.SetMarkless(format.markless);
}

} // namespace

bool WriteTextFile(const CGhostTextBuffer& buffer, const QString& path, int crlfMode, const TextFileFormat& format,
                   QString* errorText, int* errorNumber)
{
    auto fail = [&](int error) {
        if (errorText)
            *errorText = FormatSystemError(error);
        if (errorNumber)
            *errorNumber = error;
        return false;
    };
    // Written whole into a new file in the target's folder held open, which takes the target's
    // name only once every byte is in: a reader sees the old file or the new, and nothing is
    // written through a link put there meanwhile. A link at path leads to the file replaced.
    SaveTarget target;
    struct stat looked {};
    bool exists = false;
    if (const int error = target.Open(path))
        return fail(error);
    if (const int error = target.Look(looked, exists))
        return fail(error);
    if (exists && S_ISLNK(looked.st_mode))
        exists = false;   // a link that leads nowhere is replaced by the file
    if (exists && !S_ISREG(looked.st_mode))
        return fail(S_ISDIR(looked.st_mode) ? EISDIR : EINVAL);
    plat::PartFile part;
    if (const int error = target.CreatePart(part))
        return fail(error);
    if (!WriteTextFile(buffer, part.fd(), crlfMode, format, errorText, errorNumber))
        return false;
    // The file replaced keeps its mode, a new one gets that of any new file.
    if (::fchmod(part.fd(), exists ? looked.st_mode & 07777 : plat::newFileMode()) != 0 || ::fsync(part.fd()) != 0)
        return fail(errno);
    if (const int error = target.PutInPlace(part, {}))
        return fail(error);
    return true;
}

bool WriteTextFile(const CGhostTextBuffer& buffer, int fd, int crlfMode, const TextFileFormat& format,
                   QString* errorText, int* errorNumber)
{
    UniStdioFile file;
    setFormat(file, format);
    if (!file.OpenForWrite(fd)) {
        takeError(file, errorText, errorNumber);
        return false;
    }
    return writeLinesAndClose(file, buffer, crlfMode, errorText, errorNumber);
}
