/*
 * Opens a path given as text for RegularFileInput and moves what that reads into a QByteArray.
 */
#include "textfile/RegularFile.h"

#include "platform/FileRead.h"

namespace {

std::pair<plat::UniqueFd, int> openPath(const QString& path)
{
    int error = 0;
    plat::UniqueFd fd = plat::openForContent(path, true, error);
    return {std::move(fd), error};
}

} // namespace

RegularFileReader::RegularFileReader(const QString& path)
    : RegularFileInput(openPath(path))
{
}

int RegularFileReader::read(std::int64_t maxBytes, QByteArray& out, qsizetype spare, const PieceSink& sink)
{
    out.clear();
    QByteArray buffer;
    const int error = readWhole(maxBytes, buffer, std::size_t(spare), sink);
    // On an error out stays empty and the partial buffer is dropped, though sink may have had
    // pieces.
    if (error == 0)
        out = std::move(buffer);
    return error;
}
