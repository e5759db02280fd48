// Opening, rescanning and ghost lines of the compare document.
#include "tabrith/core/doc/TabrithDoc.h"

#include "tabrith/core/doc/DocStrings.h"
#include "tabrith/core/options/TabrithOptions.h"

#include "Common/feedback/Messages.h"
#include "Common/files/CoreFileTools.h"
#include "platform/CodePage.h"
#include "platform/PathEncoding.h"
#include "textfile/CharConversion.h"
#include "textfile/Ucs2Conversion.h"

#include <cmath>
#include <thread>
#include <sys/stat.h>

namespace {

QString fill(const char* format, const QString& argument)
{
    return QString::fromLatin1(format).replace(QLatin1String("%1"), argument);
}

/// The side holds an empty file: one empty line, which no line end precedes.
bool isEmptyText(const CGhostTextBuffer& buffer)
{
    const int last = buffer.GetApparentLastRealLine();
    return buffer.GetRealLineCount() == 1 && last >= 0 && buffer.GetLineLength(last) == 0;
}

/// The file ended without a line end: its last real line holds characters (a file that ended
/// with one reads with an empty line after it), or it is empty. The engine's own view of a last
/// line ending in a lone CR differs from the buffer's, and the buffer is what the panes align.
int missingFinalEol(const CGhostTextBuffer& buffer)
{
    const int last = buffer.GetApparentLastRealLine();
    return last >= 0 && (buffer.GetLineLength(last) > 0 || isEmptyText(buffer)) ? 1 : 0;
}

/// The engine sees no line at all in an empty file, where the buffer holds its one empty line
/// without a line end. That line is taken into the block at the start, as a changed line that
/// faces the other side's first line, as the last line of any file without a final line end
/// faces its counterpart. Placed after ghost lines instead, it would stand for a line end
/// that the file does not have, and text typed at the top would be saved with one.
void takeInEmptySide(CDiffRangeList& list, bool left)
{
    DiffRangeInfo block;
    if (list.GetDiff(0, block) == 0)
        return;
    int& first = left ? block.leftFirst : block.rightFirst;
    int& last = left ? block.leftLast : block.rightLast;
    if (first != 0 || last != -1)
        return;
    last = 0;
    if (block.op == DO_ADDED || block.op == DO_REMOVED)
        block.op = DO_CHANGED;
    list.SetDiff(0, block);
}

} // namespace

CTabrithDoc::CTabrithDoc() : m_leftBuffer(this, 1), m_rightBuffer(this, 0)
{
    DiffCompareOptions options;
    options.whitespaceMode = theOptions.GetIntValue(OPT::IGNORE_SPACE);
    options.ignoreCase = theOptions.GetBoolValue(OPT::IGNORE_CASE);
    options.ignoreBlankLines = theOptions.GetBoolValue(OPT::IGNORE_BLANKLINES);
    options.eolSensitive = 1;
    m_driver.SetOptions(options);
    m_driver.SetPreCompareConversion([](QString& path, bool deleteInput) {
        return ConvertToUtf8TempFile(path, deleteInput);
    });
    m_saveOnExit = theOptions.GetBoolValue(OPT::AUTOSAVE_WHEN_EXIT);
    m_backupOnSave = theOptions.GetBoolValue(OPT::CREATE_BACKUP);
    m_leftBuffer.InitNew(CSlateTextBuffer::kPlatformCRLFMode);
    m_rightBuffer.InitNew(CSlateTextBuffer::kPlatformCRLFMode);
}

CTabrithDoc::~CTabrithDoc()
{
    m_tempFiles.reset();
}

void CTabrithDoc::SetPanes(ITabrithPane* left, ITabrithPane* right)
{
    m_leftPane = left;
    m_rightPane = right;
}

ITextBufferView* CTabrithDoc::PaneView(bool left)
{
    return left ? m_leftPane : m_rightPane;
}

void CTabrithDoc::DetachPanes()
{
    for (ITabrithPane* pane : {m_leftPane, m_rightPane})
        if (pane)
            pane->DetachFromBuffer();
}

