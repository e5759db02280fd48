/*
 * Sorts the program's arguments into a TolveryCommandLine in one pass and makes a relative path
 * absolute. Each argument is first stripped of its "-" or "/" and compared with the switches; what
 * matches none is taken as a document. Nothing is checked on disk here, and paths stay as typed
 * until AbsoluteArgumentPath is called on them.
 */
#include "tolvery/core/TolveryCommandLine.h"

#include <QtCore/QDir>

namespace {

/// The switch name of an argument with a leading "-" or "/", else "".
QString SwitchText(const QString& argument)
{
    // A lone "-" is too short to be a switch. An absolute path such as /home/a.pdf gives
    // "home/a.pdf", which matches no switch, and so ends up as a document.
    if (argument.size() < 2 || (argument[0] != u'-' && argument[0] != u'/'))
        return {};
    return argument.mid(1);
}

bool Is(const QString& text, const char* name)
{
    return text.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

} // namespace

TolveryCommandLine ParseTolveryCommandLine(const QStringList& args)
{
    TolveryCommandLine line;
    bool switchesEnded = false;
    bool psSeen = false;
    for (const QString& argument : args) {
        line.commandLineCopy += argument + u' ';
        // After "--" the name is empty and fails every comparison, so "-- -PDF" makes -PDF
        // document 1.
        const QString name = switchesEnded ? QString() : SwitchText(argument);
        if (!switchesEnded && argument == u"--") {
            switchesEnded = true;
        } else if (Is(name, "PDF")) {
            line.batch = true;
        } else if (Is(name, "PS")) {
            line.batch = true;
            psSeen = true;
        } else if (Is(name, "KEEPPS")) {
            line.batch = true;
            line.keepPs = true;
        } else if (name.size() >= 4 && name.left(4).compare(QLatin1String("OUT:"), Qt::CaseInsensitive) == 0) {
            line.batch = true;
            // Only the first colon separates: -OUT:a:b.pdf gives a:b.pdf, and -OUT: alone an empty
            // path.
            line.out = argument.mid(argument.indexOf(u':') + 1);
        } else if (Is(name, "TILE_VERT")) {
            line.tileVertically = true;
        } else if (Is(name, "Reg") || Is(name, "Unreg")) {
            line.registration = true;
        } else if (line.document1.isEmpty()) {
            line.document1 = argument;
        } else {
            line.document2 = argument;
        }
    }
    if (psSeen)
        line.pdf = false;
    return line;
}

QString AbsoluteArgumentPath(const QString& path)
{
    if (path.isEmpty() || QDir::isAbsolutePath(path))
        return path;
    // In /home/x, ../a.pdf becomes /home/a.pdf. Absolute paths are returned above without this
    // tidying.
    return QDir::cleanPath(QDir::currentPath() + u'/' + path);
}
