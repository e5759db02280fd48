#pragma once
// Perforce check-out and check-in of a list of files without the dialog: the connection values
// and their settings (section "Settings"), and the runs of the command-line client "p4". The
// files come as full paths; a program that lists something else (the folder compare's rows)
// turns its selection into paths itself. Each file is one call of p4, started with an argument
// list (never through a shell or a script, so no character of a name, a workspace or a
// description is taken for syntax), with the connection in the child's environment only:
// P4CLIENT, P4PORT, P4USER and P4PASSWD. The password is stored only sealed
// (Common/system/SealedSecret.h) and is never logged.
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <vector>

struct PerforceConnection {
    QString workspace;   ///< P4CLIENT
    QString port;        ///< P4PORT; may be empty
    QString user;        ///< P4USER
    QString password;    ///< P4PASSWD
};

/// What the dialog remembers in the profile's section "Settings".
struct PerforceSettings {
    QStringList workspaces;   ///< "P4CLIENT": the known workspaces, each followed by ";"
    QString port;             ///< "P4PORT"
    QString user;             ///< "P4USER"
    /// "P4PASSWD", opened from its sealed form; empty when none is stored or the stored value
    /// is not sealed under this user's key (a value in the clear is never taken: it is erased
    /// from the profile when read).
    QString password;
    QString submitOptions = QStringLiteral("-f revertunchanged");            ///< "p4 submit options"
    QString submitDescription = QStringLiteral("description for changes");   ///< "p4 submit description"

    static PerforceSettings Load();
    /// The known workspaces alone (as a choice in the combo box saves them at once).
    static void SaveWorkspaces(const QStringList& workspaces);
    /// "P4CLIENT" (only when there are workspaces), "P4PORT", "P4USER", "P4PASSWD" sealed, and
    /// for a check-in the submit options and description.
    void Save(bool checkIn) const;
};

/// Writes "EnablePerforceMenu" = 0: the view no longer offers the Perforce commands.
void RemovePerforceMenus();

/// The workspaces of a stored "P4CLIENT" list: split at ";", each trimmed, empty ones dropped.
QStringList SplitWorkspaces(const QString& stored);
/// The stored form: every workspace followed by ";".
QString JoinWorkspaces(const QStringList& workspaces);
/// Puts workspace first, after removing an entry equal to it without regard to case.
void MoveWorkspaceToTop(QStringList& workspaces, const QString& workspace);

/// The value of a connection variable in this program's environment: "" when it is unset,
/// empty, or holds its own name in percent signs (an expansion that found nothing).
QString PerforceEnvironmentValue(const QString& name);

/// The arguments of the p4 call for one file: "edit" and the file for a check-out; for a
/// check-in "submit", the submit options split at blanks, "-d", the description and the file.
QStringList PerforceArguments(bool checkOut, const QString& submitOptions, const QString& description,
                              const QString& file);

/// The changes to the p4 child's environment (plat::ProcessOptions::environment): the four
/// variables set; an empty port removes P4PORT, as an empty setting clears a variable.
QStringList PerforceEnvironment(const PerforceConnection& connection);

/// One run of the dialog's OK: the calls to make.
struct PerforceJob {
    PerforceConnection connection;
    bool checkOut = true;
    QString submitOptions;
    QString submitDescription;
    QStringList files;
};

/// What became of one call.
struct PerforceCallResult {
    QString file;
    int exitCode = -1;    ///< p4's exit code; -1 when it could not be started
    QString startError;   ///< why it could not be started; empty when it ran
};

/// Runs p4 once per file, one call after the other, each call's output and errors going to
/// outputFd and its input empty; a call that cannot be started writes "CreateProcess() failed."
/// and the reason there, and the rest go on. Touches no state of the program but the children
/// it starts, so it may run on a thread of its own. One result per file, in order.
std::vector<PerforceCallResult> RunPerforceCommands(const PerforceJob& job, int outputFd);

/// Logs the results (on the thread the program log belongs to): each call's exit code, and
/// "CreateProcess() failed." with the reason for one that could not be started.
void LogPerforceResults(const std::vector<PerforceCallResult>& results);
