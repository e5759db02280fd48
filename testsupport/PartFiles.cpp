/*
 * Builds a part file through the suite's own PartFile class, then abandons it half written, so
 * that the clean-up tests meet a genuine leftover.
 */
#include "testsupport/PartFiles.h"

#include "platform/PartFile.h"
#include "platform/PathEncoding.h"
#include "platform/UniqueFd.h"

#include <gtest/gtest.h>

#include <fcntl.h>

namespace testsupport {

// The checks are EXPECT and not ASSERT because gtest's fatal assertions cannot be used in a
// function that returns a value.
QString PlantStalePartFile(const QString& folder, QString* link)
{
    const plat::UniqueFd folderFd(::open(plat::encodePath(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    plat::PartFile part;
    EXPECT_EQ(part.createAt(folderFd.get(), true), 0);
    EXPECT_EQ(part.write("half a file"), 0);
    if (link) {
        EXPECT_EQ(part.makeLink("some/target"), 0);
        *link = folder + u'/' + plat::decodePath(part.linkName());
    }
    const QString path = folder + u'/' + plat::decodePath(part.name());
    part.abandonForTests();
    return path;
}

} // namespace testsupport
