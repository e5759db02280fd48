#pragma once
// Files for the matching and replace tests: bytes written and read back exactly, in a
// temporary folder of the test, and the bytes of a text in each encoding of a text file.
#include "Common/text/TextEncoding.h"
#include "testsupport/TempDir.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace matchtest {

/// The bytes of text in the encoding (ANSI in the system code page), after the encoding's mark
/// when withBom is set.
QByteArray Encoded(TextEncoding encoding, const QString& text, bool withBom);
/// Writes bytes to path (replacing it); fails the test when it cannot.
void WriteBytes(const QString& path, const QByteArray& bytes);
/// The file's bytes; a null array when it cannot be read.
QByteArray ReadBytes(const QString& path);
/// The names in folder (all but "." and "..").
QStringList Names(const QString& folder);

class MatchFiles {
public:
    /// Writes a file of the given name in the temporary folder and returns its path.
    QString Write(const QString& name, const QByteArray& bytes);
    QString Path(const QString& name) const { return m_dir.file(name); }
    const QString& Folder() const { return m_dir.path(); }

private:
    testsupport::TempDir m_dir;
};

} // namespace matchtest
