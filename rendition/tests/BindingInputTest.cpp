// The binding input text file: each kind of line, titles and comments, relative paths that
// resolve against the file's own folder or RELPATH (never the current folder), and the check
// that reports the first bad line only.
#include "rendition/BindingInput.h"
#include "rendition/PdfBinding.h"

#include "testsupport/SpecialFiles.h"
#include "testsupport/TempDir.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <vector>

#include <gtest/gtest.h>

namespace {

// Creates the parent folders too, and writes one byte so that the file is not empty.
void Touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A fatal assertion in a helper leaves only the helper: the test is marked as failed, but its
    // body carries on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}

// Gives each test a fresh folder with docs/a.txt, docs/two.dots.txt and other/b.txt. Names that
// should be missing, such as docs/none.txt, must not be added here.
class BindingInputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Touch(m_dir.file("docs/a.txt"));
        Touch(m_dir.file("docs/two.dots.txt"));
        Touch(m_dir.file("other/b.txt"));
        // The base folder carries a trailing slash, the same form ProcessInputText passes in.
        m_base = m_dir.path() + "/";
    }

    // Parses only the first line of text. m_base goes in by reference, so a RELPATH line changes
    // it for the next call.
    int Parse(const QString& text, BindingLine& out)
    {
        const BindingText lines(SplitBindingLines(text.toUtf8()));
        return ps_ParseInputLine(lines, 0, out, m_base);
    }

    testsupport::TempDir m_dir;
    QString m_base;
};

TEST_F(BindingInputTest, EachLineGivesItsCodeTitleAndPath)
{
    // One line of input with what its parse must give. The null fields matter: they leave a value
    // unchecked where the table makes no promise about it.
    struct Case {
        const char* line;
        int code;
        const char* title; // nullptr: not looked at
        const char* path;  // relative to the folder, nullptr: not looked at
        const char* why;
    };
    const Case cases[] = {
        {"", BL_COMMENT, nullptr, nullptr, "empty line"},
        {"   # a note", BL_COMMENT, nullptr, nullptr, "comment after blanks"},
        {"NODE Two words", BL_NODE, "Two words", nullptr, "title is the rest"},
        {"node: Chapter # remark", BL_NODE, "Chapter", nullptr, "any case, colon, comment cut"},
        {"NODE", BL_NODE, "NODE", nullptr, "no title"},
        {"NODE \"Quoted\"", BL_NODE, "\"Quoted\"", nullptr, "quotes stay in a NODE title"},
        {"ENDNODE anything", BL_ENDNODE, nullptr, nullptr, "rest ignored"},
        {"FILE \"docs/a.txt\"", BL_FILE, "a.txt", "docs/a.txt", "no title: file name"},
        {"file: \"docs/a.txt\" My title # comment", BL_FILE, "My title", "docs/a.txt", "title before comment"},
        {"FILE \"docs/a.txt\"#not a comment", BL_FILE, "#not a comment", "docs/a.txt", "# right after quote"},
        {"FILE \"./docs/two.dots.txt\"", BL_FILE, "two.dots.txt", "docs/two.dots.txt", "leading ./"},
        {"FILE docs/a.txt", BL_FILE_EMPTY, nullptr, nullptr, "no quotes"},
        {"FILE \"docs/none.txt\"", BL_FILE_MISSING, nullptr, "docs/none.txt", "missing document"},
        {"FILE \"docs\"", BL_FILE_MISSING, nullptr, nullptr, "a folder is no document"},
        {"FILE \"\"", BL_FILE_MISSING, nullptr, nullptr, "empty value"},
        {"FILES \"docs/a.txt\"", BL_UNKNOWN, nullptr, nullptr, "FILES is no keyword"},
        {"RELPATH \"\"", BL_RELPATH_EMPTY, nullptr, nullptr, "empty RELPATH"},
        {"RELPATH", BL_RELPATH_EMPTY, nullptr, nullptr, "RELPATH without value"},
        {"RELPATH \"nowhere\"", BL_RELPATH_MISSING, nullptr, nullptr, "missing folder"},
        {"RELPATH: \"docs\"", BL_RELPATH, nullptr, nullptr, "existing folder"},
    };
    for (const Case& c : cases) {
        // The RELPATH rows may move the base, so it is set back to keep every row independent of
        // the order of the table.
        m_base = m_dir.path() + "/";
        // A fresh object per row, so that no title or path is left over from the row before.
        BindingLine out;
        EXPECT_EQ(Parse(QString::fromUtf8(c.line), out), c.code) << c.why;
        if (c.title) {
            EXPECT_EQ(out.title, QString::fromUtf8(c.title)) << c.why;
        }
        if (c.path) {
            // The path must come back absolute and tidy: "./docs/two.dots.txt" has to equal the
            // plain path under m_dir, without the "./".
            EXPECT_EQ(out.path, m_dir.file(QString::fromUtf8(c.path))) << c.why;
        }
    }
}

