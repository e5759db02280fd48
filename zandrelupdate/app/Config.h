#pragma once
// CConfig: the settings dialog ("Zandrel Updates Configuration"): check interval, reminder
// interval (minutes, 5 to 360), when to check (at intervals, at start only, never), the LogAlways
// box, Defaults, Check Now (the check on a worker under a progress window with Cancel), OK and
// Cancel. While it is open it holds a lock in the private
// temporary folder, by which a second "config" start knows that it is open.
#include <QtWidgets/QDialog>

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class CZandrelUpdateApp;

/// True when a settings dialog of this user is open in any process.
bool IsConfigWindowOpen();

class CConfig : public QDialog {
    Q_OBJECT

public:
    /// fromTray: opened by a running background instance (Check Now then only informs).
    CConfig(QWidget* owner, CZandrelUpdateApp& app, bool fromTray);
    ~CConfig() override;

    /// Shows the dialog modally (through the dialog answer hook); IDOK or IDCANCEL.
    int RunModal();

    /// The values shown, for tests: intervals as typed, the flag, the box.
    QString UpdatesIntervalText() const;
    QString NotifyIntervalText() const;
    void SetIntervals(const QString& updates, const QString& notify);
    void OnDefaults();
    /// Validates and stores; false (dialog stays open, nothing stored) when a field is bad.
    bool OnOk();
    void OnCheckNow();

private:
    bool Exchange(quint32& updates, quint32& notify);

    CZandrelUpdateApp& m_app;
    bool m_fromTray;
    bool m_taken = false;
    int m_lockFd = -1;
    QLineEdit* m_updates;
    QLineEdit* m_notify;
    QButtonGroup* m_flag;
    QCheckBox* m_logAlways;
};
