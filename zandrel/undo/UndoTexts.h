#pragma once
// The texts that show or log the undo list: the log block of LogUndoList, the plain undo-list
// box (Ctrl+Shift+Z), and the rows and the internals text of the undo history dialog. No widget:
// the dialog and the view put them on the screen.
#include "zandrel/undo/UndoRecord.h"

#include <QtCore/QList>
#include <QtCore/QString>

/// The two log lines of one record of LogUndoList: "0003:\tDelete in Left view (1 files)" and
/// its detail block.
QStringList UndoLogLines(const struct_UndoRecord* record);

/// The text of the plain undo-list box for the list: "There is no UNDO history." for none;
/// otherwise the records newest first until 40 lines are counted, then "... and more ...".
QString UndoListBoxText(const struct_UndoRecord* list);

/// One row of the undo history: "#", "Last Action", "# Files", "File/Folder(s)".
struct UndoHistoryRow {
    QString number;
    QString action;
    QString files;
    QString paths;
};
UndoHistoryRow UndoHistoryRowOf(const struct_UndoRecord* record);

/// The internals text of the chosen records (selected[i]: the i-th record of the list).
QString UndoInternalsText(const struct_UndoRecord* list, const QList<bool>& selected);
