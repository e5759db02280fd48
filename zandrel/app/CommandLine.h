#pragma once
// The folder compare program's command line: the lone registration switches, the action
// switches, the display filter switch and the paths, and which one action a start takes.
//
// Switches follow the suite's rule (platform/Switches.h): "-" always begins a switch, "/" only
// when a switch name follows, "--" ends the switches. Every argument first loses one trailing
// separator. An argument that is no known switch is a path.
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

enum class RegistrationSwitch { None, Register, Unregister };

/// "-Reg"/"/Reg" or "-Unreg"/"/Unreg" (any case; "--" may lead as "-" does) as the one and
/// only argument.
RegistrationSwitch LoneRegistrationSwitch(const QStringList& args);

/// What the argument loop gathers.
struct ZandrelCommandLine {
    bool bSync = false;
    bool bConfig = false;
    bool bPdf = false;
    bool bSARename = false;
    /// A filter switch was given: the filter is on.
    bool bFilter = false;
    /// Mode and extension tokens of the last filter switch that carried them.
    std::optional<quint32> nFilterFlags;
    std::optional<QString> strFilterExt;
    /// Every path, in command-line order.
    QStringList paths;

    QString FirstPath() const { return paths.value(0); }
    QString SecondPath() const { return paths.value(1); }
    /// Every path followed by ";", for the stand-alone multiple rename.
    QString PathList() const;
};

/// The argument loop over every argument.
ZandrelCommandLine ParseZandrelCommandLine(const QStringList& args);

/// Reads one filter switch ("-FILTER:<mode>:<extensions>") into the command line: tokens
/// split at ":", empty ones skipped; the second is a decimal number (its leading digits; none
/// gives 0), the third the extension list in normalised form.
void ParseFilterSwitch(const QString& argument, ZandrelCommandLine& commandLine);

/// The one action a start takes, in order of precedence.
enum class StartAction {
    Sync,          // -Sync
    Config,        // -Config
    Pdf,           // -PDF
    SARename,      // -SARename
    EmptyList,     // no path, or the first path is missing: an empty list
    HandToSibling, // the first path is a file: hand the file(s) over and end
    OpenFolders,   // the first path is a folder: compare
};

struct StartPlan {
    StartAction action = StartAction::EmptyList;
    /// The paths that take part, each absolute (a relative one is taken from the current
    /// folder): one or two (a second path of another kind, or a second file whose text/binary
    /// kind differs from the first, is dropped); every path for -SARename.
    QStringList paths;
    /// HandToSibling: the first file is binary (document viewer) rather than text.
    bool bBinary = false;
};

/// Decides the action from the gathered command line and the kinds of the paths on disk.
StartPlan PlanStartAction(const ZandrelCommandLine& commandLine);