void CTabrithDoc::AttachPanes()
{
    for (ITabrithPane* pane : {m_leftPane, m_rightPane})
        if (pane)
            pane->AttachToBuffer();
}

void CTabrithDoc::DeleteContents()
{
    m_leftBuffer.FreeAll();
    m_rightBuffer.FreeAll();
    // Panes still attached start over on the empty text: no caret, selection or top line may
    // name a line the buffers no longer hold (the frame asks them about commands until it goes).
    m_leftBuffer.NotifyViews(nullptr, nullptr, ChangeReset, -1);
    m_rightBuffer.NotifyViews(nullptr, nullptr, ChangeReset, -1);
    m_tempFiles.reset();
    ++m_compareCount;
}

int CTabrithDoc::OpenDocuments(const QString& left, const QString& right, int leftReadOnly, int rightReadOnly,
                               int leftCodePage, int rightCodePage)
{
    m_undoPanes.clear();
    m_undoPanePos = 0;
    DetachPanes();
    m_leftBuffer.FreeAll();
    m_rightBuffer.FreeAll();
    m_joinedPaths = left + u'|' + right;
    // New files get new temporary copies, named after nothing of the old pair.
    m_tempFiles.reset();

    // The right file is read on a thread of its own while the left one is read here: the two
    // buffers share nothing. What is shown of the outcome (messages, records) follows in the
    // order of a read one after the other, and a right side read beside a left side that
    // failed is dropped, as if it had never been read.
    SideRead rightRead;
    std::thread rightReader;
    if (!left.isEmpty() && !right.isEmpty() && left != right) {
        rightRead.readOnly = rightReadOnly;
        rightReader = std::thread([&] { ReadSide(right, false, rightRead, rightCodePage); });
    }
    auto openSide = [&](const QString& path, bool isLeft, int& readOnly, int codePage, SideRead* done) {
        SideFileRecord& loaded = isLeft ? m_leftLoaded : m_rightLoaded;
        SideFileRecord& scanned = isLeft ? m_leftScanned : m_rightScanned;
        int& state = isLeft ? m_leftState : m_rightState;
        loaded.Update(path);
        scanned.Update(path);
        if (path.isEmpty()) {
            state = SIDE_NO_FILE;
            (isLeft ? m_paths.SetLeft(path) : m_paths.SetRight(path));
            GetBuffer(isLeft).InitNew(CSlateTextBuffer::kPlatformCRLFMode);
            return true;
        }
        state = SIDE_FILE;
        if (!done)
            return LoadSide(path, isLeft, readOnly, codePage) == 1;
        readOnly = done->readOnly;
        return ReportSide(path, isLeft, *done) == 1;
    };
    const bool leftLoaded = openSide(left, true, leftReadOnly, leftCodePage, nullptr);
    if (rightReader.joinable())
        rightReader.join();
    const bool rightLoaded
        = leftLoaded && openSide(right, false, rightReadOnly, rightCodePage, rightRead.done ? &rightRead : nullptr);
    if (!leftLoaded && rightRead.done)
        m_rightBuffer.FreeAll();
    if (!leftLoaded || !rightLoaded) {
        // The side that did not load is empty; both stay usable for the next open.
        if (!m_leftBuffer.IsInitialised())
            m_leftBuffer.InitNew(CSlateTextBuffer::kPlatformCRLFMode);
        if (!m_rightBuffer.IsInitialised())
            m_rightBuffer.InitNew(CSlateTextBuffer::kPlatformCRLFMode);
        return 2;
    }

    AttachPanes();
    m_leftBuffer.SetReadOnly(leftReadOnly != 0);
    m_rightBuffer.SetReadOnly(rightReadOnly != 0);

    DiffCompareOptions saved;
    m_driver.GetOptions(saved);
    if (left.isEmpty() || right.isEmpty()) {
        DiffCompareOptions oneSided = saved;
        oneSided.ignoreBlankLines = 1;
        m_driver.SetOptions(oneSided);
    }
    int binary = 0;
    int identical = 0;
    m_firstCompareAfterLoad = true;
    const int result = CompareSides(binary, identical, true);
    m_driver.SetOptions(saved);
    if (result != 0 || binary) {
        // Reported, and the window stays: the user may open other files.
        ReportCompareFailure(result, binary, identical);
        return binary ? 1 : 2;
    }

    const int tabSize = theOptions.GetIntValue(OPT::TAB_SIZE);
    for (ITabrithPane* pane : {m_leftPane, m_rightPane})
        if (pane)
            pane->SetTabSize(tabSize);
    UpdateHeaderBarPath(true);
    UpdateHeaderBarPath(false);
    m_leftBuffer.SetInsertTabs(true);
    m_rightBuffer.SetInsertTabs(true);
    if (m_host)
        m_host->UpdateAllViews();
    return 0;
}

