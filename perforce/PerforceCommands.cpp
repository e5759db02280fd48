/*
 * Keeps the Perforce connection and submit values in the profile and runs p4 with such values, one
 * call per file. Load() and Save() carry the values between the profile and PerforceSettings,
 * opening and sealing the password on the way. RunPerforceCommands() builds one environment for
 * the whole job and a new argument list for each file. It returns its results instead of logging
 * them, so LogPerforceResults() can be called later on another thread.
 */
#include "perforce/PerforceCommands.h"

#include "Common/log/ProgramLog.h"
#include "Common/registry/AppProfile.h"
#include "Common/system/SealedSecret.h"
#include "platform/Process.h"
#include "platform/Registry.h"

#include <unistd.h>


namespace {

const QString kSettings = QStringLiteral("Settings");
const QString kWorkspaces = QStringLiteral("P4CLIENT");
const QString kPort = QStringLiteral("P4PORT");
const QString kUser = QStringLiteral("P4USER");
const QString kPassword = QStringLiteral("P4PASSWD");
const QString kSubmitOptions = QStringLiteral("p4 submit options");
const QString kSubmitDescription = QStringLiteral("p4 submit description");

/// Appends line to fd; false when it could not be written whole.
bool writeLine(int fd, const QByteArray& line)
{
    // A negative descriptor is refused before the write, and a short write counts as a failure.
    return fd >= 0 && ::write(fd, line.constData(), size_t(line.size())) == ssize_t(line.size());
}

} // namespace

PerforceSettings PerforceSettings::Load()
{
    PerforceSettings settings;
    settings.workspaces = SplitWorkspaces(GetProfileString(kSettings, kWorkspaces));
    settings.port = GetProfileString(kSettings, kPort);
    settings.user = GetProfileString(kSettings, kUser);
    const QString stored = GetProfileString(kSettings, kPassword);
    if (const std::optional<QString> opened = OpenSealedSecret(stored)) {
        settings.password = *opened;
    } else {
        // Not sealed under this user's key: never a password, and not left in the clear.
        LogPrintf("The stored Perforce password is not in the sealed form and is not used.");
        // A value in the sealed form that did not open stays in the profile; a value in another
        // form is overwritten with an empty string.
        if (!IsSealedSecret(stored))
            WriteProfileString(kSettings, kPassword, QString());
    }
    // The member's own initial value is the fallback, so the defaults in the struct apply when
    // nothing is stored.
    settings.submitOptions = GetProfileString(kSettings, kSubmitOptions, settings.submitOptions);
    settings.submitDescription = GetProfileString(kSettings, kSubmitDescription, settings.submitDescription);
    return settings;
}

void PerforceSettings::SaveWorkspaces(const QStringList& workspaces)
{
    // An empty list leaves the stored workspaces as they are, so saving one does not clear them.
    if (!workspaces.isEmpty())
        WriteProfileString(kSettings, kWorkspaces, JoinWorkspaces(workspaces));
}

void PerforceSettings::Save(bool checkIn) const
{
    // The batch lives until the function returns and so spans all the writes below.
    plat::RegistryBatch batch;
    SaveWorkspaces(workspaces);
    WriteProfileString(kSettings, kPort, port);
    WriteProfileString(kSettings, kUser, user);
    WriteProfileString(kSettings, kPassword, SealSecret(password));
    // After a check-out the stored submit values keep what the last check-in saved.
    if (checkIn) {
        WriteProfileString(kSettings, kSubmitOptions, submitOptions);
        WriteProfileString(kSettings, kSubmitDescription, submitDescription);
    }
}

void RemovePerforceMenus()
{
    WriteProfileInt(kSettings, QStringLiteral("EnablePerforceMenu"), 0);
}

