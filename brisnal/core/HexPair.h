#pragma once
// The two files of the hex compare without any widget: for each side its path, its bytes
// (mapped, with edits in a piece table: PieceBuffer.h) and whether it holds unsaved changes;
// the summary of the difference runs, the diff navigation and the save of a side. The view
// asks it what to show and hands it the commands; message boxes are the caller's.
#include "brisnal/core/HexCompare.h"
#include "brisnal/core/HexSave.h"
#include "brisnal/core/PieceBuffer.h"

#include <QtCore/QString>
#include <QtCore/QtGlobal>

#include <optional>

namespace brisnal {

enum Side { kLeft = 0, kRight = 1 };

class HexPair {
public:
    HexPair() = default;

    /// Loads the file at path into side (the side's old bytes are let go: ask about unsaved
    /// changes first). The side's path is path whether or not it opened. False with the system's
    /// reason in errorText when the file cannot be opened or mapped; the side is then empty.
    /// A side loaded afresh is unmodified. Does not recompare (CompareFiles).
    bool LoadSide(int side, const QString& path, QString* errorText = nullptr);
    /// Empties side and forgets its path.
    void ClearSide(int side);

    const QString& Path(int side) const { return m_sides[side].path; }
    void SetPath(int side, const QString& path) { m_sides[side].path = path; }
    /// True when side was loaded with a file (its displayed path); false after a failed load.
    bool IsLoaded(int side) const { return m_sides[side].loaded; }
    const PieceBuffer& Buffer(int side) const { return m_sides[side].bytes; }
    PieceBuffer& Buffer(int side) { return m_sides[side].bytes; }
    qint64 Length(int side) const { return m_sides[side].bytes.size(); }
    qint64 MaxLength() const;
    /// The byte of side at offset, or -1 beyond its end.
    int ByteAt(int side, qint64 offset) const;
    /// Drawn in red: both sides have a path (as for the compare) and offset (below the larger
    /// length) lies beyond either end or holds two different bytes.
    bool IsDifferent(qint64 offset) const;

    bool IsModified(int side) const { return m_sides[side].modified; }
    void SetModified(int side, bool modified) { m_sides[side].modified = modified; }

    /// CompareFiles: recomputes the summary. False when neither side has a path; with one path
    /// the summary is empty (no compare).
    bool CompareFiles();
    const DiffSummary& Summary() const { return m_summary; }

    /// The runs that the four navigation commands select (HexCompare.h); First and Last are the
    /// stored ones, none when there is no run.
    std::optional<DiffRun> FirstDiff() const;
    std::optional<DiffRun> LastDiff() const;
    std::optional<DiffRun> NextDiff(qint64 low, qint64 high, bool anchorAtHigh) const;
    std::optional<DiffRun> PrevDiff(qint64 low, qint64 high, bool caretAtLow) const;

    /// The commands' enabled states for the selection low..high (anchor and caret both
    /// included): a run exists, a side has a path, and the rule of each command.
    bool CanFirstDiff(qint64 low, qint64 high) const;
    bool CanLastDiff(qint64 low, qint64 high) const;
    bool CanNextDiff(qint64 low, qint64 high) const;
    bool CanPrevDiff(qint64 low, qint64 high) const;

    /// SaveFile: writes side's bytes to a new temporary file beside its path and renames it over
    /// the path once every write and the close succeeded (HexSave.h). Only the file the side was
    /// loaded from (or last saved to) is replaced: when the path leads elsewhere now the result
    /// is NotTheLoadedFile with the question to ask in text, and only replaceOther (the user's
    /// yes) writes it, and only while the path leads to what the question named: else the result
    /// is NotTheLoadedFile again, with a new question. On success the side is unmodified and now maps the saved file. Otherwise
    /// text holds the message to show; the files on disk, the side's bytes and its modified flag
    /// stay.
    SaveResult SaveSide(int side, QString* text = nullptr, bool replaceOther = false);
    /// SaveFileAs: saves side to path (whatever stands there; the caller asks first); only when
    /// that succeeded does path become the side's path (and the side unmodified). Otherwise
    /// nothing of the side changes and text holds the message to show.
    SaveResult SaveSideAs(int side, const QString& path, QString* text = nullptr);

private:
    struct SideData {
        QString path;
        PieceBuffer bytes;
        bool loaded = false;
        bool modified = false;
        /// The file a save of the side may replace: the one loaded, then the one saved.
        MappedFile::Stamp file;
        /// What stood at the path when a save last found another file there: the one file a
        /// save the user then agreed to may replace (invalid: nothing stood there).
        MappedFile::Stamp askedAbout;
    };
    SaveResult Save(int side, const QString& path, const MappedFile::Stamp* expected, QString* text);
    SideData m_sides[2];
    DiffSummary m_summary;
};

} // namespace brisnal