void CTabrithDoc::ReadSide(const QString& path, bool left, SideRead& read, int codePage)
{
    // A folder, a FIFO or a device is refused before anything opens it: opening a FIFO for
    // reading waits for a writer.
    struct stat st {};
    read.notRegular = ::stat(plat::encodePath(path).constData(), &st) == 0 && !S_ISREG(st.st_mode);
    if (!read.notRegular)
        read.result = GetBuffer(left).ReadSideFile(path, read.readOnly, -1, codePage, read.errorText);
    read.done = true;
}

int CTabrithDoc::LoadSide(const QString& path, bool left, int& readOnly, int codePage)
{
    SideRead read;
    read.readOnly = readOnly;
    ReadSide(path, left, read, codePage);
    readOnly = read.readOnly;
    return ReportSide(path, left, read);
}

int CTabrithDoc::ReportSide(const QString& path, bool left, const SideRead& read)
{
    (left ? m_paths.SetLeft(path) : m_paths.SetRight(path));
    if (read.notRegular) {
        GetBuffer(left).InitNew(CSlateTextBuffer::kPlatformCRLFMode);
        AppMessageBox(fill(kNotARegularFile, path), MB_OK | MB_ICONERROR);
        return 0;
    }
    if (read.result != 0)
        return 1;
    const QString& errorText = read.errorText;
    if (!errorText.isEmpty())
        AppMessageBox(QString::fromLatin1(kCannotOpenFile).replace(QLatin1String("%1"), path).replace(
                          QLatin1String("%2"), errorText),
                      MB_OK | MB_ICONERROR);
    else
        AppMessageBox(fill(kFileNotFound, path), MB_OK | MB_ICONERROR);
    return 0;
}

