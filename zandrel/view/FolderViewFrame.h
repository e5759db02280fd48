#pragma once
// CFolderViewFrame: what the folder view (CZandrelView) asks of the window around it: the
// document folders are opened through, the folder history, the root folder bars, the status
// panes and the auto-refresh timers. The roots are the document's; the view reads them through
// its model. The folder compare program's main frame implements it; a program that shows the
// folder view in a frame of its own implements it there.
#include <QtCore/QString>

class CDropCombo;
class CZandrelDoc;

class CFolderViewFrame {
public:
    virtual ~CFolderViewFrame() = default;

    // ---- Document, history ---------------------------------------------------------------
    /// The document folders are opened through; null when there is none.
    virtual CZandrelDoc* GetActiveDocument() const = 0;
    /// Opens a path through the document (a folder fills the root slot m_nNextFile); then the
    /// frame's commands and title follow the new state. True when a comparison was loaded.
    virtual bool OpenDocument(const QString& path) = 0;
    /// Stores a non-empty (trimmed) path as the newest entry of the folder history and puts it
    /// at the top of that side's path box, selected; the view gets the focus.
    virtual void AddFolderToHistory(const QString& path, int side) = 0;
    /// The folder pickers of the left and the right root.
    virtual void OpenLeftFolder() = 0;
    virtual void OpenRightFolder() = 0;

    // ---- Root folder bars and status panes -----------------------------------------------
    /// The path box of a side's root folder bar (0 left, 1 right); never null.
    virtual CDropCombo* PathCombo(int side) const = 0;
    /// The path bars stop (false) or resume (true) redrawing.
    virtual void SetPathBarsRedraw(bool on) = 0;
    /// Lays the path bars out for bands of width pixels (the view's half width).
    virtual void ResizePathBars(int width) = 0;
    /// Pane 1 shows the left root, pane 2 the right root.
    virtual void SetStatusPaneText(int pane, const QString& text) = 0;
    /// Pane 0 gets width 0, panes 1 and 2 halfWidth each.
    virtual void SetStatusPaneWidths(int halfWidth) = 0;

    // ---- Auto refresh --------------------------------------------------------------------
    /// Stop the auto-refresh timer around a load, and arm it again if it ran.
    virtual void StopTimers() = 0;
    virtual void RestartTimers() = 0;
};
