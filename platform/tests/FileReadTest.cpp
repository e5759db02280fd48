/*
 * Checks reading of whole files, file heads and descriptors, and the replacing of files in one
 * step. readWholeFile and readFileHead return false and a message on failure, whereas the
 * descriptor calls return the errno itself, with 0 for success. openForContent decides what may be
 * opened: regular files, and links to them where the caller allows it. The tests of
 * writeFileAtomically and copyFileAtomically look at the content, mode, link and leftover files.
 * Two of them change the umask, which belongs to the whole process, and put it back.
 */
#include "platform/FileRead.h"
#include "platform/AtomicFile.h"
#include "platform/PathEncoding.h"
#include "testsupport/SpecialFiles.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace Qt::StringLiterals;

// stat follows links, so for a link this is the target's mode. The mask drops the file type and
// keeps the permission bits, to compare with octal values such as 0640.
unsigned int modeOf(const QString& path)
{
    struct stat st = {};
    ::stat(plat::encodePath(path).constData(), &st);
    return st.st_mode & 07777;
}

TEST(FileRead, ReadsWholeFilesOfAnySize)
{
    testsupport::TempDir dir;
    testsupport::TreeBuilder tree(dir.path());
    struct Case {
        QString name;
        QByteArray content;
    };
    // The length 6 is given because the zero byte would otherwise end the text after "a". CR LF
    // and 0xff must come through unchanged. The large size is odd, so with chunks of an even size
    // the last one is partly filled.
    const Case cases[] = {
        {u"empty"_s, {}},
        {u"binary"_s, QByteArray("a\0b\r\n\xff", 6)},
        {u"large"_s, testsupport::TreeBuilder::pattern(300 * 1024 + 7, 3)},   // several read chunks
    };
    for (const Case& c : cases) {
        tree.file(c.name, c.content);
        // Old contents must be replaced, which matters most for the empty file, where no byte
        // arrives to overwrite them.
        QByteArray out = "stale";
        QString error;
        EXPECT_TRUE(plat::readWholeFile(dir.file(c.name), out, &error)) << qPrintable(error);
        EXPECT_EQ(out, c.content) << qPrintable(c.name);
    }
}

TEST(FileRead, ReadsFilesWhoseSizeSaysNothing)
{
    // Files of /proc report size 0 but have content: reading goes on to the end of file.
    QByteArray out;
    ASSERT_TRUE(plat::readWholeFile(u"/proc/self/status"_s, out));
    EXPECT_TRUE(out.contains("Pid:"));
}

TEST(FileRead, FailuresGiveTheSystemMessage)
{
    testsupport::TempDir dir;
    struct Case {
        QString path;
        int expectedErrno;
    };
    // Linux lets a folder be opened for reading and fails at the read itself, so EISDIR has to be
    // reported even where open succeeds.
    const Case cases[] = {
        {dir.file(u"missing"_s), ENOENT},
        {dir.path(), EISDIR},
    };
    for (const Case& c : cases) {
        QByteArray out = "stale";
        QString error;
        EXPECT_FALSE(plat::readWholeFile(c.path, out, &error)) << qPrintable(c.path);
        EXPECT_EQ(error, qt_error_string(c.expectedErrno));
        EXPECT_TRUE(out.isEmpty());
        // Cleared so that readFileHead has to supply the message itself.
        error.clear();
        EXPECT_FALSE(plat::readFileHead(c.path, 10, out, &error));
        EXPECT_EQ(error, qt_error_string(c.expectedErrno));
    }
}

