/*
 * Checks the step before a compare run that turns a UCS-2 LE file into a temporary UTF-8 file.
 * ConvertToUtf8TempFile takes the path by reference: after a conversion it names the new file,
 * otherwise it is unchanged. Its result tells whether the file can be compared, not whether it was
 * converted, and the second argument asks for the input to be deleted after conversion. New files
 * go to the private temporary folder under names starting with _WM; the tests find them by that
 * name and remove them. The last test covers the conversion from one named file to another.
 */
#include "textfile/Ucs2Conversion.h"

#include "platform/PathEncoding.h"
#include "platform/TempFolder.h"
#include "testsupport/SpecialFiles.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using testsupport::TempDir;
using testsupport::TreeBuilder;

// Works on UTF-16 units, so a character above U+FFFF gives four bytes, the two halves of its pair,
// each low byte first.
QByteArray utf16LE(const QString& text)
{
    QByteArray out;
    for (QChar c : text) {
        out += char(c.unicode() & 0xFF);
        out += char(c.unicode() >> 8);
    }
    return out;
}

const QByteArray kMarkLE("\xFF\xFE", 2);

class Ucs2ConversionTest : public ::testing::Test {
protected:
    // Lists by name and not by test, so a file left by an earlier test would show up in the checks
    // for an empty list.
    QStringList convertedFiles() const
    {
        return QDir(plat::privateTempFolder()).entryList({QStringLiteral("_WM*")}, QDir::Files | QDir::Hidden);
    }

    QByteArray contentOf(const QString& path) const
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(path);
        return file.readAll();
    }

    // Clears what a failed test did not remove itself; the next test expects to start without
    // converted files.
    void TearDown() override
    {
        for (const QString& name : convertedFiles())
            QFile::remove(plat::privateTempFolder() + u'/' + name);
    }

    TempDir m_dir;
    TreeBuilder m_tree{m_dir.path()};
};

TEST_F(Ucs2ConversionTest, AUcs2LEFileBecomesAPrivateUtf8File)
{
    const QString input = m_tree.file(QStringLiteral("side.txt"), kMarkLE + utf16LE(QStringLiteral("ab"))).path(
        QStringLiteral("side.txt"));
    // The call overwrites path, so input keeps the original name for the checks below.
    QString path = input;
    ASSERT_TRUE(ConvertToUtf8TempFile(path, true));

    EXPECT_NE(path, input);
    const QFileInfo converted(path);
    EXPECT_EQ(converted.absolutePath(), plat::privateTempFolder());
    EXPECT_TRUE(converted.fileName().startsWith(QStringLiteral("_WM")));
    struct stat st {};
    ASSERT_EQ(::stat(plat::encodePath(path).constData(), &st), 0);
    // Access for the owner alone: the file holds a copy of the user's text in a temporary folder.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(contentOf(path), QByteArray("ab"));
    EXPECT_FALSE(QFile::exists(input));   // the input copy was deleted

    // The caller deletes the converted file after its compare run.
    EXPECT_TRUE(QFile::remove(path));
    EXPECT_TRUE(convertedFiles().isEmpty());
}

