#include "brisnal/core/HexPair.h"

#include "brisnal/core/HexSave.h"
#include "Common/log/ProgramLog.h"

#include <algorithm>

namespace brisnal {

bool HexPair::LoadSide(int side, const QString& path, QString* errorText)
{
    SideData& data = m_sides[side];
    data.path = path;
    data.modified = false;
    data.loaded = data.bytes.OpenFile(path, errorText);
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
    return ByteAt(kLeft, offset) != ByteAt(kRight, offset);
}

bool HexPair::CompareFiles()
{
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
    return LastDiff() && !(Path(kLeft).isEmpty() && Path(kRight).isEmpty()) && high <= m_summary.last.start
        && DiffRun{low, high} != m_summary.last;
}

bool HexPair::CanPrevDiff(qint64 low, qint64 high) const
{
    return FirstDiff() && !(Path(kLeft).isEmpty() && Path(kRight).isEmpty()) && low >= m_summary.first.start
        && DiffRun{low, high} != m_summary.first;
}

bool HexPair::SaveSide(int side, QString* errorText)
{
    return SaveSideAs(side, Path(side), errorText);
}

bool HexPair::SaveSideAs(int side, const QString& path, QString* errorText)
{
    SideData& data = m_sides[side];
    QString reason;
    int code = 0;
    bool created = false;
    if (path.isEmpty() || !SaveBytes(data.bytes, path, &reason, &code, &created)) {
        if (errorText) {
            if (!created)
                *errorText = QStringLiteral("Couldn't create file: ") + reason;
            else
                *errorText = LogError(code, "File %s couldn't be saved.\nPlease try to use \"Save As\".", path);
        }
        return false;
    }
    data.path = path;
    data.modified = false;
    data.loaded = true;
    // The side now reads the saved file, so the edits' memory goes and the replaced file is let
    // go; should that fail, the bytes in memory are the same and stay.
    PieceBuffer saved;
    if (saved.OpenFile(path) && saved.size() == data.bytes.size())
        data.bytes = std::move(saved);
    return true;
}

} // namespace brisnal
