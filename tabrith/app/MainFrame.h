#pragma once
// CMainFrame: the one main window of Tabrith. It holds the compare document and lays out the
// compare: the compare area, a message status bar (message, info, the difference counter) and
// the compare status bar with each side's caret position, read-only mark and line-end mode. It
// opens and closes the pair (menu, command line, command lines handed over by a later start),
// keeps the recent files of each side, the window placement, and the wide layouts; on close it
// asks about unsaved sides first.
#include "tabrith/core/doc/TabrithDoc.h"
#include "tabrith/app/ProfileExchange.h"
#include "tabrith/ui/TabrithEditView.h"

#include "Common/ui/StatusWaitCursor.h"

#include <QtCore/QHash>
#include <QtWidgets/QMainWindow>

class CTabrithApp;
class QAction;
class QLabel;
class CTabrithClientArea;
class ToolBarXPThemes;
struct LineRequest;

/// Commands of the frame's menus and tool bar beside the panes' (tabrith/ui/PaneCommands.h) and
/// the document's (TabrithDocCommand).
enum TabrithFrameCommand {
    ID_FILE_OPEN_LEFT = 33143,
    ID_FILE_OPEN_RIGHT = 33144,
    ID_FILE_CLOSE_LEFT = 33148,
    ID_FILE_CLOSE_RIGHT = 33149,
    ID_APP_EXIT = 33102,
    ID_VIEW_LOCATION_BAR = 32820,
    ID_WIDE_LEFT_OFF = 33187,
    ID_WIDE_LEFT_ON = 33189,
    ID_WIDE_RIGHT_ON = 33190,
    ID_WIDE_RIGHT_OFF = 33191,
    ID_WIDE_LEFT = 33151,
    ID_WIDE_RIGHT = 33152,
    ID_WIDTH_DOUBLE = 33193,
    ID_WIDTH_HALF = 33194,
    ID_WIDTH_WIDER = 33195,
    ID_WIDTH_NARROWER = 33196,
    ID_HELP_TABRITH = 33165,
    ID_APP_ABOUT = 57664,
    ID_SELECT_FONT = 32816,
    ID_ASSOCIATE_OPEN = 33159,
    ID_ASSOCIATE_VIEW = 33160,
    ID_SIMILAR_FORMATS = 33169,
    ID_EDIT_FIND = 57636,
    ID_EDIT_FIND_NEXT = 33122,
    ID_EDIT_FIND_PREVIOUS = 33121,
    ID_INCREMENTAL_FORWARD = 21228,
    ID_INCREMENTAL_BACKWARD = 21229,
    ID_FILE_PRINT = 57607,
    ID_FILE_PRINT_DIRECT = 57608,
};

/// The caret report of one pane, shown in the compare status bar.
struct CaretReport {
    QString lineText;
    int column = 0;
    int columnCount = 0;
    int character = 0;
    int characterCount = 0;
    QString lineEnd;
};

class CMainFrame : public QMainWindow, public IStatusDisplay {
    Q_OBJECT

public:
    explicit CMainFrame(CTabrithApp& app);
    ~CMainFrame() override;

    CTabrithDoc& GetDocument() { return m_doc; }
    CTabrithClientArea* GetClientArea() const { return m_area; }

    /// Opens a pair (flag bit 0: not into the recent files; bit 1: read-only). False when
    /// nothing could be opened.
    bool OpenFiles(const QString& left, const QString& right, int leftFlags, int rightFlags);
    /// 0 opened; otherwise the document's open result (2 without a pair opened).
    int OpenDocs(const QString& left, const QString& right, bool leftReadOnly, bool rightReadOnly, int leftCodePage,
                 int rightCodePage);
    /// Newest first in "Files\Left" or "Files\Right", at most limit entries.
    static void AddRecentFile(const QString& path, const QString& section, int limit = 20);

    /// Places the window before it is shown: at the first call the "Settings" values
    /// "MainLeft", "MainTop", "MainRight", "MainBottom" and "MainMax"; then "WindowPos" when it
    /// can be read (a minimised window comes back normal). Nothing is shown here.
    void RestoreWindowPos();
    void WriteWindowPos();

    /// Runs a command of the menus and tool bar: the frame's, a pane's (for the active pane)
    /// or the document's.
    void OnCommand(int command);
    QAction* Action(int command) const { return m_actions.value(command); }
    void UpdateCommandStates();

    /// The caret report of a side (0 left, 1 right) into the compare status bar.
    void SetLineInfo(int side, const CaretReport& report);
    QString StatusPaneText(int pane) const;
    QString DiffCounterText() const;
    QString PathBarText(int side) const;
    bool IsWideLeft() const { return m_wideLeft; }
    bool IsWideRight() const { return m_wideRight; }
    /// The panes' font and the built-in default.
    const LogFont& PaneFont() const { return m_font; }
    static LogFont DefaultFont() { return LogFont(); }

    /// The counter, the status panes and the commands' states, after the views changed.
    void UpdateAllViews();

    // IStatusDisplay: the message pane of the status bar.
    QString ChangeText(const QString& text) override;
    void SetText(const QString& text) override;
    void RestoreText(const QString& endingText, const QString& textBack) override;
    QString MessageText() const;

    /// A dropped file, as the drop handler takes it: onLeftPane when it landed on the left.
    void OnDropFile(const QString& path, bool onLeftPane);

    /// The pair last passed to OpenFiles.
    QString m_lastLeftPath;
    QString m_lastRightPath;

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void CreateActions();
    void CreateMenusAndToolBar();
    void CreateStatusBars();
    QAction* AddAction(int command, const QString& text, const QKeySequence& key = {}, bool checkable = false);
    void AddPaneActions();
    QMenu* MenuAt(const QStringList& path);
    void OpenOneSide(bool left);
    void CloseOneSide(bool left);
    void SetWideLeft(bool on);
    void SetWideRight(bool on);
    void ChangeWidth(int mode);
    void ApplyCommandLineRequests();
    void ApplyLineRequest(const LineRequest& request);
    void UpdateStatusPanes();
    /// A search's report in the message pane, in its colours.
    void ShowFindStatus(const CSlateTextView::FindStatus& status);
    void SelectFont();
    void ApplyFont();

    /// A pane's caret report for the compare status bar.
    class TabrithStatus : public ITabrithEditStatus {
    public:
        TabrithStatus(CMainFrame& frame, int side) : m_frame(frame), m_side(side) {}
        void SetLineInfo(const QString& line, int column, int columnCount, int character, int characterCount,
                         const QString& lineEnd) override
        {
            m_frame.SetLineInfo(m_side, {line, column, columnCount, character, characterCount, lineEnd});
        }

    private:
        CMainFrame& m_frame;
        int m_side;
    };

    CTabrithApp& m_app;
    CTabrithDoc m_doc;
    CTabrithClientArea* m_area = nullptr;
    TabrithStatus m_leftStatus{*this, 0};
    TabrithStatus m_rightStatus{*this, 1};
    QHash<int, QAction*> m_actions;
    QList<int> m_paneCommands;
    ToolBarXPThemes* m_toolBar = nullptr;
    QLabel* m_messagePane = nullptr;
    QLabel* m_diffCounter = nullptr;
    QLabel* m_statusPanes[6] = {};
    CaretReport m_carets[2];
    bool m_caretSet[2] = {false, false};
    LogFont m_font;
    bool m_firstShow = true;
    bool m_wideLeft = false;
    bool m_wideRight = false;
};
