/*
 * Holds the two compared sides with one difference summary, and loads, looks up, navigates and
 * saves them. CompareFiles fills the summary; FirstDiff, LastDiff and the Can... checks read it,
 * so it has to run again after a load, clear or edit before their answers fit the bytes. Both
 * saves go through Save, which gives SaveBytes the stamp of the file that may be replaced and
 * turns the outcome into a message or new side state.
 */
#include "brisnal/core/HexPair.h"

#include "brisnal/core/HexSave.h"
#include "Common/feedback/ReplaceQuestion.h"
#include "Common/log/ProgramLog.h"

#include <algorithm>

namespace brisnal {

bool HexPair::LoadSide(int side, const QString& path, QString* errorText)
{
    SideData& data = m_sides[side];
    data.path = path;
    data.modified = false;
    data.loaded = data.bytes.OpenFile(path, errorText);
    // The stamp comes from the opened file itself. After a failed load it is invalid, and
    // SaveBytes then lets SaveSide write only where nothing stands at the path.
    data.file = data.loaded ? data.bytes.File()->Opened() : MappedFile::Stamp();
    return data.loaded;
}

void HexPair::ClearSide(int side)
{
    m_sides[side] = SideData();
}

qint64 HexPair::MaxLength() const
{
    return std::max(Length(kLeft), Length(kRight));
}

int HexPair::ByteAt(int side, qint64 offset) const
{
    const PieceBuffer& bytes = m_sides[side].bytes;
    if (offset < 0 || offset >= bytes.size())
        return -1;
    return bytes.at(offset);
}

bool HexPair::IsDifferent(qint64 offset) const
{
    if (Path(kLeft).isEmpty() || Path(kRight).isEmpty() || offset < 0 || offset >= MaxLength())
        return false;
    // ByteAt gives -1 past an end, which differs from a byte: with lengths 10 and 12, offset 11
    // compares -1 with the longer side's byte.
    return ByteAt(kLeft, offset) != ByteAt(kRight, offset);
}

bool HexPair::CompareFiles()
{
    // Cleared before the early returns, so that a side without a path leaves no runs of an earlier
    // compare behind.
    m_summary = DiffSummary();
    if (Path(kLeft).isEmpty() && Path(kRight).isEmpty())
        return false;
    if (Path(kLeft).isEmpty() || Path(kRight).isEmpty())
        return true;
    m_summary = CompareBuffers(Buffer(kLeft), Buffer(kRight));
    return true;
}

std::optional<DiffRun> HexPair::FirstDiff() const
{
    if (m_summary.count == 0)
        return std::nullopt;
    return m_summary.first;
}

std::optional<DiffRun> HexPair::LastDiff() const
{
    if (m_summary.count == 0)
        return std::nullopt;
    return m_summary.last;
}

std::optional<DiffRun> HexPair::NextDiff(qint64 low, qint64 high, bool anchorAtHigh) const
{
    // Searches the buffers as they stand now, not the stored summary that CanNextDiff goes by.
    return NextDiffRun(Buffer(kLeft), Buffer(kRight), low, high, anchorAtHigh);
}

std::optional<DiffRun> HexPair::PrevDiff(qint64 low, qint64 high, bool caretAtLow) const
{
    return PrevDiffRun(Buffer(kLeft), Buffer(kRight), low, high, caretAtLow);
}

namespace {

bool Inside(qint64 offset, qint64 low, qint64 high)
{
    return low <= offset && offset <= high;
}

} // namespace

bool HexPair::CanFirstDiff(qint64 low, qint64 high) const
{
    // ClearSide leaves the summary alone, so a run may outlive both paths; hence the path test.
    return FirstDiff() && !(Path(kLeft).isEmpty() && Path(kRight).isEmpty())
        && !Inside(m_summary.first.start, low, high);
}

bool HexPair::CanLastDiff(qint64 low, qint64 high) const
{
    return LastDiff() && !(Path(kLeft).isEmpty() && Path(kRight).isEmpty())
        && !Inside(m_summary.last.start, low, high);
}

bool HexPair::CanNextDiff(qint64 low, qint64 high) const
{
    // With a last run starting at 40, a selection ending at 40 passes and one ending at 41 does
    // not. The inequality matters when the last run is {40, 40}: selecting just that run passes
    // the position test though nothing follows it.
    return LastDiff() && !(Path(kLeft).isEmpty() && Path(kRight).isEmpty()) && high <= m_summary.last.start
        && DiffRun{low, high} != m_summary.last;
}

bool HexPair::CanPrevDiff(qint64 low, qint64 high) const
{
    return FirstDiff() && !(Path(kLeft).isEmpty() && Path(kRight).isEmpty()) && low >= m_summary.first.start
        && DiffRun{low, high} != m_summary.first;
}

namespace {

QString SourceChangedText(const QString& path, const SaveReport& report)
{
    QString what;
    // An unreadable file has no usable size, so validity is tested first; equal sizes leave the
    // write time as what differed.
    if (!report.sourceNow.valid)
        what = QStringLiteral("it can no longer be read");
    else if (report.sourceNow.size != report.source.size)
        what = FormatText("it was %lld bytes long and is now %lld bytes long", report.source.size, report.sourceNow.size);
    else
        what = QStringLiteral("another program wrote to it");
    return FormatText("File %s was changed on disk after it was loaded: %s.\n"
                      "The bytes you did not edit are read from that file, so your changes can no longer be saved "
                      "as you made them, neither here nor with \"Save As\"; nothing was written.\n"
                      "Open the file again to see it as it is now (your changes here are then lost), or put the file "
                      "back as it was when loaded and save again.",
                      path, what);
}

} // namespace

SaveResult HexPair::SaveSide(int side, QString* text, bool replaceOther)
{
    SideData& data = m_sides[side];
    return Save(side, Path(side), replaceOther ? &data.askedAbout : &data.file, text);
}

SaveResult HexPair::SaveSideAs(int side, const QString& path, QString* text)
{
    return Save(side, path, nullptr, text);
}

SaveResult HexPair::Save(int side, const QString& path, const MappedFile::Stamp* expected, QString* text)
{
    SideData& data = m_sides[side];
    SaveReport report;
    const SaveResult result = path.isEmpty() ? SaveResult::Failed : SaveBytes(data.bytes, path, expected, report);
    // expected may point at this very field, so it is overwritten only after SaveBytes has
    // returned.
    if (result == SaveResult::NotTheLoadedFile)
        data.askedAbout = report.foundNow;
    if (result != SaveResult::Saved) {
        if (text) {
            if (result == SaveResult::SourceChanged)
                *text = SourceChangedText(data.path, report);
            else if (result == SaveResult::NotTheLoadedFile)
                *text = NotTheLoadedFileQuestion(path, data.file.valid, report.found);
            else if (!report.tempCreated)
                *text = QStringLiteral("Couldn't create file: ") + report.errorText;
            else
                *text = LogError(report.errorCode, "File %s couldn't be saved.\nPlease try to use \"Save As\".", path);
        }
        return result;
    }
    data.path = path;
    data.modified = false;
    data.loaded = true;
    data.file = report.written;
    // The side now reads the saved file, so the edits' memory goes and the replaced file is let
    // go; should that fail, the bytes in memory are the same and stay.
    PieceBuffer saved;
    // Size and stamp must both fit, since another program could have put a different file at the
    // path after the rename.
    if (saved.OpenFile(path) && saved.size() == data.bytes.size() && saved.File()->Opened().SameFile(report.written))
        data.bytes = std::move(saved);
    return SaveResult::Saved;
}

} // namespace brisnal
