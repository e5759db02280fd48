#pragma once
// Version resources of Windows programs and libraries (PE files: .exe, .dll, .ocx, ...), read
// by a small parser of our own so that folders of Windows builds can show and compare their
// versions. Other files have no version.
//
// Every offset taken from the file is checked against the file's size and the depth of every
// walk is fixed: a damaged or hostile file gives "no version", never a read out of bounds or
// an endless loop.
#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>

namespace plat {

/// One "\VarFileInfo\Translation" pair.
struct VersionTranslation {
    quint16 language = 0;
    quint16 codePage = 0;
};

/// One "\StringFileInfo\<key>" table; key is its eight hexadecimal digits (language, code page).
struct VersionStringTable {
    QString key;
    QList<QPair<QString, QString>> strings;   // name, value in file order
};

struct FileVersionInfo {
    bool hasFixedInfo = false;   // a VS_FIXEDFILEINFO with its signature was found
    quint32 fileVersionMS = 0;
    quint32 fileVersionLS = 0;
    quint32 productVersionMS = 0;
    quint32 productVersionLS = 0;
    QList<VersionTranslation> translations;
    QList<VersionStringTable> stringTables;

    /// The value at "\StringFileInfo\%04x%04x\name" (table key and name without regard to
    /// case). False when there is none.
    bool stringValue(quint16 language, quint16 codePage, const QString& name, QString& value) const;
};

/// Parses the version resource of a PE image held in memory. False when the bytes are not a
/// PE image or it has no version resource.
bool parseFileVersionInfo(const QByteArray& image, FileVersionInfo& info);
/// The same for a file, reading only the parts it needs. False for a missing file too.
bool readFileVersionInfo(const QString& path, FileVersionInfo& info);

/// The file version of the fixed version information: versionMS holds major << 16 | minor,
/// versionLS build << 16 | revision. False when the file has none.
bool readFileVersion(const QString& path, quint32& versionMS, quint32& versionLS);
/// The product version, the same way.
bool readProductVersion(const QString& path, quint32& versionMS, quint32& versionLS);

} // namespace plat