int CTabrithDoc::CompareSides(int& binary, int& identical, bool forced)
{
    if (!forced && !m_autoRescan)
        return 1;
    CompareFileInfo scratch;
    const bool leftChanged = IsFileChanged(m_paths.GetLeft(), scratch, false, true);
    const bool rightChanged = IsFileChanged(m_paths.GetRight(), scratch, false, false);
    m_lastRescan = QDateTime::currentDateTimeUtc();

    if (!m_tempFiles) {
        auto pair = std::make_unique<CTempFilePair>();
        // The copies are rewritten from the buffers at once: start them empty rather than
        // copying the files first.
        if (!pair->CreateCopies(CPathPair()))
            return 3;
        m_tempFiles = std::move(pair);
    }
    m_leftBuffer.SetTempPath(m_tempFiles->GetFolder());
    m_rightBuffer.SetTempPath(m_tempFiles->GetFolder());
    // Right after loading, a side whose file is untouched since it was read is compared from
    // the file itself: a copy would be the same bytes, written at the cost of the whole file.
    // Later rescans compare the copies (rewritten only when the text changed), never a file
    // that another program may have changed meanwhile.
    QString inputs[2] = {m_tempFiles->GetLeft(), m_tempFiles->GetRight()};
    const bool justLoaded = m_firstCompareAfterLoad;
    m_firstCompareAfterLoad = false;
    // The engine compares bytes: sides that would reach it in two code pages go as Unicode
    // (an 8-bit side in UTF-8 already is), so that both arrive as UTF-8.
    const bool twoCodePages = !m_paths.GetLeft().isEmpty() && !m_paths.GetRight().isEmpty()
                              && !IsSameCodePage(m_leftBuffer.GetCompareCodePage(), m_rightBuffer.GetCompareCodePage());
    if (binary == 0) {
        for (const bool left : {true, false}) {
            const QString path = left ? m_paths.GetLeft() : m_paths.GetRight();
            CDiffTextBuffer& buffer = GetBuffer(left);
            const bool asUnicode = twoCodePages && !IsSameCodePage(buffer.GetCompareCodePage(), plat::kCpUtf8);
            if (justLoaded && !asUnicode && !path.isEmpty() && buffer.MatchesItsFile(path))
                inputs[left ? 0 : 1] = path;
            else if (!buffer.SaveTempCopy(inputs[left ? 0 : 1], asUnicode))
                return 3;   // a partial copy would be compared as if it were the text
        }
    }

    m_driver.SetPaths(inputs[0], inputs[1], true);
    m_driver.SetDiffList(&m_diffList);
    m_driver.SetCreateDiffList(true);
    DiffCompareOptions options;
    m_driver.GetOptions(options);
    m_diffList.Reset();
    m_currentDiff = -1;
    const bool noDiffMarks = m_paths.GetLeft().isEmpty() || m_paths.GetRight().isEmpty();

    const int ran = m_driver.CompareFiles();
    DiffRunStatus status;
    m_driver.GetStatus(status);
    if (binary)
        status.binary = 1;
    if (ran == 0)
        return 2;
    if (status.binary) {
        binary = 1;
        return 0;
    }
    // Beside a side without a file nothing is marked, and a changed block always would be.
    if (!noDiffMarks) {
        for (const bool left : {true, false})
            if (isEmptyText(GetBuffer(left)))
                takeInEmptySide(m_diffList, left);
    }
    const int leftMissing = missingFinalEol(m_leftBuffer);
    const int rightMissing = missingFinalEol(m_rightBuffer);
    if (leftMissing != rightMissing && options.whitespaceMode == 0 && !options.ignoreBlankLines)
        m_driver.AddMissingEolDiff(m_leftBuffer.GetRealLineCount(), m_rightBuffer.GetRealLineCount(), rightMissing);
    if (status.identical)
        identical = 1;

    DetachPanes();
    ++m_compareCount;
    m_leftBuffer.ClearDiffFlags();
    m_rightBuffer.ClearDiffFlags();
    InsertGhostLinesForDiffs(noDiffMarks);
    MarkMovedLines(m_leftBuffer);
    MarkMovedLines(m_rightBuffer);
    if (!m_diffList.HasSignificant())
        identical = 1;
    const int tabSize = theOptions.GetIntValue(OPT::TAB_SIZE);
    for (ITabrithPane* pane : {m_leftPane, m_rightPane})
        if (pane)
            pane->SetTabSize(tabSize);
    AttachPanes();
    m_leftRescanPending = false;
    m_rightRescanPending = false;

    m_leftScanned.Update(m_paths.GetLeft());
    m_rightScanned.Update(m_paths.GetRight());
    if (leftChanged || rightChanged)
        AppMessageBox(fill(kFileChangedSinceScan, leftChanged ? m_paths.GetLeft() : m_paths.GetRight()),
                      MB_OK | MB_ICONWARNING);
    return 0;
}

