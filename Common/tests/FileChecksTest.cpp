/*
 * Checks the small file queries: path validation with its message boxes, existence, size, time and
 * read-only state, path splitting, the program's own paths and temporary files. Most tests run a
 * table of cases over files built in a temporary folder. Output arguments are often preset to a
 * value the call should not yield, so that a written result can be told from an untouched one.
 * Message boxes are answered by a DialogAnswers object, which also records them for comparison.
 */
#include "Common/files/FileChecks.h"

#include "Common/feedback/Messages.h"
#include "platform/PathEncoding.h"
#include "platform/TempFolder.h"
#include "testsupport/DialogAnswers.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"
#include "testsupport/WithoutRootFileAccess.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

// Every path is validated twice, silently and with boxes allowed, because the code returned must
// not depend on whether a box is shown.
TEST(FileChecksTest, ValidateFilePathCodesAndTexts)
{
    testsupport::TempDir dir;
    testsupport::TreeBuilder tree(dir.path());
    tree.file(QStringLiteral("a.txt"), "text").folder(QStringLiteral("sub")).symlink(QStringLiteral("dangling"),
                                                                                     QStringLiteral("nowhere"));
    struct Case {
        QString path;
        int code;
        QString message;   // "" when no box shows
        const char* why;
    };
    const QString folder = dir.file(QStringLiteral("sub"));
    const QString missing = dir.file(QStringLiteral("missing.txt"));
    const QString dangling = dir.file(QStringLiteral("dangling"));
    const Case cases[] = {
        {dir.file(QStringLiteral("a.txt")), VFP_OK, QString(), "a readable file"},
        {QString(), VFP_EMPTY, QStringLiteral("Empty filename..."), "empty path, no path formatted"},
        {missing, VFP_MISSING, u'"' + missing + QStringLiteral("\" doesn't eixst."), "nothing there"},
        {dangling, VFP_MISSING, u'"' + dangling + QStringLiteral("\" doesn't eixst."), "a link to nothing"},
        {folder, VFP_NOT_A_FILE, u'"' + folder + QStringLiteral("\" is not a file."), "a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(ValidateFilePath(c.path, false), c.code) << "silent";
        // Made anew for each case and only after the silent call, so seen() holds just the boxes
        // of the call below.
        testsupport::DialogAnswers answers;
        answers.always(IDOK);
        EXPECT_EQ(ValidateFilePath(c.path, true), c.code);
        if (c.message.isEmpty()) {
            EXPECT_TRUE(answers.seen().isEmpty());
        } else {
            ASSERT_EQ(answers.seen().size(), 1);
            EXPECT_EQ(answers.seen().first().text, c.message);
            // Only the icon bits are compared; the buttons of the box are left open.
            EXPECT_EQ(answers.seen().first().style & MB_ICONMASK, MB_ICONERROR);
        }
    }
}

TEST(FileChecksTest, ValidateFilePathOnAFileThatDoesNotOpen)
{
    testsupport::TempDir dir;
    testsupport::TreeBuilder(dir.path()).file(QStringLiteral("secret"), "x").mode(QStringLiteral("secret"), 0);
    const QString path = dir.file(QStringLiteral("secret"));
    // Root can open a file of mode 0, so with root's rights the denial expected below would not
    // come about. The object has to stand before the first check and last until the end of the
    // test.
    const testsupport::WithoutRootFileAccess ordinary;
    testsupport::DialogAnswers answers;
    answers.always(IDOK);
    EXPECT_EQ(ValidateFilePath(path, true), VFP_ACCESS_DENIED);
    ASSERT_EQ(answers.seen().size(), 1);
    EXPECT_EQ(answers.seen().first().text, u'"' + path + QStringLiteral("\":\nAccess denied."));
    // The file does hold 1 byte. A result of true with size 0 means that it is there but its size
    // could not be had, so a caller must not take 0 for proof of an empty file.
    std::uint32_t size = 1;
    EXPECT_TRUE(GetFileSize32IfExists(path, size)) << "a denied file exists";
    EXPECT_EQ(size, 0u);
}

TEST(FileChecksTest, ExistenceSizeAndTime)
{
    testsupport::TempDir dir;
    testsupport::TreeBuilder tree(dir.path());
    tree.file(QStringLiteral("f"), "12345").mtime(QStringLiteral("f"), 1700000000).folder(QStringLiteral("d"));

    EXPECT_TRUE(IsExistingFile(dir.file(QStringLiteral("f"))));
    EXPECT_FALSE(IsExistingFile(dir.file(QStringLiteral("d"))));
    EXPECT_FALSE(IsExistingFile(dir.file(QStringLiteral("none"))));
    EXPECT_FALSE(IsExistingFile(QString()));

    // A folder exists and reports size 0, just as an empty file would; the result alone does not
    // tell the two apart.
    struct SizeCase {
        QString path;
        bool result;
        std::uint32_t size;
    };
    const SizeCase sizes[] = {
        {dir.file(QStringLiteral("f")), true, 5},
        {dir.file(QStringLiteral("d")), true, 0},
        {dir.file(QStringLiteral("none")), false, 0},
        {QString(), false, 0},
    };
    for (const SizeCase& c : sizes) {
        // 99 is no case's answer, so the comparison proves that size is written in every case,
        // including the failing ones, where it becomes 0.
        std::uint32_t size = 99;
        EXPECT_EQ(GetFileSize32IfExists(c.path, size), c.result) << c.path.toStdString();
        EXPECT_EQ(size, c.size) << c.path.toStdString();
    }

    std::int64_t time = -1;
    EXPECT_TRUE(GetFileModifyTime(dir.file(QStringLiteral("f")), time));
    EXPECT_EQ(time, 1700000000);
    // Unlike the size query, a failed time query leaves its output alone: -1 goes in and -1 is
    // still there afterwards.
    time = -1;
    EXPECT_FALSE(GetFileModifyTime(dir.file(QStringLiteral("none")), time));
    EXPECT_EQ(time, -1);

    // IsReadOnlyEx returns false both for a writable file and for one whose state cannot be read.
    // The flag tells these apart: it turns true for "f" and back to false for "none". Passing no
    // flag is allowed, as the 0444 check does.
    bool statusRead = false;
    EXPECT_FALSE(IsReadOnlyEx(dir.file(QStringLiteral("f")), &statusRead));
    EXPECT_TRUE(statusRead);
    tree.mode(QStringLiteral("f"), 0444);
    EXPECT_TRUE(IsReadOnlyEx(dir.file(QStringLiteral("f"))));
    EXPECT_FALSE(IsReadOnlyEx(dir.file(QStringLiteral("none")), &statusRead));
    EXPECT_FALSE(statusRead);
}

TEST(FileChecksTest, PathsSplitAtTheirLastSeparator)
{
    struct Case {
        QString path;
        QString folder;
        QString name;
        bool split;
    };
    // The separator itself belongs to neither part, except that a file directly below the root
    // keeps "/" as its folder. A trailing separator gives an empty name: "/data/" splits into
    // "/data" and "". Without a separator there is no split, and even the name stays empty.
    const Case cases[] = {
        {QStringLiteral("/data/sub/readme.txt"), QStringLiteral("/data/sub"), QStringLiteral("readme.txt"), true},
        {QStringLiteral("/readme"), QStringLiteral("/"), QStringLiteral("readme"), true},
        {QStringLiteral("rel/x"), QStringLiteral("rel"), QStringLiteral("x"), true},
        {QStringLiteral("/data/"), QStringLiteral("/data"), QString(), true},
        {QStringLiteral("plain"), QString(), QString(), false},
        {QString(), QString(), QString(), false},
    };
    for (const Case& c : cases) {
        // The preset texts show that both outputs are cleared when nothing is split; "plain" must
        // not leave "x" and "y" behind.
        QString folder = QStringLiteral("x"), name = QStringLiteral("y");
        EXPECT_EQ(SplitPathAtLastSeparator(c.path, folder, name), c.split) << c.path.toStdString();
        EXPECT_EQ(folder, c.folder) << c.path.toStdString();
        EXPECT_EQ(name, c.name) << c.path.toStdString();
        // This shortcut gives the same folder as the split, so a bare name yields an empty text
        // and not the current folder.
        EXPECT_EQ(GetFolderFromPath(c.path), c.folder) << c.path.toStdString();
    }
}

TEST(FileChecksTest, PathSplitLowerCased)
{
    struct Case {
        QString path;
        QString folder;
        QString name;
        QString extension;
        const char* why;
    };
    // The folder is cut off first and the extension is then sought in the name alone.
    // "/Data/Archive.Tar.GZ" gives "/data", "archive.tar" and "gz", all in lower case and without
    // the dot. For ".bashrc" the only dot is the first character, so the name is empty and the
    // whole rest is the extension.
    const Case cases[] = {
        {QStringLiteral("/Data.old/Readme"), QStringLiteral("/data.old"), QStringLiteral("readme"), QString(),
         "a dot only in a folder name"},
        {QStringLiteral("/Data/Archive.Tar.GZ"), QStringLiteral("/data"), QStringLiteral("archive.tar"), QStringLiteral("gz"),
         "the last dot of the name"},
        {QStringLiteral("Name.TXT"), QString(), QStringLiteral("name"), QStringLiteral("txt"), "no folder"},
        {QStringLiteral("/x/.bashrc"), QStringLiteral("/x"), QString(), QStringLiteral("bashrc"), "a leading dot"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Preset so that a name without a dot has to clear it; otherwise "old" would pass for the
        // extension.
        QString name, extension = QStringLiteral("old");
        EXPECT_EQ(SplitPathLower(c.path, name, extension), c.folder);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(extension, c.extension);
    }
}

TEST(FileChecksTest, ModulePaths)
{
    // Qt can only answer this while an application object exists, so the test program has to
    // create one before the tests run.
    const QString program = QCoreApplication::applicationFilePath();
    EXPECT_EQ(GetModulePath(), program);
    EXPECT_EQ(GetModuleFolder(), QCoreApplication::applicationDirPath());
    // This code is linked into the test program itself.
    EXPECT_EQ(GetModuleInstancePath(), program);
    EXPECT_EQ(GetModuleInstanceFolder(), QCoreApplication::applicationDirPath());
}

// The call hands out a name by creating the file. Whoever asks for the name therefore owns a real
// file and has to delete it.
TEST(FileChecksTest, TemporaryFileIsMadeAndKept)
{
    QString folder, name;
    const QString path = MakeTempFileParts(folder, name);
    ASSERT_FALSE(path.isEmpty());
    EXPECT_EQ(folder, plat::privateTempFolder());
    EXPECT_EQ(path, folder + u'/' + name);
    struct stat st;
    // lstat does not follow links, so a link planted under the name would fail the regular-file
    // check below.
    ASSERT_EQ(::lstat(plat::encodePath(path).constData(), &st), 0) << "the name is never handed out unowned";
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // All nine permission bits are compared: the owner may read and write, and nobody else may do
    // anything.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    QString folder2, name2;
    // The first file still exists at this point, so the second call has to find another name.
    EXPECT_NE(MakeTempFileParts(folder2, name2), path);
    // Both files lie in the user's temporary folder and not in a TempDir, so they have to be
    // removed by hand.
    QFile::remove(path);
    QFile::remove(folder2 + u'/' + name2);
}
