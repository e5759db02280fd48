#pragma once
// The update check without widgets: reads the signed updates list from the download address,
// compares the versions it offers with the installed ones (HKLM "Software\Zandrel"), and
// downloads what an update needs into the download folder, each file bound to the list's line
// of it (UpdateFiles.h): its name, its version, its size and its SHA-256. A list that offers
// less than what is installed is refused. The background dialog, the settings dialog and the
// start-up switches drive one CUpdateCheck.
//
// The network part of a check (FinishCheck) may run on a worker thread: it then touches nothing
// of the program's but its own object, its context, the program log's lines and the progress
// sink it is given, whose Cancel stops it within a fraction of a second (also while the server
// is silent). What touches the program's settings (BeginCheck) stays on the caller's thread.
//
// Progress goes to the program log and to the progress sink; a failure that the user should be
// told of is kept in LastError() as one clear sentence.
#include "net/HttpsClient.h"
#include "zandrelupdate/core/UpdateFiles.h"
#include "zandrelupdate/core/UpdateNames.h"

#include <QtCore/QByteArray>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

class ProgressSink;

/// What a check needs from the program around it.
struct UpdateCheckContext {
    QString downloadUrl;     ///< ends in "/"
    QString downloadFolder;  ///< created 0700 when missing; must be this user's alone
    QByteArray publicKey;    ///< the publisher's key (32 bytes), which signs the list
    net::HttpsOptions https;
    /// Whether a process whose executable name holds the word runs (IsProcessRunning).
    std::function<bool(const QString& word)> isProcessRunning;
    /// Reads the settings again before a downloading check (and may change this context); called
    /// by BeginCheck, on its thread.
    std::function<void()> reloadSettings;
};

class CUpdateCheck {
public:
    explicit CUpdateCheck(UpdateCheckContext context);

    UpdateCheckContext& Context() { return m_context; }
    const UpdateCheckContext& Context() const { return m_context; }

    /// Where the check shows what it does and learns of Cancel (null: nowhere, never
    /// cancelled). The sink is used on the thread that runs the check.
    void SetProgress(ProgressSink* sink) { m_progress = sink; }

    /// Runs a check (with download: also fetches what the update needs) and keeps the result:
    /// BeginCheck, then FinishCheck. A check skipped because the patch program runs gives
    /// kUpdateNone, and one stopped by Cancel kUpdateCancelled; both leave the last result as it
    /// was.
    int CheckUpdateAvailability(bool download);
    /// The first steps of a check, quick, on the thread that owns the settings and the program
    /// log's switches: false when the patch program runs (the check is skipped); else, with
    /// download, the settings are read again, and the start is logged.
    bool BeginCheck(bool download);
    /// The rest of a check begun by BeginCheck (on a worker thread if need be): the list is
    /// read and evaluated and, with download, what the update needs is fetched.
    int FinishCheck(bool download);
    /// Evaluates the list at localPath (deleted before returning) against the installed versions.
    int EvaluateUpdatesList(const QString& localPath, bool download);
    /// Reads url (and its signature) into a new temporary ".ini" file; false when it cannot be
    /// fetched, is larger than a list can be, or its signature fails.
    bool ReadUrl(const QString& url, QString& localPath);
    /// Puts file (a line of the list) from baseUrl into folder: a copy there is reused when it
    /// has the line's size and SHA-256 and a time within 5 seconds of the server's; else the
    /// file is downloaded, never past the line's size, checked while it streams in and given
    /// the server's time. False (nothing left behind) when that fails.
    bool DownloadFile(const UpdateFile& file, const QString& baseUrl, const QString& folder);

    int LastResult() const { return m_lastResult; }
    /// The offered version (upgrade) or one "\n<component> (<version>)" line per component.
    QString FoundUpdateText() const { return m_foundUpdateText; }
    QString OfferedVersion() const { return m_offeredVersion; }
    /// The archives in the download folder that the last downloading check found and checked,
    /// each with the size and SHA-256 the list gives it.
    QList<UpdateArchive> DownloadedArchives() const { return m_archives; }
    /// The versions the found update records once it is installed: value name -> version
    /// ("RegisteredVersion" for an upgrade, the component names for patches).
    QList<QPair<QString, QString>> NewVersions() const { return m_newVersions; }
    /// Why the last check or download failed; "" when nothing failed.
    QString LastError() const { return m_lastError; }

private:
    void Fail(const QString& text);
    bool Cancelled() const;
    void ShowPhase(const QString& text) const;
    net::HttpsOptions Https() const;
    int EvaluateComponents(const UpdatesList& list, bool download);
    /// DownloadFile of the list's line of name, bound to version; the archive is kept on success.
    bool FetchListed(const UpdatesList& list, const QString& name, const QString& version);

    UpdateCheckContext m_context;
    ProgressSink* m_progress = nullptr;
    int m_lastResult = kUpdateNone;
    QString m_foundUpdateText;
    QString m_offeredVersion;
    QList<UpdateArchive> m_archives;
    QList<QPair<QString, QString>> m_newVersions;
    QString m_lastError;
};
