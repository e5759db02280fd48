#pragma once
// The records of the editor's undo history: the plain record that every text buffer keeps and
// the action codes with their descriptions.
#include "editlib/buffer/TextPosition.h"

#include <QtCore/QString>
#include <QtCore/QtGlobal>

/// What an edit was, recorded with it.
enum UndoActionCode : int {
    UndoActionNone = 0,
    UndoActionPaste = 1,
    UndoActionDeleteSelection = 2,
    UndoActionCut = 3,
    UndoActionTyping = 4,
    UndoActionBackspace = 5,
    UndoActionIndent = 6,
    UndoActionDragAndDrop = 7,
    UndoActionReplace = 8,
    UndoActionDelete = 9,
    UndoActionAutoIndent = 10,
    UndoActionLowercase = 13,
    UndoActionUppercase = 14,
    UndoActionCapitalize = 16,
    UndoActionCopyAcross = 100,   ///< a difference copied from the other side
};

/// Record flag bits.
enum UndoRecordFlags : quint32 {
    UndoInsertion = 0x1,      ///< set: the text was inserted; clear: removed
    UndoGroupStart = 0x100,   ///< the first record of an undo step
};

/// One recorded edit, in apparent line numbers as they were at the time of the edit.
struct SlateUndoRecord {
    quint32 flags = 0;
    TextPosition start;        ///< where the text began
    TextPosition end;          ///< where inserted text ended; (0, -1) for a removal
    int action = UndoActionNone;
    QString text;              ///< the inserted or removed text, line ends as they were

    bool isInsertion() const { return (flags & UndoInsertion) != 0; }
    bool startsGroup() const { return (flags & UndoGroupStart) != 0; }
};

/// The string number of an action's description: 8620 to 8638 for the codes 1 to 19 in the
/// order of the table, 8619 ("Unknown") for any other code.
int UndoActionStringId(int action);
