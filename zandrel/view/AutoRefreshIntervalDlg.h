#pragma once
// TimerInterval: "Auto-Refresh Interval", the period of a folder compare program's automatic
// refresh in seconds. OK stores it ("Misc." "TimerIntervalInSecond" of the program's key, at
// least 120) and hands it to the frame through the setter it was given. DoModal asks the dialog
// answer hook first (kind "TimerInterval", id 138); an answer of IDOK takes the value the edit
// holds, as the OK button does.
#include <QtWidgets/QDialog>

#include <functional>

class QLineEdit;

class TimerInterval : public QDialog {
public:
    /// Shows interval (the frame's, in seconds); OK hands the new one to setInterval.
    TimerInterval(QWidget* frame, unsigned interval, std::function<void(unsigned)> setInterval);

    int DoModal();
    /// Reads the edit as a signed number (a value below 120, or no number, is 120), stores it
    /// and hands it to the frame.
    void OnOK();

    /// The interval in seconds, taken from the frame.
    int m_nInterval;
    QLineEdit* m_wndInterval;

private:
    std::function<void(unsigned)> m_setInterval;
    bool m_bTaken = false;
};
