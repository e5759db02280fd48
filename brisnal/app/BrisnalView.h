#pragma once
// CBrisnalView: the one view of the hex compare program. It owns the two files (a
// brisnal::HexPair: mapped, with edits over the mapping) and the hex edit control that shows
// them over the whole view, and carries every command on the data: difference navigation,
// find, bytes per line, one or both files, edit and insert mode, save. The compare, find, edit
// and save logic is brisnal_core's; the view asks the user, shows the outcome and keeps the
// commands' states. The main frame is reached through CBrisnalFrameLink.
#include "brisnal/app/HexEditCtrl.h"

#include "brisnal/core/HexPair.h"

#include <QtCore/QHash>
#include <QtGui/QKeySequence>
#include <QtWidgets/QWidget>

#include <functional>

class CBrisnalFrameLink;
class QAction;

/// Command ids of the view, kept as the program numbers them.
enum BrisnalViewCommand : int {
    ID_EDIT_FIND = 57636,
    ID_FIND_NEXT = 32773,
    ID_FIND_PREVIOUS = 32774,
    ID_FIRST_DIFF = 32780,
    ID_NEXT_DIFF = 32777,
    ID_PREV_DIFF = 32778,
    ID_LAST_DIFF = 32779,
    ID_DATA_8 = 32788,
    ID_DATA_12 = 32789,
    ID_DATA_16 = 32790,
    ID_SINGLE_VIEW = 32793,
    ID_BOTH_VIEW = 32795,
    ID_EDIT_MODE = 32799,
    ID_FILE_SAVE = 57603,
    ID_SAVE_LEFT = 32803,
    ID_SAVE_RIGHT = 32808,
    ID_SAVE_AS_LEFT = 32805,
    ID_SAVE_AS_RIGHT = 32810,
    ID_NEXT_AREA = 32817,
    ID_PREV_AREA = 32819,
};

class CBrisnalView : public QWidget {
    Q_OBJECT

public:
    explicit CBrisnalView(CBrisnalFrameLink& frame, QWidget* parent = nullptr);
    ~CBrisnalView() override;

    /// The view's command of that id (for the frame's menus and tool bar); null for none.
    QAction* Action(int id) const { return m_actions.value(id); }
    /// Runs a command as its menu item would (a disabled command does nothing).
    void RunCommand(int id);
    /// Sets the enabled and checked states of the commands.
    void UpdateCommandUI();

    /// The initial update (also File New): control reset, edit and insert mode from the settings.
    void OnInitialUpdate();
    /// Loads both sides afresh from leftPath and rightPath, then recompares.
    void OpenFiles(const QString& leftPath, const QString& rightPath);
    /// Loads one side (a dropped file), then recompares.
    void LoadFile(int side, const QString& path);
    /// Recompares after a load and resets the selection and the find.
    void RefreshCompare();
    /// Recomputes the difference summary; false when neither side has a path.
    bool CompareFiles();
    /// After an edit of the control: recompares without any message, the find kept.
    void SyncFromControl();

    /// Find Next (forward) and Find Previous.
    void FindAgain(bool forward);
    /// Searches side m_nFindSide from m_nFindPos with the stored find, reports it in the status
    /// pane and selects the hit. Returns the hit's length, 0 when nothing was found.
    int FindAndSelect(bool fromCurrent, bool centreHit);
    /// The find's status text and colours.
    void ShowFindResult(const QString& text, int type, bool matchCase, bool forward, bool found);

    /// Saves a modified side to its path; false (and a message) when the save failed.
    bool SaveFile(int side);
    /// Asks for a new path and saves there; true when saved.
    bool SaveFileAs(int side);
    /// "File is modified: ... Do you want to save?"; false only when the save was wanted and
    /// failed (the side must then be kept).
    bool AskSave(int side);
    /// Offers every modified side for saving before the program ends; false when a save failed
    /// and the program must stay.
    bool CanClose();
    void SetDataPerLine(int bytes);
    void SetSingleView(bool single);
    void ToggleEditMode();
    void ToggleInsertMode();

    CHexEditCtrl* HexCtrl() const { return m_pHexCtrl; }
    brisnal::HexPair& Pair() { return m_pair; }

    QString m_strPath[2];
    int m_nNextSlot = 0;
    QString m_strFindText;
    int m_nFindType = 0;
    int m_nFindFrom = 0;
    int m_nFindDirection = 1;
    int m_nFindSide = 0;
    qint64 m_nFindPos = 0;
    qint64 m_nFindStartPos = -1;
    bool m_bFindMatchCase = false;
    bool m_bEditMode = false;
    bool m_bInsertMode = false;

signals:
    /// The paths shown changed (the frame rebuilds its title).
    void PathsChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    /// Steps 1 to 3 of a load for one side; false when the side was kept because its unsaved
    /// changes could not be saved.
    bool LoadSide(int side, const QString& path);
    /// Selects a run and shows its start.
    void SelectRun(qint64 start, qint64 end);
    /// Control flags from the modes, repaint, and the edit-mode pane.
    void ApplyModes();
    QAction* AddCommand(int id, const QString& text, const QKeySequence& key, std::function<void()> run);
    void OpenFindDialog();
    /// Logs and shows a failed save of path with the reason HexPair gave.
    void ReportSaveFailure(const QString& path, const QString& reason, brisnal::SaveResult result);

    CBrisnalFrameLink& m_frame;
    brisnal::HexPair m_pair;
    CHexEditCtrl* m_pHexCtrl;
    QHash<int, QAction*> m_actions;
};
