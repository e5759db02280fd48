#pragma once
// CRondavyApp: the application object of the resource compare program. It names the program
// "Rondavy" of "Varrick", forgets the remembered message-box answers of the last run, removes
// outputs of old runs, takes the first two existing files of the command line as Rcs #1 and
// Rcs #2 and shows the dialog modally; the program ends when the dialog closes.
#include "Common/ui/AppStart.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace rondavy {

class CRondavyDlg;

/// Rcs #1 and Rcs #2 from the arguments: the first two that name existing files (folders and
/// later files are skipped).
QStringList ResourceFilesOfArguments(const QStringList& args);

class CRondavyApp {
public:
    CRondavyApp();
    /// Sets up the program; the dialog is filled from args (without the program name).
    void Prepare(CRondavyDlg& dialog, const QStringList& args);
    /// Prepare, then the dialog modally; the program ends with it: Done(0).
    StartResult InitInstance(const QStringList& args);
};

} // namespace rondavy