TEST_F(BindingInputTest, RelpathAndTheFilesFolderResolveRelativePathsNotTheCurrentFolder)
{
    // A file of the same name in the current folder must not be taken.
    testsupport::TempDir cwd;
    Touch(cwd.file("a.txt"));
    // The current folder belongs to the whole process, so it is saved here and restored at the end
    // for the other tests.
    const QString saved = QDir::currentPath();
    QDir::setCurrent(cwd.path());
    const BindingText lines(SplitBindingLines("FILE \"a.txt\"\r\nRELPATH \"docs\"\r\nFILE \"a.txt\"\r\n"
                                              "RELPATH \"../other\"\r\nFILE \"b.txt\"\r\n"));
    // One base is carried through all five calls, so their order matters. It starts at the test
    // folder, moves to docs, and from there "../other" leads to other.
    QString base = m_dir.path() + "/";
    BindingLine out;
    EXPECT_EQ(ps_ParseInputLine(lines, 0, out, base), BL_FILE_MISSING) << "not in the input's folder";
    // Even for a missing file the path is filled in, and it shows where the search took place.
    EXPECT_EQ(out.path, m_dir.file("a.txt"));
    EXPECT_EQ(ps_ParseInputLine(lines, 1, out, base), BL_RELPATH);
    EXPECT_EQ(ps_ParseInputLine(lines, 2, out, base), BL_FILE);
    EXPECT_EQ(out.path, m_dir.file("docs/a.txt"));
    EXPECT_EQ(ps_ParseInputLine(lines, 3, out, base), BL_RELPATH) << "relative to the last RELPATH";
    EXPECT_EQ(ps_ParseInputLine(lines, 4, out, base), BL_FILE);
    EXPECT_EQ(out.path, m_dir.file("other/b.txt"));
    // Always reached, because the checks above are EXPECTs, which let the test continue after a
    // failure.
    QDir::setCurrent(saved);
}

// Compares childCount for every line of a text, including lines that are no NODE and must give 0.
TEST_F(BindingInputTest, NodeCountsTheLinesDirectlyBelowIt)
{
    struct Case {
        const char* text;
        std::vector<int> counts;   // of every line, in order
        const char* why;
    };
    // In the last row NODEX opens a level just as NODE does. It therefore holds x, its ENDNODE
    // closes it, and "NODE a" counts NODEX and y, which makes 2.
    const Case cases[] = {
        {"NODE Top\nFILE \"x\"\n  node Inner\n  FILE \"y\"\n  FILE \"z\"\n  ENDNODE\n# FILE \"comment\"\nFILES \"w\"\n"
         "ENDNODE\nFILE \"after\"\n",
         {3, 0, 2, 0, 0, 0, 0, 0, 0, 0},
         "x, Inner and FILES below Top; not the comment, not the inner files nor what follows its ENDNODE"},
        {"NODE a\nNODE b\nNODE c\nFILE \"x\"\nENDNODE\nENDNODE\nENDNODE\n", {1, 1, 1, 0, 0, 0, 0},
         "each level of a chain holds the next"},
        {"NODE a\nFILE \"x\"\nNODE b\nFILE \"y\"\n", {2, 0, 1, 0}, "levels left open run to the end of the text"},
        {"ENDNODE\nENDNODE\nNODE a\n\n  \nFILE \"x\"\nENDNODE\nFILE \"y\"\n", {0, 0, 1, 0, 0, 0, 0, 0},
         "an ENDNODE without its NODE closes nothing that follows"},
        {"NODE a\nNODEX\nFILE \"x\"\nENDNODE\nFILE \"y\"\nENDNODE\n", {2, 1, 0, 0, 0, 0},
         "a line counts by its start, as keywords are tested"},
    };
    for (const Case& c : cases) {
        const BindingText text(SplitBindingLines(c.text));
        // Fatal, since counts of a text split into the wrong number of lines would say nothing
        // about nesting.
        ASSERT_EQ(text.size(), int(c.counts.size())) << c.why;
        std::vector<int> counts;
        for (int i = 0; i < text.size(); ++i)
            counts.push_back(text.childCount(i));
        EXPECT_EQ(counts, c.counts) << c.why;
    }
    // Line index 2 is Inner, which holds only y. Top is left open on purpose and must not affect
    // that count.
    const BindingText text(SplitBindingLines("NODE Top\nFILE \"x\"\n  node Inner\n  FILE \"y\"\nENDNODE\n"));
    BindingLine out;
    QString base = m_base;
    // Fatal because childCount is only of interest once the line has parsed as a NODE.
    ASSERT_EQ(ps_ParseInputLine(text, 2, out, base), BL_NODE);
    EXPECT_EQ(out.childCount, 1) << "the parse of a NODE line gives its count";
}

