#pragma once
// CPelluskApp: the search program's start. It moves the settings of the program's older key,
// forgets the remembered answer of the backup-folder question, sets up the program log, and runs
// the search dialog as the program's only window, with the one folder (or file) given on the
// command line.
#include "Common/ui/AppStart.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>

namespace pellusk {

class CPelluskDlg;

class CPelluskApp {
public:
    /// Program load: names the profile ("Varrick", "Pellusk") and forgets the backup-folder answer.
    CPelluskApp();
    ~CPelluskApp();

    /// Prepares everything, then runs the search dialog until it closes (Run); args without the
    /// program name. The program ends with the dialog: Done with Run's exit code.
    StartResult InitInstance(const QStringList& args);
    /// The start folder an argument list gives: the one argument without a trailing double quote;
    /// empty for no argument or more than one.
    static QString StartFolderOf(const QStringList& args);
    /// Shows the dialog and runs it until it closes; the program's exit code.
    int Run();

    CPelluskDlg* Dialog() const { return m_pDialog.get(); }

private:
    std::unique_ptr<CPelluskDlg> m_pDialog;
};

} // namespace pellusk
