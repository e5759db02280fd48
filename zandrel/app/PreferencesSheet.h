#pragma once
// The option dialogs of the folder compare program:
//  - COptionsChange, "Preferences": the folder view's list font and status colours, the
//    columns shown and how file pairs are compared. OK hands the switches to the view and sets
//    its "rescan needed" (m_bCompareOptionsChanged) and "columns changed" flags; a colour or
//    font chosen in it takes effect at once, also when the dialog is then cancelled.
//  - ShellMenu, "Shell-Menu Configuration": which desktop entries the program offers (folder
//    menu entries and SendTo entries). OK stores the ten switches in the profile section
//    "ShellMenu" and calls onShellMenusApplied, through which the desktop registration writes
//    or removes the entries themselves.
// Both ask the dialog answer hook first (kinds "COptionsChange", id 130, and "ShellMenu",
// id 227); an answer of IDOK takes the values the controls hold, as the OK button does.
#include "zandrel/view/RowDrawing.h"

#include <QtWidgets/QDialog>

#include <array>
#include <functional>

class CZandrelView;
class QCheckBox;
class QLineEdit;
class QSpinBox;

class COptionsChange : public QDialog {
public:
    explicit COptionsChange(CZandrelView* view);

    int DoModal();
    bool OnInitDialog();
    /// Every control from the view's present settings.
    void LoadFromView();
    /// The simplified, skip and size controls follow "Compare Checksum".
    void EnableCrcControls();
    /// Replaces one of the view's four status colours at once (0 identical, 1 different, 2 left
    /// only, 3 right only) and reloads the controls from the view.
    void SetViewColor(int which, COLORREF color);
    /// The colour picker for one of the four colours.
    void ChooseColor(int which);
    /// Replaces the view's list font at once.
    void SetViewFont(const QFont& font);
    void OnChangeFont();
    void OnOK();
    void OnHelp();

    QCheckBox* m_chkVersion;
    QCheckBox* m_chkProductVersion;
    QCheckBox* m_chkTimestamp;
    QCheckBox* m_chkDetailTimestamp;
    QCheckBox* m_chkSize;
    QCheckBox* m_chkCompareTimestamp;
    QCheckBox* m_chkChecksum;
    QCheckBox* m_chkSimplifiedCrc;
    QCheckBox* m_chkSkipIfBig;
    QSpinBox* m_spinSkipMegabytes;

private:
    /// Sample texts in the view's colours.
    void paintSamples();

    CZandrelView* m_pView;
    std::array<QLineEdit*, 4> m_samples{};
    bool m_bTaken = false;
};

class ShellMenu : public QDialog {
public:
    /// The check boxes in the order of their switches.
    static constexpr int kSwitchCount = 10;
    /// The switch names of the profile section "ShellMenu", the four folder entries first.
    static const std::array<const char16_t*, kSwitchCount>& SwitchNames();

    explicit ShellMenu(QWidget* parent);

    int DoModal();
    bool OnInitDialog();
    /// True when the HKCU key exists and has a non-empty default value.
    static bool IsVerbRegistered(const QString& keyPath);
    void OnOK();
    void OnHelp();

    /// Called once OK has stored the switches: the desktop registration writes or removes the
    /// entries the switches name.
    std::function<void()> onShellMenusApplied;

    std::array<QCheckBox*, kSwitchCount> m_checks{};
    bool m_bTaken = false;
};