void CTabrithDoc::InsertGhostLinesForDiffs(bool noDiffMarks)
{
    m_currentDiff = -1;
    // Ghost lines are placed whatever the side's read-only state: they are not text.
    const bool leftReadOnly = m_leftBuffer.GetReadOnly();
    const bool rightReadOnly = m_rightBuffer.GetReadOnly();
    m_leftBuffer.SetReadOnly(false);
    m_rightBuffer.SetReadOnly(false);

    // First the apparent places, front to back (ghost lines of earlier blocks shift later
    // ones); then the ghost lines, back to front, so the places found stay valid.
    const int count = m_diffList.GetSize();
    int leftShift = 0;
    int rightShift = 0;
    for (int i = 0; i < count; ++i) {
        DiffRangeInfo block;
        m_diffList.GetDiff(i, block);
        const int nLeft = block.leftLast - block.leftFirst + 1;
        const int nRight = block.rightLast - block.rightFirst + 1;
        const int m = std::max(nLeft, nRight);
        const int d = nLeft - nRight;
        block.leftPaneFirst = block.leftFirst + leftShift;
        block.rightPaneFirst = block.rightFirst + rightShift;
        block.leftPaneLast = block.leftPaneFirst + m - 1;
        block.rightPaneLast = block.rightPaneFirst + m - 1;
        block.leftGhostFirst = d < 0 ? block.leftPaneLast + d + 1 : -1;
        block.rightGhostFirst = d > 0 ? block.rightPaneLast - d + 1 : -1;
        leftShift += std::max(0, -d);
        rightShift += std::max(0, d);
        m_diffList.SetDiff(i, block);
    }
    for (int i = count - 1; i >= 0; --i) {
        DiffRangeInfo block;
        m_diffList.GetDiff(i, block);
        const int nLeft = block.leftLast - block.leftFirst + 1;
        const int nRight = block.rightLast - block.rightFirst + 1;
        // Real line numbers still hold for this block: only later lines have ghosts yet.
        for (int g = nLeft; g < nRight; ++g)
            m_leftBuffer.AddGhostLines(nullptr, block.leftFirst + nLeft);
        for (int g = nRight; g < nLeft; ++g)
            m_rightBuffer.AddGhostLines(nullptr, block.rightFirst + nRight);
    }
    auto mark = [](CDiffTextBuffer& buffer, int first, int last, int ghostFirst, quint32 realFlag, quint32 ghostFlag) {
        for (int line = first; line <= last; ++line) {
            const bool ghost = ghostFirst >= 0 && line >= ghostFirst;
            const quint32 flag = ghost ? ghostFlag : realFlag;
            if (flag)
                buffer.SetLineFlag(line, flag, true, false, false);
        }
    };
    for (int i = 0; i < count; ++i) {
        const DiffRangeInfo* block = m_diffList.GetAt(i);
        const quint32 diffFlag = noDiffMarks ? 0u : quint32(LineFlagDiff);
        switch (block->op) {
        case DO_REMOVED:
            mark(m_leftBuffer, block->leftPaneFirst, block->leftPaneLast, -1, diffFlag, 0);
            break;
        case DO_ADDED:
            mark(m_rightBuffer, block->rightPaneFirst, block->rightPaneLast, -1, diffFlag, 0);
            break;
        case DO_CHANGED:
            mark(m_leftBuffer, block->leftPaneFirst, block->leftPaneLast, block->leftGhostFirst, LineFlagDiff, 0);
            mark(m_rightBuffer, block->rightPaneFirst, block->rightPaneLast, block->rightGhostFirst, LineFlagDiff, 0);
            break;
        case DO_IGNORED:
            mark(m_leftBuffer, block->leftPaneFirst, block->leftPaneLast, block->leftGhostFirst, LineFlagDiffIgnored,
                 LineFlagDiffIgnored);
            mark(m_rightBuffer, block->rightPaneFirst, block->rightPaneLast, block->rightGhostFirst,
                 LineFlagDiffIgnored, LineFlagDiffIgnored);
            break;
        default:
            break;
        }
    }
    m_diffList.BuildSignificantChain();
    m_leftBuffer.SetReadOnly(leftReadOnly);
    m_rightBuffer.SetReadOnly(rightReadOnly);
}

void CTabrithDoc::MarkMovedLines(CDiffTextBuffer&)
{
    // The driver detects no moved blocks, so there is nothing to mark.
}

int CTabrithDoc::RescanAndRefresh(bool forced)
{
    if (!forced && !m_autoRescan)
        return 1;
    ITabrithPane* active = m_host ? m_host->GetActivePane() : nullptr;
    for (ITabrithPane* pane : {m_leftPane, m_rightPane})
        if (pane)
            pane->SaveCursorsAsRealLines();
    int binary = 0;
    int identical = 0;
    const int result = CompareSides(binary, identical, forced);
    for (ITabrithPane* pane : {m_leftPane, m_rightPane})
        if (pane)
            pane->RestoreCursorsFromRealLines();
    if (active && (active == m_leftPane || active == m_rightPane))
        active->SetCursorPos(active->GetCursorPos());
    if (m_host)
        m_host->UpdateAllViews();
    if (result != 1)
        ReportCompareFailure(result, binary, identical);
    return result;
}

