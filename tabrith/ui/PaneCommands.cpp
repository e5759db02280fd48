/*
 * Keeps the pane commands in one constant table and answers queries from it. TabrithPaneCommands
 * exposes the table for building actions, and PaneCommandKeys looks up one id and parses its key
 * text. Nothing here changes at run time, so the calls need no order.
 */
#include "tabrith/ui/PaneCommands.h"

namespace {

// Text and keys are separate strings: the shortcut shown after a tab or in parentheses is display
// text, while the third column is what gets parsed, so a changed key has to be edited in both.
// Some entries, such as ID_NEXT_PANE, have an empty text, which a caller building menus must allow
// for.
constexpr PaneCommandInfo kCommands[] = {
    {ID_FIRSTDIFF, "Scroll to the first difference\nFirst Diff (Alt+Home)", "Alt+Home"},
    {ID_LASTDIFF, "Scroll to the last difference\nLast Diff (Alt+End)", "Alt+End"},
    {ID_NEXTDIFF, "Scroll to the next difference\nNext Diff (Alt+Down)", "Alt+Down; F8"},
    {ID_PREVDIFF, "Scroll to the previous difference\nPrev Diff (Alt+Up)", "Alt+Up; F7"},
    {ID_CURDIFF, "Scroll to the current difference\nCurrent Diff (Alt+Enter)", "Alt+Return"},
    {ID_L2R, "Copy the selected text to the right file\nCopy Right (Alt+Right)", "Alt+Right"},
    {ID_R2L, "Copy the selected text to the left file\nCopy Left (Alt+Left)", "Alt+Left"},
    {ID_COPY_L2R_ADVANCE, "Copy difference to right and advance to next\nCopy Right and Advance (Ctrl+Alt+Right)",
     "Ctrl+Alt+Right"},
    {ID_COPY_R2L_ADVANCE, "Copy difference to left and advance to next\nCopy Left and Advance (Ctrl+Alt+Left)",
     "Ctrl+Alt+Left"},
    {ID_SELECTLINEDIFF, "&View > Hilite Currentline &Diff\tCtrl+N", "Ctrl+N"},
    {ID_SYNTAX_COLOR, "&Options > &Color Options > Enable &Syntax Coloring", ""},
    {ID_SCHEME_BLUETONE, "&BlueTone Color", ""},
    {ID_SCHEME_LIGHTTONE, "&LightTone Color", ""},
    {ID_SCHEME_WINDOWS, "Windows &Default Color", ""},
    {ID_SCHEME_CUSTOM, "&Options > &Color Options > &Custom Color...", ""},
    {ID_REFRESH, "&View > Refre&sh\tF5", "F5"},
    {ID_NEXT_PANE, "", "Ctrl+Tab"},
    {ID_GOTO_LINE, "&Edit > &Goto...\tCtrl+G", "Ctrl+G"},
    {ID_MATCH_BRACKET, "", "Ctrl+]"},
    {ID_EDIT_COPY, "&Edit > &Copy\tCtrl+C", "Ctrl+C; Ctrl+Ins"},
    {ID_EDIT_CUT, "&Edit > Cu&t\tCtrl+X", "Ctrl+X; Shift+Del"},
    {ID_EDIT_PASTE, "&Edit > &Paste\tCtrl+V", "Ctrl+V; Shift+Ins"},
    {ID_EDIT_REPLACE, "&Edit > R&eplace...\tCtrl+H", "Ctrl+H"},
    {ID_EDIT_LOWERCASE, "&Edit > Ad&vanced > Make &Lowercase", ""},
    {ID_EDIT_UPPERCASE, "&Edit > Ad&vanced > Make &Uppercase", ""},
    {ID_EDIT_CAPITALIZE, "&Edit > Ad&vanced > Make &Capitalize", ""},
    {ID_EDIT_UNDO, "&Edit > &Undo\tCtrl+Z", "Ctrl+Z; Alt+Backspace"},
    {ID_EDIT_REDO, "&Edit > Red&o\tCtrl+Y", "Ctrl+Y; Ctrl+Shift+Z"},
    {ID_READONLY_LEFT, "&Edit > Make &Read-Only > &Left View", ""},
    {ID_READONLY_RIGHT, "&Edit > Make &Read-Only > &Right View", ""},
    {ID_READONLY_BOTH, "&Edit > Make &Read-Only > &Both Views", ""},
    {ID_TABSIZE_2, "&Options > &Tab size > 2", ""},
    {ID_TABSIZE_4, "&Options > &Tab size > 4", ""},
    {ID_TABSIZE_8, "&Options > &Tab size > 8", ""},
    {ID_CONTEXT_CUT, "Cut", ""},
    {ID_CONTEXT_COPY, "Copy", ""},
    {ID_CONTEXT_PASTE, "Paste", ""},
    {ID_CLOSE_PANE, "", ""},
};

} // namespace

std::span<const PaneCommandInfo> TabrithPaneCommands()
{
    // The span points into the static table, so it stays valid for the whole run and no entry is
    // copied.
    return kCommands;
}

QList<QKeySequence> PaneCommandKeys(int id)
{
    for (const PaneCommandInfo& info : kCommands) {
        // Ids are expected to be unique, as the first match wins. ID_NEXTDIFF holds "Alt+Down; F8"
        // and gives two sequences. PortableText keeps the parsing independent of the user's
        // language.
        if (info.id == id)
            return QKeySequence::listFromString(QString::fromLatin1(info.keys), QKeySequence::PortableText);
    }
    // Also reached for ids of the enum that have no table entry, such as ID_APP_EXIT_TABRITH.
    return {};
}
