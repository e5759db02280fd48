#pragma once
// The question a save asks before it replaces what stands at a path instead of the file that was
// loaded there: it names what the save would write. A link planted at the path is named with the
// file it leads to now, since a save replaces the file a link leads to.
#include <QtCore/QString>

/// What stands at a path in place of the file a save expects there.
struct FoundAtPath {
    enum class Kind { Missing, Link, OtherFile };
    Kind kind = Kind::OtherFile;
    /// Link: the file the link leads to now (the text of the link when it leads nowhere).
    QString linkTarget;
};

/// Looks at path itself (a link is read, not written through): a link with what it leads to,
/// else Missing or OtherFile as exists says.
FoundAtPath LookAtPath(const QString& path, bool exists);

/// The Yes/No question before a save replaces found at path. wasLoaded: the side holds a file
/// loaded from path (else a file of that name appeared where none was loaded).
QString NotTheLoadedFileQuestion(const QString& path, bool wasLoaded, const FoundAtPath& found);
