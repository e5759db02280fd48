#pragma once
// The ghost-line buffer's undo record: an edit recorded in real line numbers with ghost
// offsets, so that it still finds its place after the ghost lines were rearranged.
#include "editlib/buffer/UndoRecords.h"

#include <QtCore/QString>
#include <QtCore/QtGlobal>

#include <vector>

struct GhostUndoRecord {
    quint32 flags = 0;          ///< UndoInsertion, UndoGroupStart (as the plain record's)
    int startX = 0;
    int startReal = 0;
    int endX = 0;
    int endReal = 0;            ///< -1 for a removal (its end is not used)
    int startGhostOffset = 0;
    int endGhostOffset = 0;
    // Where Redo applies the edit again; filled each time the record is undone.
    int redoStartX = 0;
    int redoStartReal = 0;
    int redoEndX = 0;           ///< -1 for insertion records
    int redoEndReal = 0;
    int redoStartGhostOffset = 0;
    int redoEndGhostOffset = 0;
    int realLinesInserted = 0;  ///< insertions: real lines the insertion added
    int realLinesRemoved = 0;   ///< removals: real lines the removal touched
    int action = UndoActionNone;
    QString text;               ///< ghost lines contribute nothing to it
    /// Removals: offsets in text of LFs that began a line of their own after a line ending in
    /// a lone CR. Read back as text, such a CR and LF would become one line end, and every
    /// later real line number would be off by one.
    std::vector<int> crSplits;

    bool isInsertion() const { return (flags & UndoInsertion) != 0; }
    bool startsGroup() const { return (flags & UndoGroupStart) != 0; }
};
