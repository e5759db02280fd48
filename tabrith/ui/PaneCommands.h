#pragma once
// The commands of the compare panes: their identifiers (those of the program's menus, tool bar
// and accelerators), the menu or tool-tip text and the keys, so that the frame can make its
// actions from one table and route each to the active pane (CTabrithEditView::OnCommand and
// GetCommandState).
#include <QtCore/QString>
#include <QtGui/QKeySequence>

#include <span>

enum TabrithPaneCommandId : int {
    ID_EDIT_LOWERCASE = 21303,
    ID_EDIT_UPPERCASE = 21304,
    ID_EDIT_CAPITALIZE = 21305,
    ID_REFRESH = 32787,
    ID_PREVDIFF = 32832,
    ID_NEXTDIFF = 32833,
    ID_FIRSTDIFF = 32834,
    ID_CURDIFF = 32835,
    ID_LASTDIFF = 32836,
    ID_L2R = 32837,
    ID_R2L = 32838,
    ID_COPY_L2R_ADVANCE = 32839,
    ID_COPY_R2L_ADVANCE = 32840,
    ID_APP_EXIT_TABRITH = 33102,
    ID_SYNTAX_COLOR = 33104,
    ID_SCHEME_BLUETONE = 33106,
    ID_SCHEME_LIGHTTONE = 33107,
    ID_SCHEME_WINDOWS = 33108,
    ID_SELECTLINEDIFF = 33116,
    ID_SCHEME_CUSTOM = 33124,
    ID_READONLY_LEFT = 33130,
    ID_READONLY_RIGHT = 33131,
    ID_READONLY_BOTH = 33133,
    ID_GOTO_LINE = 33134,
    ID_MATCH_BRACKET = 33139,
    ID_CONTEXT_CUT = 33173,
    ID_CONTEXT_COPY = 33174,
    ID_CONTEXT_PASTE = 33175,
    ID_TABSIZE_2 = 33180,
    ID_TABSIZE_4 = 33181,
    ID_TABSIZE_8 = 33182,
    ID_CLOSE_PANE = 57602,
    ID_EDIT_COPY = 57634,
    ID_EDIT_CUT = 57635,
    ID_EDIT_PASTE = 57637,
    ID_EDIT_REPLACE = 57641,
    ID_EDIT_UNDO = 57643,
    ID_EDIT_REDO = 57644,
    ID_NEXT_PANE = 57680,
};

/// Status-bar panes the panes keep: "RO" while a side is read-only, and each side's line-end
/// mode ("DOS", "UNIX" or "MAC"; blank while mixed line ends are allowed).
enum TabrithPaneStatusId : int {
    ID_STATUS_RIGHT_RO = 32964,
    ID_STATUS_LEFT_RO = 32965,
    ID_STATUS_RIGHT_EOL = 32968,
    ID_STATUS_LEFT_EOL = 32969,
};

struct PaneCommandState {
    bool enabled = false;
    bool checked = false;
};

struct PaneCommandInfo {
    int id;
    const char* text;        ///< the menu path or "tool tip\nshort name"
    const char* keys;        ///< portable key texts separated by "; " ("" for none)
};

/// Every pane command with its text and keys, in menu order.
std::span<const PaneCommandInfo> TabrithPaneCommands();
/// The keys of a command (empty for none or an unknown id).
QList<QKeySequence> PaneCommandKeys(int id);
