#pragma once
// CTabrithClientArea: the compare area of the text compare program's main frame, in one widget:
// the location pane at the left, and beside it the path bar above the splitter that holds the
// two compare panes. It links the panes with a CTabrithDoc (as its ITabrithPane panes) and
// is the document's ITabrithDocHost: path texts go to the path bar, the title and a "views
// updated" notice to the frame's handlers, the active pane is the one that had the focus last.
//
// Use in the main frame:
//
//     CTabrithDoc& doc = ...;                       // outlives the area
//     auto* area = new CTabrithClientArea(doc, this);
//     setCentralWidget(area);
//     area->SetTitleHandler([this](const QString& title) { setWindowTitle(title); });
//     area->SetViewsUpdatedHandler([this] { /* status counter: doc.GetDiffCounterText() */ });
//     area->SetFrameCommandHandler([this](int id) { /* 33102: exit */ });
//     area->SetPaneChangedHandler([this] { /* actions' states: area->GetCommandState(id) */ });
//     area->GetPane(true)->SetStatusSink(&leftStatus);    // ITabrithEditStatus, optional
//     area->SetFont(frameFont);                           // optional
//     area->OpenDocuments(left, right, 0, 0, 0, 0);
//
// Menu and tool-bar actions of the pane commands (PaneCommands.h: ids, texts and keys) call
// RunCommand(id) and take their enabled and checked states from GetCommandState(id); both go to
// the active pane. The states are to be taken again whenever the pane-changed handler runs, so
// that a key of a command finds it enabled right after the edit that enabled it. The frame's
// colour table (SetColorTable) gets entries 20-23 from a colour scheme command; the colour
// scheme dialog comes in through CTabrithEditView::SetCustomColorDialog,
// Go To asks with the go-to dialog unless SetGotoPrompt gives another way. The document's
// compare-option commands stay the document's (CTabrithDoc::OnCommand).
#include "tabrith/ui/EditorFilePathBar.h"
#include "tabrith/ui/LocationView.h"
#include "tabrith/ui/SplitterWndEx.h"
#include "tabrith/ui/TabrithEditView.h"

#include <QtWidgets/QWidget>

#include <functional>

class QSplitter;

class CTabrithClientArea : public QWidget, public ITabrithDocHost {
public:
    explicit CTabrithClientArea(CTabrithDoc& document, QWidget* parent = nullptr);
    ~CTabrithClientArea() override;

    /// Opens a pair through the document (its result: 0 opened, 1 binary, 2 not loaded), then
    /// lets edits start rescans, shows the location pane for a pair of two files and links it.
    int OpenDocuments(const QString& left, const QString& right, int leftReadOnly = 0, int rightReadOnly = 0,
                      int leftCodePage = 0, int rightCodePage = 0);

    CTabrithDoc& GetDocument() const { return m_document; }
    CTabrithEditView* GetPane(bool left) const { return left ? m_leftPane : m_rightPane; }
    CTabrithEditView* GetActiveView() const;
    CEditorFilePathBar* GetPathBar() const { return m_pathBar; }
    CSplitterWndEx* GetSplitter() const { return m_splitter; }
    CLocationBar* GetLocationBar() const { return m_locationBar; }
    CLocationView* GetLocationView() const { return m_locationBar->GetView(); }

    /// The colour table both panes draw with (the area's own until the frame gives one).
    void SetColorTable(SyntaxColors* table);
    SyntaxColors* GetColorTable() const { return m_leftPane->GetColorTable(); }
    /// The frame's screen font for both panes.
    void SetFont(const SlateLogFont& font);
    void SetTitleHandler(std::function<void(const QString&)> handler) { m_titleHandler = std::move(handler); }
    void SetViewsUpdatedHandler(std::function<void()> handler) { m_viewsUpdated = std::move(handler); }
    /// Called whenever the states of the pane commands may have changed without a command: an
    /// edit, a caret or selection move, another active pane.
    void SetPaneChangedHandler(std::function<void()> handler) { m_paneChanged = std::move(handler); }
    void SetFrameCommandHandler(std::function<void(int)> handler);
    void SetGotoPrompt(CTabrithEditView::GotoPrompt prompt);

    /// The pane commands, for the active pane.
    bool RunCommand(int id);
    PaneCommandState GetCommandState(int id) const;

    // ---- ITabrithDocHost ----
    void SetPathBarText(int bar, const QString& text) override;
    void SetTitle(const QString& title) override;
    void UpdateAllViews() override;
    ITabrithPane* GetActivePane() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LayoutPathFields();
    void PaneChanged();

    CTabrithDoc& m_document;
    SyntaxColors m_ownColors;
    CLocationBar* m_locationBar;
    CEditorFilePathBar* m_pathBar;
    CSplitterWndEx* m_splitter;
    CTabrithEditView* m_leftPane;
    CTabrithEditView* m_rightPane;
    QSplitter* m_outer;
    bool m_leftActive = true;
    std::function<void(const QString&)> m_titleHandler;
    std::function<void()> m_viewsUpdated;
    std::function<void()> m_paneChanged;
};
