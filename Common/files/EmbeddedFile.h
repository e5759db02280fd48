#pragma once
// Files stored inside the program: each is a Qt resource ":/rcdata/<name>" of the program (or
// of the library that holds this code), written out to disk on demand.
#include <QtCore/QByteArray>
#include <QtCore/QString>

/// The resource path of embedded data: ":/rcdata/<name>".
QString EmbeddedDataPath(const QByteArray& name);

/// Writes the first length bytes of the embedded data name to target. True at once, nothing
/// written, when a non-empty target file exists. The data is written to a new file beside the
/// target that takes the target's name only when complete, so the target never holds an empty
/// or partial result. False (logged; no file left) for an empty target or length 0, embedded
/// data that is missing or shorter than length, or a file that cannot be written; false too
/// for a non-empty target that this user may not read (it is left alone).
bool ExtractEmbeddedFile(const QString& target, const QByteArray& name, qint64 length);
