#pragma once
// CZandrelUpdateDlg::OnPerform without widgets: a downloading check, the question, and the start
// of the installation program ZandrelPatch on the verified archives. Questions and error boxes
// go through AppMessageBox (so a test answers them through the dialog answer hook).
#include "zandrelupdate/core/UpdateCheck.h"

#include <QtCore/QString>

#include <functional>

struct PerformContext {
    QString patchProgram;       ///< full path of ZandrelPatch
    QString installedPrefix;    ///< the suite folder it installs into
    bool forced = false;        ///< "force2update": wait for a running installation first
    bool logAlways = false;
    /// Waits between the tests of the forced mode (10 s each by default); tests shorten it.
    std::function<void()> waitTenSeconds;
};

/// Runs the check with downloads and starts what it found (asking first when ask is set).
/// Returns the check's result, or kUpdateStillRunning in forced mode.
int PerformUpdate(CUpdateCheck& check, const PerformContext& context, bool ask);

/// The argument list ZandrelPatch gets for what check found: "-PREFIX:<folder>", "-UPGRADE"
/// for an upgrade, "-KEY:<hex>", one "-VERSION:<name>=<version>" per new version, "--" and the
/// archives.
QStringList PatchProgramArguments(const CUpdateCheck& check, const QString& prefix, bool upgrade);
