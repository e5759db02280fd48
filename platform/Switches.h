#pragma once
// Command-line switches, one rule for every program of the suite:
//  - "--" ends the switches; everything after it is a plain argument;
//  - an argument beginning with "-" is a switch;
//  - an argument beginning with "/" is a switch only when it matches one of the program's
//    switch names (a Linux path like "/home/x" is a plain argument).
// A switch's text is handed on without its leading "-" or "/" (and a second "-" of "--NAME").
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace plat {

/// One switch name of a program. Names match without regard to case. A prefix name
/// (prefix = true) matches any argument text that begins with it, for switches that carry a
/// value such as "LINE:" or "FILTER".
struct SwitchName {
    QString name;
    bool prefix = false;
};

struct CommandArgument {
    bool isSwitch = false;
    QString text;      // switch text without its lead-in, or the plain argument unchanged
    QString original;  // the argument as given
};

/// True when text (without lead-in) matches one of names.
bool matchesSwitchName(const QString& text, const QList<SwitchName>& names);

/// Splits argv (without the program name) into switches and plain arguments in their order.
QList<CommandArgument> parseCommandLine(const QStringList& args, const QList<SwitchName>& names);

} // namespace plat
