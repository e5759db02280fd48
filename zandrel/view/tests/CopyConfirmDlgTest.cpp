// The questions a copy asks before it overwrites an item: the lines with the sizes and times
// of both items, and the answers of each kind.
#include "zandrel/view/CopyConfirmDlg.h"

#include "testsupport/DialogAnswers.h"
#include "testsupport/TempDir.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

namespace {

// Writes pairs of files with chosen sizes and ages, then checks the lines a replace question
// builds from them and the result it returns for a given button. Fill reads the files and must run
// before Lines is looked at; the answers test goes through DoModal instead, with the answer queued
// first. The source path is passed before the target, but the target is described first in the
// lines.
class ReplaceDialogTest : public ::testing::Test {
protected:
    ReplaceDialogTest() { QDir().mkpath(dir.file("t")); }
    // Makes a file of the given content whose modification time lies secondsAgo in the past, and
    // returns its path. A failed open is reported with EXPECT, since the ASSERT macros cannot be
    // used in a function that returns a value.
    QString Make(const QString& name, const QByteArray& content, qint64 secondsAgo)
    {
        const QString path = dir.file("t/" + name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        // The content must reach the disk before the time is set; a buffered write at the close
        // would set the modification time to now again.
        file.flush();
        file.setFileTime(QDateTime::currentDateTime().addSecs(-secondsAgo), QFileDevice::FileModificationTime);
        return path;
    }
    testsupport::TempDir dir;
    testsupport::DialogAnswers answers;
};

TEST_F(ReplaceDialogTest, MarksTheLargerAndTheNewerFile)
{
    // 3000 bytes are 2.9 KB and are shown as 2 KB, so the size is cut and not rounded. The target
    // is ten seconds old and the source more than a day, which makes the target both larger and
    // newer.
    const QString target = Make("target.txt", QByteArray(3000, 'x'), 10);
    const QString source = Make("source.txt", QByteArray(10, 'y'), 100000);
    CCopyReplaceDlg dialog(CCopyReplaceDlg::SingleFile, source, target);
    dialog.Fill();
    const QStringList lines = dialog.Lines();
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines[0], "This folder already contains a file called 'source.txt'.");
    EXPECT_EQ(lines[1], "Do you want to replace the existing file:");
    EXPECT_EQ(lines[2], "Size: 2 KB (larger)");
    // The time between the two ends depends on when the test runs, so only the ends are compared.
    EXPECT_TRUE(lines[3].startsWith("Modified: ") && lines[3].endsWith(" (newer)")) << lines[3].toStdString();
    EXPECT_EQ(lines[4], "with this one?");
    EXPECT_EQ(lines[5], "Size: 10 bytes");
    EXPECT_FALSE(lines[6].endsWith(" (newer)"));
}

TEST_F(ReplaceDialogTest, EqualSizesAndCloseTimesMarkNeither)
{
    // Both files hold four bytes, and their times lie two seconds apart, which still counts as
    // equally new.
    const QString target = Make("a.txt", "same", 2);
    const QString source = Make("b.txt", "SAME", 0);
    CCopyReplaceDlg dialog(CCopyReplaceDlg::MultiFile, source, target);
    dialog.Fill();
    EXPECT_EQ(dialog.Lines()[1], "Do you want to replace the existing file");
    for (const QString& line : dialog.Lines()) {
        EXPECT_FALSE(line.contains("(larger)")) << line.toStdString();
        EXPECT_FALSE(line.contains("(newer)")) << line.toStdString();
    }
}

TEST_F(ReplaceDialogTest, AVanishedFileCountsAsMinusOneAndIsNeverMarked)
{
    const QString source = Make("s.txt", "abc", 0);
    CCopyReplaceDlg dialog(CCopyReplaceDlg::SingleFile, source, dir.file("t/gone.txt"));
    dialog.Fill();
    EXPECT_EQ(dialog.Lines()[2], "Size: -1 bytes");
    EXPECT_EQ(dialog.Lines()[3], "Modified: ");
    EXPECT_EQ(dialog.Lines()[5], "Size: 3 bytes (larger)");
}

TEST_F(ReplaceDialogTest, AnswersByKindWithEscAsCancel)
{
    const QString a = Make("a", "1", 0);
    const QString b = Make("b", "2", 0);
    // The answer given to the box, the result DoModal must turn it into and the number of buttons
    // the kind shows. The two differ where 0, the box closed without a button, becomes
    // REPLACE_CANCEL.
    struct Case {
        CCopyReplaceDlg::Kind kind;
        const char* dialogKind;
        int given;
        int expected;
        int buttons;
    } cases[] = {
        {CCopyReplaceDlg::SingleFile, "CFileCopyReplace", REPLACE_YES, REPLACE_YES, 2},
        {CCopyReplaceDlg::SingleFile, "CFileCopyReplace", 0, REPLACE_CANCEL, 2},   // Esc, close box
        {CCopyReplaceDlg::MultiFile, "CFileMultiCopyReplace", REPLACE_YES_TO_ALL, REPLACE_YES_TO_ALL, 4},
        {CCopyReplaceDlg::MultiFile, "CFileMultiCopyReplace", REPLACE_NO, REPLACE_NO, 4},
        {CCopyReplaceDlg::Folder, "CFolderCopyReplace", REPLACE_CANCEL, REPLACE_CANCEL, 4},
    };
    for (const Case& c : cases) {
        answers.answer(c.given, c.dialogKind);
        CCopyReplaceDlg dialog(c.kind, a, b);
        EXPECT_EQ(dialog.DoModal(), c.expected) << c.dialogKind << " " << c.given;
        EXPECT_EQ(answers.seen().last().buttons.size(), c.buttons);
    }
    // The last case was the Folder kind. Both paths name plain files, so the wording follows the
    // kind passed in and not what is on the disk.
    EXPECT_EQ(answers.seen().last().title, "Confirm Folder Replace");
    EXPECT_TRUE(answers.seen().last().text.startsWith("This folder already contains a folder called 'a'."));
}
} // namespace