TEST_F(Ucs2ConversionTest, ConvertedContent)
{
    // Each UCS-2 unit is converted by itself. The pair D83D DE00 therefore becomes ED A0 BD and ED
    // B8 80, not the four bytes F0 9F 98 80 of standard UTF-8. A file with just the mark still
    // gets a converted file, an empty one. The longest row has 3001 units, 6002 bytes.
    const struct {
        const char* why;
        QByteArray bytes;
        QByteArray expected;
    } cases[] = {
        {"only the mark", kMarkLE, {}},
        {"characters of two and three bytes", kMarkLE + utf16LE(QString::fromUtf8("\xC3\xA9\xE2\x82\xAC\r\n")), "\xC3\xA9\xE2\x82\xAC\r\n"},
        {"a surrogate pair: two three-byte sequences", kMarkLE + utf16LE(QString::fromUtf8("\xF0\x9F\x98\x80")), "\xED\xA0\xBD\xED\xB8\x80"},
        {"without a mark: from the first byte on", utf16LE(QStringLiteral("xyz\r\n")), "xyz\r\n"},
        {"without a mark, longer than the first bytes the check reads", utf16LE(QString(3000, u'x') + u'\n'),
         QByteArray(3000, 'x') + '\n'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        m_tree.file(QStringLiteral("in.txt"), c.bytes);
        QString path = m_tree.path(QStringLiteral("in.txt"));
        ASSERT_TRUE(ConvertToUtf8TempFile(path, false));
        EXPECT_NE(path, m_tree.path(QStringLiteral("in.txt")));
        EXPECT_EQ(contentOf(path), c.expected);
        EXPECT_TRUE(QFile::exists(m_tree.path(QStringLiteral("in.txt"))));   // kept without the switch
        QFile::remove(path);
    }
}

TEST_F(Ucs2ConversionTest, OtherFilesStayAsTheyAre)
{
    // The last two rows differ by a single CR. With it the declaration line runs past the 5000
    // letters to encoding="iso-8859-1", so the file counts as 8-bit and may be compared. Without
    // it the line ends at the first LF, no encoding is found there, and the file is taken for
    // UTF-8 and refused.
    const struct {
        const char* why;
        QByteArray bytes;
        bool result;
    } cases[] = {
        {"8-bit text is compared as it is", "plain\r\ntext\r\n", true},
        {"UTF-8 is refused", "\xEF\xBB\xBFtext", false},
        {"UCS-2 BE is refused", QByteArray("\xFE\xFF\0t", 4), false},
        {"UTF-16 declared in an XML file of single bytes is no UCS-2", "<?xml version=\"1.0\" encoding=\"utf-16\"?>\n<a/>", false},
        // The declaration reaches to the first CR when there is one, wherever it is.
        {"an XML declaration line ends at a CR beyond the first 4 KiB",
         "<?xml version=\"1.0\"?>\n" + QByteArray(5000, 'a') + "\n<a encoding=\"iso-8859-1\"/>\r\n", true},
        {"without a CR it ends at the first LF", "<?xml version=\"1.0\"?>\n" + QByteArray(5000, 'a') + "\n<a encoding=\"iso-8859-1\"/>\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        m_tree.file(QStringLiteral("in.txt"), c.bytes);
        const QString input = m_tree.path(QStringLiteral("in.txt"));
        QString path = input;
        // The delete switch is on in each row, yet the input must survive: it goes only after a
        // conversion, and none takes place here.
        EXPECT_EQ(ConvertToUtf8TempFile(path, true), c.result);
        EXPECT_EQ(path, input);
        EXPECT_EQ(m_tree.read(QStringLiteral("in.txt")), c.bytes);
        EXPECT_TRUE(convertedFiles().isEmpty());
    }
}

TEST_F(Ucs2ConversionTest, WhatIsNoRegularFileIsLeftAsItIsWithoutWaitingForIt)
{
    testsupport::UnwrittenFifo fifo(m_dir.file(QStringLiteral("pipe")));
    ASSERT_TRUE(fifo.made());
    // Both are answered with true and the unchanged path. The delete switch stays off, as one of
    // the two is a device of the machine itself.
    for (const QString& given : {m_dir.file(QStringLiteral("pipe")), QStringLiteral("/dev/zero")}) {
        QString path = given;
        EXPECT_TRUE(ConvertToUtf8TempFile(path, false)) << qPrintable(given);
        EXPECT_EQ(path, given);
        EXPECT_TRUE(convertedFiles().isEmpty());
    }
    EXPECT_FALSE(fifo.releasedAReader()) << "the check waited for a writer";
}

TEST_F(Ucs2ConversionTest, AMissingFileIsComparedAsItIs)
{
    QString path = m_dir.file(QStringLiteral("missing.txt"));
    // A missing file is no failure of this step: the path goes on unchanged with the result true.
    EXPECT_TRUE(ConvertToUtf8TempFile(path, true));
    EXPECT_EQ(path, m_dir.file(QStringLiteral("missing.txt")));
    EXPECT_TRUE(convertedFiles().isEmpty());
}

TEST_F(Ucs2ConversionTest, FileToFileWithMarkCountsWhatItWrote)
{
    m_tree.file(QStringLiteral("le.txt"), kMarkLE + utf16LE(QStringLiteral("ok")));
    m_tree.file(QStringLiteral("plain.txt"), "plain");
    // The target already exists, so the check below also shows that its old content is replaced
    // and not added to.
    m_tree.file(QStringLiteral("out.txt"), "old");
    int count = 0;
    EXPECT_TRUE(ConvertUcs2FileToUtf8(m_tree.path(QStringLiteral("le.txt")), m_tree.path(QStringLiteral("out.txt")), count, true));
    EXPECT_EQ(count, 1);
    EXPECT_EQ(m_tree.read(QStringLiteral("out.txt")), QByteArray("\xEF\xBB\xBFok"));

    EXPECT_TRUE(ConvertUcs2FileToUtf8(m_tree.path(QStringLiteral("plain.txt")), m_tree.path(QStringLiteral("out2.txt")), count, true));
    // A file that is not UCS-2 gives true as well, but the count stays at 1 from the first call
    // and no target is created. The count, not the result, tells whether something was written.
    EXPECT_EQ(count, 1);
    EXPECT_FALSE(QFile::exists(m_tree.path(QStringLiteral("out2.txt"))));
}

} // namespace