void CTabrithDoc::RescanIfDue(double seconds)
{
    const double elapsed = m_lastRescan.isValid()
                               ? std::round(m_lastRescan.msecsTo(QDateTime::currentDateTimeUtc()) / 1000.0)
                               : seconds;
    if (elapsed >= seconds)
        RescanAndRefresh(false);
}

void CTabrithDoc::ReportCompareFailure(int result, int binary, int)
{
    if (result == 2)
        AppMessageBox(QString::fromLatin1(kCompareError), MB_OK | MB_ICONERROR);
    else if (result == 3)
        AppMessageBox(QString::fromLatin1(kTempFilesError), MB_OK | MB_ICONERROR);
    else if (result == 0 && binary)
        AppMessageBox(QString::fromLatin1(kBinaryFiles), MB_OK | MB_ICONINFORMATION);
}

bool CTabrithDoc::IsFileChanged(const QString& path, CompareFileInfo& scratch, bool loaded, bool left) const
{
    scratch.Update(path);
    const SideFileRecord& stored = loaded ? (left ? m_leftLoaded : m_rightLoaded) : (left ? m_leftScanned : m_rightScanned);
    return scratch.modifiedTime != stored.info.modifiedTime || scratch.size != stored.info.size
           || plat::fileStamp(path) != stored.stamp;
}

void CTabrithDoc::SelectCurrentBlock(int index)
{
    m_currentDiff = index < 0 || index > m_diffList.GetLastSignificant() ? -1 : index;
}

void CTabrithDoc::UpdateHeaderBarPath(bool left)
{
    if (m_host) {
        const QString path = left ? m_paths.GetLeft() : m_paths.GetRight();
        m_host->SetPathBarText(left ? 0 : 1, (GetBuffer(left).IsModified() ? QStringLiteral("* ") : QString()) + path);
        m_host->SetTitle(MakeTitle());
    }
}

QString CTabrithDoc::MakeTitle() const
{
    auto nameOf = [](const QString& path) {
        QString name, extension;
        SplitPathParts(path, nullptr, &name, &extension);
        return extension.isEmpty() ? name : name + u'.' + extension;
    };
    return nameOf(m_paths.GetLeft()) + QStringLiteral(" - ") + nameOf(m_paths.GetRight());
}

QString CTabrithDoc::GetDiffCounterText() const
{
    const int n = m_diffList.CountSignificant();
    if (n > 0 && m_currentDiff >= 0) {
        int position = 1;
        for (int i = 0; i < m_currentDiff; ++i)
            position += m_diffList.IsSignificant(i) ? 1 : 0;
        return QString::fromLatin1(kDiffOf).arg(position).arg(n);
    }
    if (n == 1)
        return QString::fromLatin1(kOneDiff);
    if (n > 1)
        return QString::fromLatin1(kDiffsFound).arg(n);
    return QString::fromLatin1(kIdentical);
}

void CTabrithDoc::OnUndoGroupStarted(bool left)
{
    m_undoPanes.resize(m_undoPanePos);
    m_undoPanes.push_back(left ? 1 : 0);
    m_undoPanePos = int(m_undoPanes.size());
}

bool CTabrithDoc::Undo()
{
    if (m_undoPanePos <= 0)
        return false;
    const bool left = m_undoPanes[m_undoPanePos - 1] != 0;
    TextPosition position;
    if (!GetBuffer(left).Undo(PaneView(left), position))
        return false;
    --m_undoPanePos;
    SetRescanPending(left);
    return true;
}

bool CTabrithDoc::Redo()
{
    if (m_undoPanePos >= int(m_undoPanes.size()))
        return false;
    const bool left = m_undoPanes[m_undoPanePos] != 0;
    TextPosition position;
    if (!GetBuffer(left).Redo(PaneView(left), position))
        return false;
    ++m_undoPanePos;
    SetRescanPending(left);
    return true;
}
