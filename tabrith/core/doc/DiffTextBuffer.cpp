#include "tabrith/core/doc/DiffTextBuffer.h"

#include "tabrith/core/doc/DocStrings.h"
#include "tabrith/core/doc/TabrithDoc.h"
#include "tabrith/core/options/TabrithOptions.h"

#include "Common/feedback/Messages.h"
#include "Common/files/CoreFileTools.h"
#include "Common/files/PathPair.h"
#include "platform/CodePage.h"
#include "platform/FileInfo.h"
#include "platform/FileRead.h"
#include "platform/FileSystem.h"
#include "Common/system/SaveTarget.h"
#include "platform/PartFile.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

/// Writes the real lines of buffer over path through a new file beside it, renamed into place
/// once written and synced; expected (when given) is the one file it may replace; written gets
/// the stamp of the new file. 0, or the
/// error number of the step that failed (the target is then as it was, and no new file stays):
/// kSaveTargetChanged when something else stands at the target.
int replaceFile(const CDiffTextBuffer& buffer, const QString& path, int crlfMode, const TextFileFormat& format,
                const plat::FileStamp* expected, plat::FileStamp& written)
{
    // A symbolic link stays a link: the file it leads to is replaced. From here on the target's
    // folder is held, so that the look, the new file and the rename concern the same folder.
    SaveTarget target;
    if (const int error = target.Open(path))
        return error;
    auto isExpected = [&](const struct stat* now) {
        if (!expected)
            return true;
        return now ? plat::fileStampOf(*now) == *expected : !expected->exists;
    };
    struct stat st {};
    bool exists = false;
    if (const int error = target.Look(st, exists))
        return error;
    if (!isExpected(exists ? &st : nullptr))
        return kSaveTargetChanged;
    // A link that leads nowhere is replaced by the new file.
    if (exists && S_ISLNK(st.st_mode))
        exists = false;
    if (exists && !S_ISREG(st.st_mode))
        return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    mode_t mode = exists ? (st.st_mode & 07777) : plat::newFileMode();
    if (exists && !(st.st_mode & S_IWUSR)) {
        // Only a file of the user's own is made writable, and only when the user agrees.
        if (st.st_uid != ::geteuid())
            return EACCES;
        if (AppMessageBox(QString::fromLatin1(kReadOnlyTargetText), MB_YESNO | MB_ICONWARNING) != IDYES)
            return EACCES;
        mode |= S_IWUSR;
    }
    // A part file, held until it has the target's name: a save killed meanwhile leaves nothing
    // that the next write into the folder keeps. From its exclusive creation on, the new file is
    // reached through its descriptor only.
    plat::PartFile temp;
    if (const int error = target.CreatePart(temp))
        return error;
    const int fd = temp.fd();
    int error = 0;
    if (!WriteTextFile(buffer, fd, crlfMode, format, nullptr, &error))
        return error ? error : EIO;
    // The file keeps its owner where the process may give it (a file saved by root stays the
    // user's); a group or owner that cannot be kept is no reason to fail.
    if (exists && ::fchown(fd, st.st_uid, st.st_gid) != 0 && ::fchown(fd, st.st_uid, gid_t(-1)) != 0) {
    }
    struct stat made {};
    if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0 || ::fstat(fd, &made) != 0)
        return errno;
    if (const int error = target.PutInPlace(temp, isExpected))
        return error;
    // The file that took the name, whatever the path leads to by now.
    written = plat::fileStampOf(made);
    return 0;
}

} // namespace

CDiffTextBuffer::CDiffTextBuffer(CTabrithDoc* owner, int left) : m_owner(owner), m_left(left)
{
}

CDiffTextBuffer::~CDiffTextBuffer() = default;

int CDiffTextBuffer::ReadSideFile(const QString& path, int& readOnly, int crlfMode, int codePage, QString& errorText)
{
    const TextFileLoad load = ReadTextFile(*this, path, crlfMode, codePage);
    m_fileMatches = false;
    ++m_generation;
    const plat::FileStamp stamp = plat::fileStamp(path);
    if (load.result == 0) {
        if (!load.errorText.isEmpty())
            errorText = load.errorText;
        return 0;
    }
    m_encoding = load.format.encoding;
    m_codePage = load.format.codePage;
    m_markless = load.format.markless;
    m_loadedMixed = load.result == 2;
    if (load.lossy)
        readOnly = 1;
    m_fileMatches = !load.lossy;
    m_fileStamp = stamp;
    return load.result;
}

int CDiffTextBuffer::WriteSideFile(const QString& path, bool writeDirectly, QString& errorText, int crlfMode,
                                   bool clearModified, int newEncoding, const plat::FileStamp* expected)
{
    m_lastError = 0;
    auto fail = [&](int error) {
        m_lastError = error;
        errorText = FormatSystemError(error);
        return 1;
    };
    if (path.isEmpty())
        return fail(ENOENT);
    // A file read with several kinds of line end keeps each line's own, so that saving it
    // unchanged gives the same bytes; so does every file when mixed line ends are allowed.
    if (crlfMode == -1 && !m_loadedMixed && !theOptions.GetBoolValue(OPT::ALLOW_MIXED_EOL))
        crlfMode = GetCRLFMode();
    TextFileFormat format = GetFormat();
    if (newEncoding != -1) {
        ++m_generation;
        m_encoding = newEncoding;
        format.encoding = newEncoding;
        format.markless = false;
    }

    int error = 0;
    if (writeDirectly) {
        if (!WriteTextFile(*this, path, crlfMode, format, nullptr, &error))
            error = error ? error : EIO;
    } else {
        error = replaceFile(*this, path, crlfMode, format, expected, m_fileStamp);
    }
    if (error != 0)
        return fail(error);
    if (clearModified) {
        MarkSaved();
        SetModified(false);
    }
    if (!writeDirectly)
        m_fileMatches = clearModified;
    return 0;
}

