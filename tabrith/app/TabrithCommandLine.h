#pragma once
// The text compare program's command line: up to two files, "-LINE:" (a line to show, with an
// optional quoted text to find), and "-REPLACE:" / "-REPLACEBY:" (a replace-all on the one file
// given, saved without a window). Switches follow the suite's rule (platform/Switches.h): "-"
// always begins a switch, "/" only before one of the names below, "--" ends the switches.
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

struct TabrithCommandLine {
    /// Every path in command-line order, each a full path.
    QStringList paths;
    /// The text after each switch's colon; unset when the switch was not given (an earlier
    /// value then stays where it is kept).
    std::optional<QString> line;
    std::optional<QString> replace;
    std::optional<QString> replaceBy;
};

/// Reads args (without the program name). Any other switch, and a switch name without its
/// colon, is ignored and never taken as a path. Writes the log lines of the parse.
TabrithCommandLine ParseTabrithCommandLine(const QStringList& args);

/// The arguments a running program may be handed by another start: "-LINE:" when given, then
/// "--" and the paths. Never the replace switches: a replace-all runs only in the process that
/// was started with it.
QStringList HandOverArguments(const TabrithCommandLine& commandLine);

/// What "-LINE:" asks for: the line (0-based) and an optional text to find with its flags
/// (bit 0 match case, bit 1 whole word, bit 2 regular expression).
struct LineRequest {
    int line = 0;
    QString findText;
    int flags = 0;
};
/// "12" -> line 11; "3\"abc\"5" -> line 2, find "abc" with flags 5; no number -> the first line.
LineRequest ParseLineRequest(const QString& value);

/// The text between the first and the last double quote of value ("" with fewer than two), and
/// the decimal number after the last quote (0 when none).
QString QuotedPart(const QString& value, int* flagsAfter = nullptr);
