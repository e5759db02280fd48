#pragma once
// The update check without widgets: reads the updates list from the download address, compares
// the versions it offers with the installed ones (HKLM "Software\Zandrel"), and downloads what
// an update needs into the download folder, every file verified against its signature. The
// background dialog, the settings dialog and the start-up switches drive one CUpdateCheck.
//
// Progress goes to the program log; a failure that the user should be told of is kept in
// LastError() as one clear sentence.
#include "net/HttpsClient.h"
#include "zandrelupdate/core/UpdateNames.h"

#include <QtCore/QByteArray>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

/// What a check needs from the program around it.
struct UpdateCheckContext {
    QString downloadUrl;     ///< ends in "/"
    QString downloadFolder;  ///< created 0700 when missing; must be this user's alone
    QByteArray publicKey;    ///< the publisher's key (32 bytes)
    net::HttpsOptions https;
    /// Whether a process whose executable name holds the word runs (IsProcessRunning).
    std::function<bool(const QString& word)> isProcessRunning;
    /// Reads the settings again before a downloading check (and may change this context).
    std::function<void()> reloadSettings;
};

class CUpdateCheck {
public:
    explicit CUpdateCheck(UpdateCheckContext context);

    UpdateCheckContext& Context() { return m_context; }
    const UpdateCheckContext& Context() const { return m_context; }

    /// Runs a check (with download: also fetches what the update needs) and keeps the result.
    int CheckUpdateAvailability(bool download);
    /// Evaluates the list at localPath (deleted before returning) against the installed versions.
    int EvaluateUpdatesList(const QString& localPath, bool download);
    /// Reads url (and its signature) to its end into a new temporary ".ini" file; false when it
    /// cannot be fetched or its signature fails.
    bool ReadUrl(const QString& url, QString& localPath);
    /// Puts fileName of baseUrl into folder: reused when the copy there has the server's size,
    /// a time within 5 seconds of the server's and a valid signature; else downloaded again,
    /// verified and given the server's time. False (nothing left behind) when that fails.
    bool DownloadFile(const QString& fileName, const QString& baseUrl, const QString& folder);

    int LastResult() const { return m_lastResult; }
    /// The offered version (upgrade) or one "\n<component> (<version>)" line per component.
    QString FoundUpdateText() const { return m_foundUpdateText; }
    QString OfferedVersion() const { return m_offeredVersion; }
    /// The archives in the download folder that the last downloading check found and verified.
    QStringList DownloadedArchives() const { return m_archives; }
    /// The versions the found update records once it is installed: value name -> version
    /// ("RegisteredVersion" for an upgrade, the component names for patches).
    QList<QPair<QString, QString>> NewVersions() const { return m_newVersions; }
    /// Why the last check or download failed; "" when nothing failed.
    QString LastError() const { return m_lastError; }

private:
    void Fail(const QString& text);
    int EvaluateComponents(const class UpdatesList& list, bool download);

    UpdateCheckContext m_context;
    int m_lastResult = kUpdateNone;
    QString m_foundUpdateText;
    QString m_offeredVersion;
    QStringList m_archives;
    QList<QPair<QString, QString>> m_newVersions;
    QString m_lastError;
};
