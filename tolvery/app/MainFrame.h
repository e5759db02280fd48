#pragma once
// CMainFrame: the document viewer's main window: menus, a tool bar (File Open, Copy, About), a
// status bar and the area that holds one CFChildFrm per document. It keeps its placement in
// "Settings"/"WindowPos", tiles the document windows side by side, and tiles them again when it
// is resized by more than 50 pixels while the two documents of "-TILE_VERT" are shown.
#include "Common/registry/WindowPlacement.h"

#include <QtWidgets/QMainWindow>

class CFChildFrm;
class CTolveryView;
class QLabel;
class QMdiArea;

class CMainFrame : public QMainWindow {
public:
    CMainFrame();
    ~CMainFrame() override;

    /// Opens path as a document of its own window (visible). False, with a message box, when it
    /// cannot be shown.
    bool OpenDocument(const QString& path);
    /// File Open (Ctrl+O): enabled only while the document converter is installed.
    void OnFileOpen();
    /// The document windows side by side, each the area's full height.
    void TileVertically();
    /// Shows the window with the stored placement (showCmd other than 1 replaces the stored
    /// one); without a whole stored placement, with showCmd.
    void RestoreWindowPlacement(unsigned showCmd);
    /// Writes "WindowPos" (flags 2 when maximised).
    void SaveWindowPlacement();

    /// The re-tiling rule of a resize from previous to size.
    static bool ShouldRetile(QSize previous, QSize size, bool tileFlag, bool documentsSet);

    QMdiArea* Area() const { return m_area; }
    QList<CFChildFrm*> Frames() const;
    CTolveryView* ActiveView() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void CreateMenusAndBars();
    void UpdateCommandUI();

    QMdiArea* m_area;
    QLabel* m_pPage;
    QSize m_lastSize;
    QList<QAction*> m_viewActions;
    QAction* m_pOpen = nullptr;
    QAction* m_pCopy = nullptr;
    QAction* m_pRender = nullptr;
};
