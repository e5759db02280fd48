#pragma once
// CAboutDlg, "About Pellusk": the suite's About box with the version of the program file and
// the button that shows every message box again whose answer was remembered.
#include "Common/ui/AboutBox.h"

namespace pellusk {

class CAboutDlg : public CAboutBox {
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
    /// Button 1075: deletes every remembered answer ("MessageBoxes"); the box stays open.
    void OnResetMessageBoxes();
};

} // namespace pellusk
