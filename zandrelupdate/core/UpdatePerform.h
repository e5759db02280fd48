#pragma once
// CZandrelUpdateDlg::OnPerform without widgets: a downloading check, the question, and the start
// of the installation program ZandrelPatch on the checked archives. Questions and error boxes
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

/// Runs the check with downloads and starts what it found (asking first when ask is set):
/// PerformFoundUpdate of the check's result. Returns the check's result, or
/// kUpdateStillRunning in forced mode.
int PerformUpdate(CUpdateCheck& check, const PerformContext& context, bool ask);

/// What follows a downloading check whose result is r: the log lines, the question, the check
/// of every archive right before the start, and the start. Returns r, or kUpdateStillRunning
/// in forced mode.
int PerformFoundUpdate(CUpdateCheck& check, const PerformContext& context, bool ask, int r);

/// The argument list ZandrelPatch gets for what check found: "-PREFIX:<folder>", "-UPGRADE"
/// for an upgrade, one "-EXPECT:<size>:<sha256 in hex>" per archive in the order of the
/// archives, one "-VERSION:<name>=<version>" per new version, "--" and the archives.
QStringList PatchProgramArguments(const CUpdateCheck& check, const QString& prefix, bool upgrade);
