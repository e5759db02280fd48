#pragma once
// XDG .desktop files: what Windows shortcuts (.lnk), shell verbs and file associations become.
// The command is kept as a program and an argument list; writing escapes each argument by the
// Desktop Entry rules (quoting, "%" doubled), and only the field codes %f / %F / %u / %U given as whole
// arguments pass through, so a file name can never become a switch or a second command.
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace plat {

struct DesktopEntry {
    QString type = QStringLiteral("Application");
    QString name;
    QString comment;
    QString icon;
    QString program;          // absolute path of the program (Exec's first word)
    QStringList arguments;    // Exec's further words; "%f"/"%F" stand for the file(s)
    QString workingDir;       // Path=
    QStringList mimeTypes;    // MimeType=
    bool noDisplay = false;   // NoDisplay=
    QString url;              // Type=Link: URL=
};

/// A string value as it stands after "=": backslash, newline, tab and carriage return escaped,
/// a leading space as "\s".
QString escapeDesktopString(const QString& value);
/// The Exec= value for program and arguments, escaped.
QString desktopExecLine(const QString& program, const QStringList& arguments);
/// Splits an Exec= value back into words (the inverse of desktopExecLine). False when the
/// quoting is malformed.
bool parseDesktopExecLine(const QString& exec, QStringList& words);

/// Writes the entry atomically. False with errorText on failure.
bool writeDesktopFile(const QString& path, const DesktopEntry& entry, QString* errorText = nullptr);
/// Reads the [Desktop Entry] group. False when the file is missing or not a desktop file.
bool readDesktopFile(const QString& path, DesktopEntry& entry, QString* errorText = nullptr);

} // namespace plat
