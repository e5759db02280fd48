#pragma once
// The fixed names of the update check: files on the server and in the download folder, the
// list's sections, the results of a check, and where the installed versions are recorded.
#include <QtCore/QString>

/// Results of a check (UpdateCheckResult).
enum UpdateCheckResult : int {
    kUpdateListUnreadable = -2,  ///< the updates list cannot be read from the server, its signature fails, or it
                                 ///< offers less than what is installed
    kUpdateDisabled = -1,        ///< disabled by the list, or the installed version is unknown
    kUpdateNone = 0,             ///< nothing to install (also: the patch program runs)
    kUpdatePatches = 1,          ///< newer components (with downloads: all their archives fetched and verified)
    kUpdateUpgrade = 2,          ///< a newer product (with downloads: its archive fetched and verified)
    kUpdateDownloadFailed = -3,  ///< an update was found but a needed download failed or is not the file listed
    kUpdateCancelled = -4,       ///< the user stopped the check: nothing is concluded
    kUpdateStillRunning = 99,    ///< forced mode only: the installation was still running after the wait
};

inline const QString kUpdatesListName = QStringLiteral("updateslist.ini");
/// The whole product's archive (on this system a tar archive of the installed prefix).
inline const QString kSetupFileName = QStringLiteral("zandrel_setup.exe");
/// The program that installs archives into the prefix.
inline const QString kPatchProgramName = QStringLiteral("ZandrelPatch");
inline const QString kPatchProcessWord = QStringLiteral("ZandrelPatch");

inline const QString kProductKey = QStringLiteral("Software\\Zandrel");
inline const QString kInstalledVersionKey = QStringLiteral("Software\\Zandrel\\InstalledVersion");
inline const QString kRegisteredVersionValue = QStringLiteral("RegisteredVersion");
inline const QString kMainProgramValue = QStringLiteral("Zandrel.exe");

/// The archive of a component offered at version: the name before its last dot in lower case
/// plus ".zip" ("Tolvery.exe" gives "tolvery.zip", "README" gives ".zip"); a help file
/// (extension "chm", any case) gives the lower-case base, the version and "_chm.zip".
QString ComponentArchiveName(const QString& component, const QString& version);
