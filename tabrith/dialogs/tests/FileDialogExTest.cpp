/*
 * Tests the save dialog with its encoding box, first alone and then through SaveAsWithEncoding,
 * which writes a text buffer to the chosen file. Scripted steps choose name and encoding while the
 * dialog is open. The written bytes are compared exactly, and the path and format passed in must
 * change on success and stay untouched on cancel.
 */
#include "tabrith/dialogs/FileDialogEx.h"

#include "DialogTestSupport.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "editlib/buffer/GhostTextBuffer.h"
#include "platform/CodePage.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include <QtCore/QFile>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>

#include <gtest/gtest.h>

using tabrithdialogs::ScriptedDialogs;

namespace {

// The dialog of the running save: chooses a name and an encoding, then confirms.
ScriptedDialogs::Step Choose(const QString& path, int encoding, int answer = IDOK)
{
    return [=](const plat::DialogRequest&) {
        // SaveAsWithEncoding creates the dialog itself and the test holds no pointer to it, so it
        // is searched for among the application's top-level widgets.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* dialog = dynamic_cast<CFileDialogEx*>(widget)) {
                dialog->selectFile(path);
                dialog->EncodingBox()->setCurrentIndex(encoding);
            }
        }
        return answer == IDOK ? int(QDialog::Accepted) : int(QDialog::Rejected);
    };
}

TEST(FileDialogExTest, TheChosenEncodingIsKeptWhicheverWayTheDialogCloses)
{
    CFileDialogEx dialog(false, "txt", "a.txt", "Text files (*.txt)");
    EXPECT_EQ(dialog.EncodingLabel()->text(), "Encoding:");
    QStringList entries;
    for (int i = 0; i < dialog.EncodingBox()->count(); ++i)
        entries << dialog.EncodingBox()->itemText(i);
    EXPECT_EQ(entries, QStringList({"ANSI", "Unicode", "Unicode Big Endian", "UTF8"}));

    // Encoding numbers are the positions in the box: 2 selects "Unicode Big Endian", and position
    // 1, chosen below, is read back as 1 although the dialog is rejected.
    dialog.SetEncoding(2);
    ScriptedDialogs dialogs;
    dialogs.on("CFileDialogEx", [&](const plat::DialogRequest&) {
        EXPECT_EQ(dialog.EncodingBox()->currentText(), "Unicode Big Endian");
        dialog.EncodingBox()->setCurrentIndex(1);
        return int(QDialog::Rejected);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.GetEncoding(), 1);
}

TEST(FileDialogExTest, SavingWritesTheFileInTheChosenEncoding)
{
    testsupport::TempDir dir;
    const int previousCodePage = plat::systemAnsiCodePage();
    // Pinned so that the 8-bit case does not depend on the machine: in code page 1252 the accented
    // letter is the single byte E9. The setting outlives the test, so the old one is put back at
    // the end.
    plat::setSystemAnsiCodePage(1252);
    CGhostTextBuffer buffer;
    QFile source(dir.file("in.txt"));
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    // One CRLF and one bare LF, so that the cases also show that each line keeps its own ending.
    source.write("\xef\xbb\xbfh\xc3\xa9llo\r\nw\n");
    source.close();
    const TextFileLoad load = ReadTextFile(buffer, dir.file("in.txt"), -1, 1252);
    ASSERT_NE(load.result, 0);
    const TextFileFormat original = load.format;
    ASSERT_EQ(original.encoding, kEncodingUtf8);

    // The two UCS-2 literals contain zero bytes and need an explicit length, or they would be cut
    // at the first zero. It is 20: a mark of 2 bytes and 9 characters of 2 bytes each.
    const struct {
        int encoding;
        QByteArray bytes;
    } cases[] = {
        {kEncoding8Bit, QByteArray("h\xe9llo\r\nw\n")},
        {kEncodingUcs2LE, QByteArray("\xff\xfeh\0\xe9\0l\0l\0o\0\r\0\n\0w\0\n\0", 20)},
        {kEncodingUcs2BE, QByteArray("\xfe\xff\0h\0\xe9\0l\0l\0o\0\r\0\n\0w\0\n", 20)},
        {kEncodingUtf8, QByteArray("\xef\xbb\xbfh\xc3\xa9llo\r\nw\n")},
    };
    for (const auto& c : cases) {
        ScriptedDialogs dialogs;
        const QString target = dir.file(QString("out%1.txt").arg(c.encoding));
        dialogs.on("CFileDialogEx", Choose(target, c.encoding));
        // Path and format start afresh in each round, because a successful save overwrites both.
        QString path = dir.file("in.txt");
        TextFileFormat format = original;
        ASSERT_TRUE(SaveAsWithEncoding(nullptr, buffer, path, format)) << c.encoding;
        EXPECT_EQ(path, target);
        EXPECT_EQ(format.encoding, c.encoding);
        EXPECT_EQ(testsupport::readFile(target, "<missing>").toHex(' '), c.bytes.toHex(' ')) << c.encoding;
    }

    // Cancelled: nothing written, path and format as they were.
    ScriptedDialogs dialogs;
    dialogs.on("CFileDialogEx", Choose(dir.file("never.txt"), kEncodingUcs2LE, IDCANCEL));
    QString path = dir.file("in.txt");
    TextFileFormat format = original;
    EXPECT_FALSE(SaveAsWithEncoding(nullptr, buffer, path, format));
    EXPECT_EQ(path, dir.file("in.txt"));
    EXPECT_EQ(format.encoding, kEncodingUtf8);
    // The second argument comes back when there is no file, which shows that cancelling created
    // none.
    EXPECT_EQ(testsupport::readFile(dir.file("never.txt"), "<missing>"), "<missing>");
    plat::setSystemAnsiCodePage(previousCodePage);
}

} // namespace
