#pragma once
// CComboToolBar: one root folder bar of the main frame: a button that makes the current folder
// the side's root, a reload button, the combo box of recent folders and the "..." folder picker.
#include <QtWidgets/QWidget>

class CDropCombo;
class QPushButton;
class QToolButton;

/// Command identifiers of the bars' controls (left, right).
inline constexpr int kSetRootCommand[2] = {32916, 32917};
inline constexpr int kReloadCommand[2] = {32919, 32920};
inline constexpr int kPathComboId[2] = {32912, 32914};
inline constexpr int kBrowseCommand[2] = {32913, 32884};

class CComboToolBar : public QWidget {
    Q_OBJECT

public:
    /// side 0 left, 1 right.
    CComboToolBar(int side, QWidget* parent = nullptr);
    ~CComboToolBar() override;

    int m_nSide;
    QToolButton* m_wndSetRoot;
    QToolButton* m_wndReload;
    CDropCombo* m_wndCombo;
    QPushButton* m_wndBrowse;

    /// Lays the bar out for a band of width pixels: the combo box width - 90 wide, the "..."
    /// button at width - 40.
    void ResizeBar(int width);
    QSize sizeHint() const override;

private:
    int barHeight() const;
};