TEST(FileRead, OnlyRegularFilesAreOpenedForTheirContent)
{
    testsupport::TempDir dir;
    testsupport::TreeBuilder tree(dir.path());
    // fifo-link is made before the FIFO exists, which is fine because a link is just text.
    tree.file(u"file"_s, "content").symlink(u"link"_s, u"file"_s).symlink(u"fifo-link"_s, u"fifo"_s);
    testsupport::makeFifo(dir.file(u"fifo"_s));
    testsupport::BoundSocket socket(dir.file(u"socket"_s));
    struct Case {
        QString path;
        int expectedError;
        QString expectedText;
        const char* why;
    };
    const Case cases[] = {
        {dir.file(u"fifo"_s), plat::kNotRegularFileError, u"Not a regular file"_s, "a FIFO is never opened"},
        {dir.file(u"fifo-link"_s), plat::kNotRegularFileError, u"Not a regular file"_s, "nor through a link"},
        {dir.file(u"socket"_s), plat::kNotRegularFileError, u"Not a regular file"_s, "a socket"},
        {u"/dev/null"_s, plat::kNotRegularFileError, u"Not a regular file"_s, "a device"},
        {dir.path(), EISDIR, qt_error_string(EISDIR), "a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Watches the FIFO in each row, with a new watch so that an open in one row cannot count
        // in the next.
        testsupport::OpenWatch fifoWatch(dir.file(u"fifo"_s));
        QByteArray out = "stale";
        QString error;
        EXPECT_FALSE(plat::readWholeFile(c.path, out, &error));
        EXPECT_EQ(error, c.expectedText);
        EXPECT_TRUE(out.isEmpty());
        int err = 0;
        // A negative descriptor means failure, and err then holds an errno or
        // kNotRegularFileError. With true, links are followed, so fifo-link is refused for what it
        // points to.
        EXPECT_LT(plat::openForContent(c.path, true, err).get(), 0);
        EXPECT_EQ(err, c.expectedError);
        // Opening a FIFO would release a writer waiting on it (which then dies of SIGPIPE).
        EXPECT_FALSE(fifoWatch.opened());
    }

    // The watch does see an open of the FIFO (one that does not wait for a writer).
    testsupport::OpenWatch fifoWatch(dir.file(u"fifo"_s));
    // Proves that the watch works, since otherwise the checks for no open above would pass even if
    // it saw nothing.
    const plat::UniqueFd opened(::open(plat::encodePath(dir.file(u"fifo"_s)).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    EXPECT_TRUE(fifoWatch.opened());

    // A link to a regular file is read as that file, or refused where links are not wanted.
    int err = 0;
    EXPECT_GE(plat::openForContent(dir.file(u"link"_s), true, err).get(), 0);
    EXPECT_EQ(err, 0);
    EXPECT_LT(plat::openForContent(dir.file(u"link"_s), false, err).get(), 0);
    // ELOOP is what open gives for a link under O_NOFOLLOW, so callers can tell a refused link
    // from a missing file.
    EXPECT_EQ(err, ELOOP);
    EXPECT_GE(plat::openForContent(dir.file(u"file"_s), false, err).get(), 0);
}

TEST(FileRead, HeadStopsAtTheLimit)
{
    testsupport::TempDir dir;
    testsupport::TreeBuilder tree(dir.path());
    const QByteArray large = testsupport::TreeBuilder::pattern(200000, 1);
    tree.file(u"short"_s, "abcdef").file(u"large"_s, large);
    struct Case {
        QString name;
        qint64 max;
        QByteArray expected;
    };
    // A limit above the file size gives what there is, without an error. A negative limit counts
    // as 0 and gives nothing, unlike in readFromDescriptor below, where -1 means no limit.
    const Case cases[] = {
        {u"short"_s, 0, {}},
        {u"short"_s, 3, "abc"},
        {u"short"_s, 6, "abcdef"},
        {u"short"_s, 100, "abcdef"},
        {u"large"_s, 150000, large.left(150000)},
        {u"short"_s, -5, {}},
    };
    for (const Case& c : cases) {
        QByteArray out;
        EXPECT_TRUE(plat::readFileHead(dir.file(c.name), c.max, out)) << c.max;
        EXPECT_EQ(out, c.expected) << qPrintable(c.name) << " " << c.max;
    }
}

TEST(FileRead, DescriptorsAreReadFromWhereTheyStandAndWrittenWhole)
{
    int pipeFds[2];
    // The write end stays open during the reads, so an empty pipe has no end of file; without
    // O_NONBLOCK the reads to the end would hang.
    ASSERT_EQ(::pipe2(pipeFds, O_NONBLOCK | O_CLOEXEC), 0);
    QByteArray out = "stale";
    // An empty non-blocking pipe has nothing to give: no data, and no failure.
    EXPECT_EQ(plat::readFromDescriptor(pipeFds[0], -1, out), 0);
    EXPECT_EQ(out, QByteArray());

    // Starts at -1 so that the count must be set by the call.
    qint64 written = -1;
    EXPECT_EQ(plat::writeToDescriptor(pipeFds[1], "abcdef", 6, &written), 0);
    EXPECT_EQ(written, 6);
    // The limit takes 4 of the 6 bytes and leaves "ef" in the pipe for the next read, so nothing
    // may be read ahead and lost.
    EXPECT_EQ(plat::readFromDescriptor(pipeFds[0], 4, out), 0);
    EXPECT_EQ(out, QByteArray("abcd"));
    EXPECT_EQ(plat::readFromDescriptor(pipeFds[0], -1, out), 0);
    EXPECT_EQ(out, QByteArray("ef"));

    // The read end takes no writes: the errno comes back and nothing counts as written.
    EXPECT_EQ(plat::writeToDescriptor(pipeFds[0], "x", 1, &written), EBADF);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(plat::readFromDescriptor(pipeFds[1], -1, out), EBADF);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
}

TEST(FileRead, AtomicWriteKeepsTheModeAndLeavesNoTemporaryFile)
{
    testsupport::TempDir dir;
    testsupport::TreeBuilder tree(dir.path());
    // Mode 0640 differs from the 0644 that a new file gets under the usual umask of 022, so a
    // replacement that did not take over the old mode would show.
    tree.file(u"hive.reg"_s, "old").mode(u"hive.reg"_s, 0640);

    QString error;
    ASSERT_TRUE(plat::writeFileAtomically(dir.file(u"hive.reg"_s), "new content", &error)) << qPrintable(error);
    EXPECT_EQ(tree.read(u"hive.reg"_s), "new content");
    EXPECT_EQ(modeOf(dir.file(u"hive.reg"_s)), 0640u);

    // The umask is fixed for this call so the result does not depend on the user's own: 0666
    // without the bits of 027 is 0640.
    const mode_t previous = ::umask(027);
    ASSERT_TRUE(plat::writeFileAtomically(dir.file(u"fresh.txt"_s), "x"));
    ::umask(previous);
    EXPECT_EQ(modeOf(dir.file(u"fresh.txt"_s)), 0640u) << "a new file gets 0666 less the umask";

    // Listed with hidden entries, and in name order, so a leftover of any name breaks the
    // equality.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{u"fresh.txt"_s, u"hive.reg"_s}));
}

TEST(FileRead, AtomicWriteThroughASymlinkReplacesTheTarget)
{
    testsupport::TempDir dir;
    testsupport::TreeBuilder tree(dir.path());
    tree.file(u"real/settings.reg"_s, "old").symlink(u"settings.reg"_s, u"real/settings.reg"_s);

    ASSERT_TRUE(plat::writeFileAtomically(dir.file(u"settings.reg"_s), "new"));
    // Renaming a new file over the link would replace the link itself, so its target has to be
    // found first and replaced there.
    EXPECT_TRUE(QFileInfo(dir.file(u"settings.reg"_s)).isSymLink()) << "the link was cut";
    EXPECT_EQ(tree.read(u"real/settings.reg"_s), "new");
}

TEST(FileRead, AWorkFileCopiedIntoPlaceIsWholeNewOrTheOldOneWhateverRacesIt)
{
    // Random sources (empty, small, over several pieces), targets (none, one of its own mode, a
    // link), file-creation masks, sources that are missing or no regular file, and another
    // writer that replaces the target meanwhile. The target ends as one whole content, a new one
    // has the mode the mask leaves and a replaced one keeps its own, and no part file stays.
    const int runs = qEnvironmentVariableIntValue("ZANDREL_COPY_SEQUENCES") > 0
                         ? qEnvironmentVariableIntValue("ZANDREL_COPY_SEQUENCES")
                         : 40;
    for (int seed = 0; seed < runs; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        // The seed fixes the choices, so a failing seed can be run again with the same files and
        // modes. The timing of the two writers still varies.
        std::mt19937 random{unsigned(seed)};
        testsupport::TempDir dir;
        testsupport::TreeBuilder tree(dir.path());
        // Sizes on and just over a multiple of 1 MiB leave either no rest or a short one after the
        // full pieces.
        const qsizetype sizes[] = {0, 1, 4095, 1 << 20, (1 << 20) + 17, (3 << 20) + 5};
        QByteArray content(sizes[random() % std::size(sizes)], Qt::Uninitialized);
        for (char& byte : content)
            byte = char(random());
        const QString source = dir.file(u"work.pdf"_s);
        // Two of six values give a source that cannot be copied, so about a third of the runs
        // check that a failed copy leaves the target alone.
        const int sourceKind = int(random() % 6);   // 0 missing, 1 a FIFO, else a file
        if (sourceKind == 1)
            testsupport::makeFifo(source);
        else if (sourceKind > 1)
            tree.file(u"work.pdf"_s, content).mode(u"work.pdf"_s, 0600);
        const QString target = dir.file(u"out.pdf"_s);
        const unsigned modes[] = {0600, 0640, 0644, 0664};
        const int targetKind = int(random() % 3);   // 0 none, 1 a file, 2 a link to one
        const unsigned oldMode = modes[random() % std::size(modes)];
        if (targetKind == 1)
            tree.file(u"out.pdf"_s, "old").mode(u"out.pdf"_s, oldMode);
        if (targetKind == 2)
            tree.file(u"real.pdf"_s, "old").mode(u"real.pdf"_s, oldMode).symlink(u"out.pdf"_s, u"real.pdf"_s);
        const mode_t masks[] = {022, 077, 002};
        const mode_t mask = masks[random() % std::size(masks)];
        const bool raced = random() % 2 == 0;
        const QByteArray other = "another writer's whole content";

        // Set before the racer starts, because both writers create files under the same
        // process-wide mask.
        const mode_t previous = ::umask(mask);
        std::thread racer;
        if (raced)
            racer = std::thread([&] {
                for (int i = 0; i < 5; ++i)
                    plat::writeFileAtomically(target, other);
            });
        QString error;
        const bool copied = plat::copyFileAtomically(source, target, &error);
        // The racer has to finish before the umask goes back and the target is read; otherwise it
        // could still be writing, or create a file under the wrong mask.
        if (racer.joinable())
            racer.join();
        ::umask(previous);

        // A competing writer must not make the copy fail; the source alone decides.
        EXPECT_EQ(copied, sourceKind > 1) << qPrintable(error);
        const QString written = targetKind == 2 ? dir.file(u"real.pdf"_s) : target;
        const QByteArray now = testsupport::readFile(written);
        // "old" is no valid result here, since the racer has finished its writes by now. If the
        // copy failed, just the other writer's content is accepted.
        if (raced)
            EXPECT_TRUE(now == other || (copied && now == content)) << "a mix of two contents";
        else if (copied)
            EXPECT_EQ(now, content);
        else
            EXPECT_EQ(now, targetKind == 0 ? QByteArray() : QByteArray("old")) << "a failed copy changed the target";
        // A new target follows the mask, so 022 gives 0644, although the source has 0600: its mode
        // is not copied. Raced runs are left out.
        if (!raced && copied)
            EXPECT_EQ(modeOf(written), targetKind == 0 ? 0666u & ~unsigned(mask) : oldMode);
        if (targetKind == 2)
            EXPECT_TRUE(QFileInfo(target).isSymLink()) << "the link was cut";
        // Part files start with a dot, so they are seen only with QDir::Hidden.
        for (const QString& name : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System))
            EXPECT_FALSE(name.startsWith(u".zandrel-"_s)) << "a part file stayed: " << qPrintable(name);
    }
}

TEST(FileRead, AtomicWriteIntoAMissingFolderFails)
{
    testsupport::TempDir dir;
    QString error;
    // The missing folders are not created on the way; the write fails with a message.
    EXPECT_FALSE(plat::writeFileAtomically(dir.file(u"no/such/file"_s), "x", &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
