/*
 * Turns a command line into one run of the compare dialog. InitInstance first clears remembered
 * answers and day-old outputs, then builds the dialog, which loads its settings, and only then
 * lets Prepare lay the files over it.
 */
#include "rondavy/app/RondavyApp.h"

#include "rondavy/app/RondavyDlg.h"

#include "Common/ui/MessageBoxDialog.h"
#include "platform/PathEncoding.h"

#include <QtCore/QCoreApplication>

#include <sys/stat.h>

namespace rondavy {

/// Outputs of runs older than this are removed at start.
constexpr qint64 kOutputKeepSeconds = 24 * 3600;

QStringList ResourceFilesOfArguments(const QStringList& args)
{
    QStringList files;
    bool afterSwitches = false;
    for (const QString& arg : args) {
        // Only the first "--" is dropped; a later one is tried as a file name.
        if (!afterSwitches && arg == u"--") {
            afterSwitches = true;
            continue;
        }
        struct stat st {};
        // Switches need no parsing: an argument that names nothing on disk is skipped, as a folder
        // is.
        if (::stat(plat::encodePath(arg).constData(), &st) != 0 || S_ISDIR(st.st_mode))
            continue;
        files += arg;
        if (files.size() == 2)
            break;
    }
    return files;
}

CRondavyApp::CRondavyApp()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Varrick"));
    QCoreApplication::setApplicationName(QStringLiteral("Rondavy"));
}

void CRondavyApp::Prepare(CRondavyDlg& dialog, const QStringList& args)
{
    const QStringList files = ResourceFilesOfArguments(args);
    if (!files.isEmpty())
        dialog.m_strRcs1 = files[0];
    if (files.size() > 1)
        dialog.m_strRcs2 = files[1];
    dialog.ShowData();
}

StartResult CRondavyApp::InitInstance(const QStringList& args)
{
    // Remembered answers last one run.
    ResetMessageBoxes();
    CleanupOldRcsOutputs(kOutputKeepSeconds);
    CRondavyDlg dialog;
    Prepare(dialog, args);
    dialog.DoModal();
    return StartResult::Done(0);
}

} // namespace rondavy