QStringList SplitWorkspaces(const QString& stored)
{
    QStringList workspaces;
    // The trailing ";" of the stored form yields an empty last piece, which is dropped: "a; ;b;"
    // splits into "a", " ", "b" and "", and leaves "a" and "b".
    for (const QString& piece : stored.split(u';')) {
        const QString workspace = piece.trimmed();
        if (!workspace.isEmpty())
            workspaces.append(workspace);
    }
    return workspaces;
}

QString JoinWorkspaces(const QStringList& workspaces)
{
    QString stored;
    for (const QString& workspace : workspaces)
        stored += workspace + u';';
    return stored;
}

void MoveWorkspaceToTop(QStringList& workspaces, const QString& workspace)
{
    for (qsizetype i = 0; i < workspaces.size(); ++i) {
        // Only the first match is removed, and the caller's spelling takes its place: moving "two"
        // up in {"one", "Two", "three"} gives {"two", "one", "three"}.
        if (workspaces.at(i).compare(workspace, Qt::CaseInsensitive) == 0) {
            workspaces.removeAt(i);
            break;
        }
    }
    workspaces.prepend(workspace);
}

QString PerforceEnvironmentValue(const QString& name)
{
    const QString value = qEnvironmentVariable(name.toLatin1().constData());
    // For the name P4USER, a value of "%P4USER%" or "%p4user%" counts as unset.
    if (value.isEmpty() || value.compare(u'%' + name + u'%', Qt::CaseInsensitive) == 0)
        return {};
    return value;
}

QStringList PerforceArguments(bool checkOut, const QString& submitOptions, const QString& description,
                              const QString& file)
{
    if (checkOut)
        return {QStringLiteral("edit"), file};
    QStringList args{QStringLiteral("submit")};
    // Runs of blanks add no empty arguments, and quotes have no meaning here. The description is
    // not split: it stays one argument after "-d".
    args += submitOptions.split(u' ', Qt::SkipEmptyParts);
    args << QStringLiteral("-d") << description << file;
    return args;
}

QStringList PerforceEnvironment(const PerforceConnection& connection)
{
    // A bare name removes the variable from the child's environment, so a P4PORT inherited from
    // this program does not reach p4. The other three are set even when their values are empty.
    return {QStringLiteral("P4CLIENT=") + connection.workspace,
            connection.port.isEmpty() ? QStringLiteral("P4PORT") : QStringLiteral("P4PORT=") + connection.port,
            QStringLiteral("P4USER=") + connection.user, QStringLiteral("P4PASSWD=") + connection.password};
}

std::vector<PerforceCallResult> RunPerforceCommands(const PerforceJob& job, int outputFd)
{
    plat::ProcessOptions options;
    options.environment = PerforceEnvironment(job.connection);
    options.outputFd = outputFd;
    options.endWithStarter = true;
    std::vector<PerforceCallResult> results;
    for (const QString& file : job.files) {
        PerforceCallResult result;
        result.file = file;
        plat::ChildProcess p4;
        // A failed start affects this file alone: its exitCode keeps the initial -1 and the loop
        // goes on to the next file.
        if (p4.start(QStringLiteral("p4"), PerforceArguments(job.checkOut, job.submitOptions, job.submitDescription, file),
                     options)) {
            // Waiting here keeps the calls one after the other, and the exit code is read after
            // the wait.
            p4.waitForFinished(-1);
            result.exitCode = p4.exitCode();
        } else {
            result.startError = p4.errorText();
            // The user reads the output; the log gets the failure too (LogPerforceResults).
            writeLine(outputFd, "CreateProcess() failed. " + result.startError.toUtf8() + '\n');
        }
        results.push_back(std::move(result));
    }
    return results;
}

void LogPerforceResults(const std::vector<PerforceCallResult>& results)
{
    for (const PerforceCallResult& result : results) {
        // The error text decides between the two messages, since the exit code of a call that
        // never started is just its initial value.
        if (result.startError.isEmpty())
            LogPrintf("p4 on \"%s\": exit code %d", result.file, result.exitCode);
        else
            LogPrintf("CreateProcess() failed. %s", result.startError);
    }
}