// An empty result means the text is fine. Otherwise the message gives the line number from 1, the
// trimmed line and the reason.
TEST_F(BindingInputTest, CheckReportsTheFirstBadLineOnly)
{
    struct Case {
        QByteArray text;
        QString expected;
    };
    const Case cases[] = {
        {"# ok\r\nNODE A\r\nFILE \"docs/a.txt\"\r\nENDNODE\r\n", QString()},
        {"NODE A\r\n\r\nBOGUS line\r\n\r\nFILE \"none\"\r\n", "Line #3: BOGUS line\n\tUnknown syntax.\n"},
        {"RELPATH \"\"\n", "Line #1: RELPATH \"\"\n\tRELPATH is empty.\n"},
        {"RELPATH \"gone\"\n", "Line #1: RELPATH \"gone\"\n\tRELPATH " + m_dir.file("gone/") + " doesn't exist.\n"},
        {"FILE x\n", "Line #1: FILE x\n\tFILE is empty.\n"},
        {"  FILE \"none.txt\"  \n", "Line #1: FILE \"none.txt\"\n\tFile " + m_dir.file("none.txt") + " doesn't exist.\n"},
    };
    for (const Case& c : cases) {
        QFile file(m_dir.file("input.txt"));
        // Truncate matters because every case reuses the same file; the tail of a longer text
        // would otherwise remain.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.text);
        // Closed before the check, so that the text is on disk when it is read by name.
        file.close();
        EXPECT_EQ(ps_CheckInputSyntax(file.fileName()), c.expected) << c.text.constData();
    }
    // An input that cannot be opened must give a message, since an empty string would read as
    // correct syntax.
    EXPECT_EQ(ps_CheckInputSyntax(m_dir.file("missing.txt")),
              "Failed to open the input text-file " + m_dir.file("missing.txt") + ".");
}

TEST_F(BindingInputTest, AnInputThatIsNoRegularFileIsRefusedNotWaitedOn)
{
    const QString fifo = m_dir.file("input.fifo");
    // A writer waits on the FIFO: an open for reading would let it go and read nothing.
    testsupport::FifoWithWaitingWriter writer(fifo);
    // Both the syntax check and the reader have to give this same text.
    const QString refused = "Failed to open the input text-file " + fifo
                            + ".\nIt is not a regular file (a pipe, socket or device): it is not read.";
    EXPECT_EQ(ps_CheckInputSyntax(fifo), refused);
    QByteArray text;
    QString error;
    EXPECT_FALSE(ReadBindingInputFile(fifo, text, &error));
    EXPECT_EQ(error, refused);
    // No ps_InitEnv is needed: the unreadable input ends the call before any outline entry is
    // made. The null progress is allowed.
    EXPECT_EQ(ProcessInputText(fifo, false, nullptr), PB_INPUT_UNREADABLE);
}

} // namespace
