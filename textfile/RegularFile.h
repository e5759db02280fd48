#pragma once
// Opening a file that is read whole, by its path as text. Only regular files are read: a
// symbolic link is followed (a link to a regular file is compared as that file), and the open
// never waits, so a FIFO without a writer cannot stall a compare and a device such as /dev/zero
// cannot feed it bytes without end. The kind of file is read from the open descriptor, so the
// path cannot be exchanged for something else between the check and the read. Everything but
// the path text and the QByteArray read is RegularFileInput's (textfile/base/), which readers
// without Qt use on the file system's bytes.
#include "textfile/base/RegularFileInput.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

class RegularFileReader : public RegularFileInput {
public:
    /// Opens path for reading and reads the status of what it names.
    explicit RegularFileReader(const QString& path);

    /// Receives each piece of the file as it arrives, while it is fresh in the cache.
    using PieceSink = std::function<void(const char* bytes, qsizetype count)>;

    using RegularFileInput::read;
    /// RegularFileInput::read into a QByteArray.
    int read(std::int64_t maxBytes, QByteArray& out, qsizetype spare = 0, const PieceSink& sink = {});
};