bool CDiffTextBuffer::SaveTempCopy(const QString& path, bool asUnicode)
{
    // The copy of the last rescan still holds this text.
    if (path == m_tempCopyPath && m_generation == m_tempCopyGeneration && asUnicode == m_tempCopyAsUnicode
        && plat::pathExists(path))
        return true;
    TextFileFormat format = GetFormat();
    if (format.encoding != kEncoding8Bit || asUnicode)
        format = {kEncodingUcs2LE, 0, false};
    QString scratch;
    const bool written = WriteTextFile(*this, path, -1, format, &scratch);
    m_tempCopyPath = written ? path : QString();
    m_tempCopyGeneration = m_generation;
    m_tempCopyAsUnicode = asUnicode;
    return written;
}

int CDiffTextBuffer::GetCompareCodePage() const
{
    return m_encoding == kEncoding8Bit ? m_codePage : plat::kCpUtf8;
}

bool CDiffTextBuffer::MatchesItsFile(const QString& path) const
{
    return m_fileMatches && m_encoding == kEncoding8Bit && !IsModified() && m_fileStamp.exists
           && plat::fileStamp(path) == m_fileStamp;
}

bool CDiffTextBuffer::InitNew(int crlfMode)
{
    ++m_generation;
    m_fileMatches = false;
    return CGhostTextBuffer::InitNew(crlfMode);
}

bool CDiffTextBuffer::InsertText(ITextBufferView* view, int line, int ch, QStringView text, int& endLine,
                                 int& endChar, int action, bool recordUndo)
{
    ++m_generation;
    return CGhostTextBuffer::InsertText(view, line, ch, text, endLine, endChar, action, recordUndo);
}

bool CDiffTextBuffer::DeleteText(ITextBufferView* view, int startLine, int startChar, int endLine, int endChar,
                                 int action, bool recordUndo)
{
    ++m_generation;
    return CGhostTextBuffer::DeleteText(view, startLine, startChar, endLine, endChar, action, recordUndo);
}

bool CDiffTextBuffer::Undo(ITextBufferView* view, TextPosition& position)
{
    ++m_generation;
    return CGhostTextBuffer::Undo(view, position);
}

bool CDiffTextBuffer::ApplyEolModeToAllLines()
{
    ++m_generation;
    return CGhostTextBuffer::ApplyEolModeToAllLines();
}

bool CDiffTextBuffer::Redo(ITextBufferView* view, TextPosition& position)
{
    ++m_generation;
    return CGhostTextBuffer::Redo(view, position);
}

void CDiffTextBuffer::ClearDiffFlags()
{
    DeleteGhostLines();
    for (int line = GetLineCount() - 1; line >= 0; --line) {
        if (GetLineFlags(line) & (LineFlagDiff | LineFlagDiffIgnored | LineFlagMoved))
            SetLineFlag(line, LineFlagDiff | LineFlagDiffIgnored | LineFlagMoved, false, false, false);
    }
}

QString CDiffTextBuffer::GetFullLineText(int line) const
{
    return GetLineText(line).toString() + GetLineEol(line).toString();
}

QString CDiffTextBuffer::GetTextEol(const QString& text)
{
    if (text.endsWith(QLatin1String("\r\n")))
        return QStringLiteral("\r\n");
    if (text.endsWith(u'\r') || text.endsWith(u'\n'))
        return text.right(1);
    return {};
}

void CDiffTextBuffer::ReplaceWholeLine(ITextBufferView* pane, int line, const QString& text, int action)
{
    const QString eol = GetTextEol(text);
    if (eol == GetLineEol(line)) {
        ReplaceLineText(pane, line, QStringView(text).left(text.size() - eol.size()), action);
        return;
    }
    if (line == GetLineCount() - 1)
        AddGhostLines(pane, GetLineCount());
    int endLine = 0, endChar = 0;
    if (GetFullLineLength(line) > 0)
        DeleteText(pane, line, 0, line + 1, 0, action, true);
    if (!text.isEmpty())
        InsertText(pane, line, 0, text, endLine, endChar, action, true);
}

void CDiffTextBuffer::ReplaceLineText(ITextBufferView* pane, int line, QStringView text, int action)
{
    int endLine = 0, endChar = 0;
    if (GetLineLength(line) > 0)
        DeleteText(pane, line, 0, line, GetLineLength(line), action, true);
    if (!text.isEmpty())
        InsertText(pane, line, 0, text, endLine, endChar, action, true);
}

void CDiffTextBuffer::SetModified(bool modified)
{
    CGhostTextBuffer::SetModified(modified);
    if (m_owner)
        m_owner->SetModifiedFlag(m_owner->GetBuffer(true).IsModified() || m_owner->GetBuffer(false).IsModified());
}

void CDiffTextBuffer::OnLineEdited(int line)
{
    if (line >= 0 && line < GetLineCount())
        SetLineFlag(line, LineFlagDiff | LineFlagDiffIgnored | LineFlagMoved, false, false, false);
    CGhostTextBuffer::OnLineEdited(line);
}

void CDiffTextBuffer::AddUndoRecord(bool insertion, TextPosition start, TextPosition end, QStringView text,
                                    int realLines, int action)
{
    CGhostTextBuffer::AddUndoRecord(insertion, start, end, text, realLines, action);
    const SUndoRecord* record = LastGhostRecord();
    if (record && record->startsGroup() && m_owner)
        m_owner->OnUndoGroupStarted(m_left != 0);
}
