#pragma once
// The hex compare program's command line: file paths, and the switch "-HexConvert" (any case,
// at any position), which asks for the conversion tool alone. Switches follow the suite's rule
// (platform/Switches.h): "-" always begins a switch, "/" only before "HexConvert", "--" ends the
// switches; any other switch is ignored and never taken as a path.
#include <QtCore/QString>
#include <QtCore/QStringList>

struct BrisnalCommandLine {
    /// Every path in command-line order, each a full path; the first two are the left and the
    /// right file, the others are only checked.
    QStringList paths;
    bool hexConvert = false;
};

/// Reads args (without the program name).
BrisnalCommandLine ParseBrisnalCommandLine(const QStringList& args);
