#pragma once
// The progress window of a load: a CProgressWnd seen through the folder compare model's
// LoadProgressWindow interface.
#include "zandrel/model/FolderCompareHost.h"

#include "Common/ui/ProgressWnd.h"

class CLoadProgressWindow : public LoadProgressWindow {
public:
    /// A window titled "Zandrel" with a smooth bar, created hidden.
    CLoadProgressWindow(QWidget* parent, bool enableCancel);

    void Begin(qint64 upper, const QString& text) override;
    void EnableCancel(bool enable) override;
    void Hide() override;
    void SetRange(qint64 lower, qint64 upper, quint32 step) override;
    qint64 SetPos(qint64 pos) override;
    bool SetText(const QString& text) override;
    bool StepIt(const QString& text, qint64 delta = 0) override;
    bool StepItFormatted(const QString& format, const QString& argument) override;
    bool StepItBorrowed(const QString& format, const QString& borrowed) override;
    void PumpMessages(bool escCancels = false) override;
    bool IsCancelled() const override;
    void Restart(const QString& text = QString()) override;
    bool ReportFileBytes(const QString& name, qint64 done, qint64 total) override;

private:
    CProgressWnd m_window;
};
