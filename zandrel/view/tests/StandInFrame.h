#pragma once
// StandInFrame: the window a test puts the folder view in when no program's main frame is
// wanted. It is the view's CFolderViewFrame with a document of its own, two plain path boxes
// above the view, and no menus, bars, timers or title of a program; it notes what the view
// asked of it (history entries, pane texts, bar widths, timer stops) for the test to read.
#include "zandrel/model/ZandrelDoc.h"
#include "zandrel/view/FolderViewFrame.h"

#include <QtCore/QStringList>
#include <QtWidgets/QWidget>

#include <memory>

class CZandrelView;
struct DisplayFilter;

namespace zandreltest {

class StandInFrame : public QWidget, public CFolderViewFrame {
public:
    /// filter is the view's live display filter; it outlives the frame.
    explicit StandInFrame(const DisplayFilter& filter);
    ~StandInFrame() override;

    /// The two roots of the comparison: the document's.
    RootFolders& GetRootFolders() { return m_doc->GetRootFolders(); }

    CZandrelDoc* GetActiveDocument() const override { return m_doc.get(); }
    /// Opens a path through the document, as a frame does; true when a comparison was loaded.
    bool OpenDocument(const QString& path) override { return m_doc->OnOpenDocument(path); }
    /// Noted as "side:path"; the path boxes stay as they are.
    void AddFolderToHistory(const QString& path, int side) override;
    /// No folder pickers: a stand-in has no question to ask.
    void OpenLeftFolder() override {}
    void OpenRightFolder() override {}
    CDropCombo* PathCombo(int side) const override { return m_combos[side]; }
    void SetPathBarsRedraw(bool) override {}
    void ResizePathBars(int width) override { barWidth = width; }
    void SetStatusPaneText(int pane, const QString& text) override;
    void SetStatusPaneWidths(int) override {}
    void StopTimers() override { ++timerStops; }
    void RestartTimers() override { ++timerRestarts; }

    CZandrelView* view = nullptr;
    /// The history entries as "side:path", oldest first.
    QStringList history;
    QString panes[3];
    int barWidth = -1;
    int timerStops = 0;
    int timerRestarts = 0;

private:
    CDropCombo* m_combos[2] = {};
    std::unique_ptr<CZandrelDoc> m_doc;
};

} // namespace zandreltest
