#pragma once
// TimerInterval: "Auto-Refresh Interval", the period of the main frame's automatic refresh in
// seconds. OK stores it ("Misc." "TimerIntervalInSecond", at least 120) and hands it to the
// frame. DoModal asks the dialog answer hook first (kind "TimerInterval", id 138); an answer of
// IDOK takes the value the edit holds, as the OK button does.
#include <QtWidgets/QDialog>

class CMainFrame;
class QLineEdit;

class TimerInterval : public QDialog {
public:
    explicit TimerInterval(CMainFrame* frame);

    int DoModal();
    /// Reads the edit as a signed number (a value below 120, or no number, is 120), stores it
    /// and hands it to the frame.
    void OnOK();

    /// The interval in seconds, taken from the frame.
    int m_nInterval;
    QLineEdit* m_wndInterval;

private:
    CMainFrame* m_pFrame;
    bool m_bTaken = false;
};
