/*
 * Moves exact bytes between the tests and real files, through the platform's own file calls, and
 * lists a folder in a fixed order.
 */
#include "MatchTestFiles.h"

#include "Common/text/TextFile.h"
#include "platform/FileRead.h"
#include "platform/FolderReader.h"
#include "platform/PathEncoding.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace matchtest {

QByteArray Encoded(TextEncoding encoding, const QString& text, bool withBom)
{
    return EncodeText(encoding, text, withBom);
}

void WriteBytes(const QString& path, const QByteArray& bytes)
{
    int error = 0;
    plat::UniqueFd fd = plat::openRegularFile(path, O_WRONLY | O_CREAT | O_TRUNC, error);
    // ASSERT leaves only this function, so MatchFiles::Write still returns the path after a
    // failure.
    ASSERT_GE(fd.get(), 0) << qPrintable(path) << ": " << std::strerror(error);
    ASSERT_EQ(::ftruncate(fd.get(), 0), 0);
    ASSERT_EQ(plat::writeToDescriptor(fd.get(), bytes.constData(), bytes.size()), 0);
}

QByteArray ReadBytes(const QString& path)
{
    QByteArray bytes;
    if (!plat::readWholeFile(path, bytes))
        return QByteArray();
    // A null array is how a failed read is reported, so a file that was read but came back null
    // gets a non-null array.
    if (bytes.isNull())
        bytes = QByteArray("");
    return bytes;
}

QStringList Names(const QString& folder)
{
    QStringList names;
    plat::FolderReader reader(plat::encodePath(folder), false);
    while (const dirent* entry = reader.next())
        names << plat::decodePath(plat::FolderReader::nameOf(entry));
    // A folder is read in no promised order; sorting lets tests compare whole lists.
    names.sort();
    return names;
}

QString MatchFiles::Write(const QString& name, const QByteArray& bytes)
{
    const QString path = m_dir.file(name);
    WriteBytes(path, bytes);
    return path;
}

} // namespace matchtest
