#pragma once
// CMainFrame: the hex compare program's main window. It holds the document and the one view,
// the menus and the tool bar (the view's commands and its own: open, open right file, the
// conversion tool, help, About, exit), the status bar (the owner-drawn message pane and the
// edit-mode pane), dropped files, the title, and the window placement in the "Settings" value
// "WindowPos", whose width always follows the bytes per line and the one-or-both-files mode.
#include "brisnal/app/BrisnalDoc.h"
#include "brisnal/app/BrisnalFrameLink.h"

#include "Common/registry/WindowPlacement.h"

#include <QtCore/QElapsedTimer>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMainWindow>

class CBrisnalView;

/// Command ids of the frame and the application.
enum BrisnalFrameCommand : int {
    ID_FILE_OPEN = 57601,
    ID_OPEN_RIGHT_FILE = 32771,
    ID_HEX_CONVERSION = 32782,
    ID_APP_ABOUT = 57664,
    ID_HELP_CONTENTS = 32829,
    ID_APP_EXIT = 57665,
    ID_ESCAPE = 32772,
    ID_FILE_NEW = 57600,
};

/// The status bar's message pane: a text drawn 2 pixels from the left edge in its own colour,
/// on its own background or, with an invalid background, on the status bar's.
class CMessagePane : public QLabel {
public:
    explicit CMessagePane(QWidget* parent = nullptr) : QLabel(parent) {}
    void SetMessage(const QString& text, const QColor& textColour, const QColor& background);
    QColor m_textColour;
    QColor m_background;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class CMainFrame : public QMainWindow, public CBrisnalFrameLink {
    Q_OBJECT

public:
    /// modulePath: the program file (for the About box).
    explicit CMainFrame(const QString& modulePath);
    ~CMainFrame() override;

    CBrisnalView* GetView() const { return m_pView; }
    CBrisnalDoc& GetDocument() { return m_doc; }
    QAction* Action(int id) const;
    /// Runs a command of the frame or the view as its menu item would.
    void RunCommand(int id);

    // CBrisnalFrameLink
    void SetMessagePane(const QString& text, const QColor& textColour, const QColor& background) override;
    void SetEditModePane(const QString& text) override;
    int DataPerLine() const override { return m_nDataPerLine; }
    void SetDataPerLine(int bytes) override { m_nDataPerLine = bytes; }
    int Mode() const override { return m_nMode; }
    void SetMode(int mode) override { m_nMode = mode; }
    void ReapplyPlacement() override;
    void RebuildTitle() override;

    /// The window title for the view's paths.
    QString BuildTitle() const;
    /// The window width for the mode and the bytes per line.
    int WindowWidth() const;
    /// The stored placement with its width corrected; false when the stored text is not one.
    bool ReadPlacement(WINDOWPLACEMENT& placement) const;
    /// Applies the stored placement (and shows the window by its show command), or just shows.
    void ApplyPlacement();
    /// Writes the window's placement (flags 0).
    void SaveWindowPlacement();

    /// File Open, Open Right File.
    void OnFileOpen();
    void OnOpenRightFile();
    /// Dropped paths at pos (frame coordinates).
    void DropFiles(const QStringList& paths, const QPoint& pos);
    /// Esc: a second Esc within 2 seconds of the first ends the program.
    void OnEscape();

    CMessagePane* MessagePane() const { return m_pMessage; }
    QLabel* EditModePane() const { return m_pEditMode; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void CreateMenusAndBars();
    QAction* AddFrameCommand(int id, const QString& text, const QKeySequence& key, std::function<void()> run);
    /// One open dialog; empty when cancelled.
    QString AskForFile(const QString& title, const QString& initialFolder);
    void ProbeTheme();

    QString m_strModulePath;
    CBrisnalDoc m_doc;
    CBrisnalView* m_pView;
    int m_nDataPerLine = 16;
    int m_nMode = 2;
    CMessagePane* m_pMessage;
    QLabel* m_pEditMode;
    QHash<int, QAction*> m_actions;
    QElapsedTimer m_lastEscape;
};
