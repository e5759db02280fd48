#pragma once
// Installing downloaded archives into the suite's installed prefix, so that a failed or
// interrupted installation leaves the old suite working:
//  1. every archive is checked right before it is used (from a folder only this user can
//     write): it must have the size and SHA-256 that the signed updates list gives it
//     (UpdateFiles.h); one that fails is deleted and nothing else happens;
//  2. a work folder is made beside the prefix (".<prefix name>.update-XXXXXX", the same file
//     system): an upgrade unpacks its archive there, patches unpack theirs over a copy of the
//     prefix;
//  3. the work folder and the prefix are exchanged in one atomic rename, so the prefix path
//     holds either the whole old or the whole new suite at every moment, even when the process
//     is killed;
//  4. the old suite, now in the work folder, is removed, and the new versions are recorded in
//     HKLM "Software\Zandrel" (the product's "RegisteredVersion", the components' values of
//     "InstalledVersion").
// Work folders left by an installation that was killed are removed at the start of the next.
//
// Archives are tar archives (plain or compressed), unpacked by the system's tar.
#include "zandrelupdate/core/UpdateFiles.h"

#include <QtCore/QByteArray>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

struct InstallRequest {
    QString prefix;
    QList<UpdateArchive> archives;
    /// True: the one archive is the whole product; false: component archives over the prefix.
    bool upgrade = false;
    /// Values to record after the switch (RegisteredVersion or component names -> versions).
    QList<QPair<QString, QString>> versions;
};

/// For tests: asked before each step by name ("verify", "workfolder", "unpack", "exchange",
/// "cleanup", "record"); false makes the step fail there as a full disk would.
using InstallFaultHook = std::function<bool(const QString& step)>;

/// Runs the installation. True when the new suite is in place; false with errorText saying why,
/// the prefix then being exactly as it was.
bool InstallUpdate(const InstallRequest& request, QString* errorText, const InstallFaultHook& faultHook = {});

/// Removes the work folders of earlier installations beside prefix; returns how many.
int RemoveStaleWorkFolders(const QString& prefix);
