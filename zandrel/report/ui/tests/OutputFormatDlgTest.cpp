/*
 * Runs the report's output dialog from code: a test queues the answers for the boxes it expects,
 * fills the controls, calls a handler such as OnOK, and then checks the written file, the stored
 * profile values and the paths given to the viewer. The order matters, because stored choices must
 * be written before the dialog is initialised and answers queued before the call that raises a
 * box. Expected report text comes from BuildReportText on the same rows, so these tests check what
 * the dialog passes on, not the report's layout.
 */
#include "zandrel/report/ui/OutputFormat.h"

#include "zandrel/report/tests/ReportFixture.h"

#include "zandrel/model/TreeItem.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "Common/registry/AppProfile.h"
#include "platform/AtomicFile.h"
#include "platform/FileRead.h"
#include "testsupport/DialogAnswers.h"
#include "testsupport/TempDir.h"
#include "testsupport/TempRegistry.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

namespace {

using reporttest::HandRows;

// The name by which queued answers are matched to message boxes; the output dialog and the file
// dialog are matched by their own names.
const QString kBox = QStringLiteral("CMessageBoxDialog");

class OutputFormatDlgTest : public ::testing::Test {
protected:
    OutputFormatDlgTest()
    {
        rows.add({TREEITEM_FOLDER, STATUS_DIR_BOTH, 1, QStringLiteral("d"), QStringLiteral("/l"), QStringLiteral("/r")})
            .add({TREEITEM_FILE, STATUS_FILE_DIFF, 2, QStringLiteral("f"), QStringLiteral("/l/d"), QStringLiteral("/r/d")});
    }
    /// A dialog on the rows whose report viewer records what it was asked to open.
    std::unique_ptr<COutputFormat> Dialog()
    {
        // The lambda holds this fixture, so the dialog must not outlive it. OnInitDialog is called
        // by hand because these dialogs are not run through DoModal.
        auto dialog = std::make_unique<COutputFormat>(rows.Source(), [this](const QString& path) { viewed << path; });
        dialog->OnInitDialog();
        return dialog;
    }
    template <typename T>
    static T* Control(COutputFormat& dialog, const char* name)
    {
        // Lookup is by object name, so a control renamed in the dialog fails here and the message
        // tells which name was sought.
        T* control = dialog.findChild<T*>(QLatin1String(name));
        EXPECT_TRUE(control) << name;
        return control;
    }
    QByteArray Read(const QString& path)
    {
        QByteArray bytes;
        plat::readWholeFile(path, bytes);
        return bytes;
    }
    QString Expected(int option = 0)
    {
        // Uses the columns of fresh settings, so it matches only a dialog whose column switches
        // are still at their defaults.
        OutputFormatSettings defaults;
        return BuildReportText(rows.Source(), option, 0, defaults.Columns());
    }

    // Constructed ahead of the other members, so it is in place before a dialog reads or writes
    // the profile.
    testsupport::TempRegistry registry;
    testsupport::TempDir dir;
    testsupport::DialogAnswers answers;
    HandRows rows;
    QStringList viewed;
};

TEST_F(OutputFormatDlgTest, OkWritesTheReportAndOffersToViewIt)
{
    auto dialog = Dialog();
    const QString path = dir.file(QStringLiteral("report.txt"));
    Control<QLineEdit>(*dialog, "outputFile")->setText(path);
    // OnOK raises the box before it returns, so the answer has to be waiting already.
    answers.answer(IDYES, kBox, QStringLiteral("has been successfully created"));
    dialog->OnOK();
    EXPECT_EQ(dialog->result(), IDOK);
    EXPECT_EQ(Read(path), Expected().toUtf8());
    ASSERT_EQ(answers.seen().size(), 1);
    // The queued answer matched only a fragment; here the whole wording, with the quoted path, is
    // pinned.
    EXPECT_EQ(answers.seen()[0].text, "\"" + path + "\" has been successfully created...\nDo you want to view it?");
    EXPECT_EQ(viewed, QStringList{path});
    EXPECT_EQ(GetProfileString(QStringLiteral("OutputFormat"), QStringLiteral("OutputFile")), path);
}

TEST_F(OutputFormatDlgTest, AnEmptyFileNameKeepsTheDialogOpen)
{
    auto dialog = Dialog();
    answers.answer(IDOK, kBox, QStringLiteral("The output filename cannot be empty."));
    dialog->OnOK();
    EXPECT_EQ(answers.unusedAnswers(), 0);
    // A QDialog's result stays 0 until it is closed with a code, so 0 shows that OnOK returned
    // without closing it.
    EXPECT_EQ(dialog->result(), 0) << "still open";
}

// An earlier file of the name is replaced only when the user agrees; without that it stays as
// it was and the dialog stays open for another name.
TEST_F(OutputFormatDlgTest, AnExistingFileIsReplacedOnlyAfterAsking)
{
    const QString path = dir.file(QStringLiteral("report.txt"));
    ASSERT_TRUE(plat::writeFileAtomically(path, "earlier"));
    auto dialog = Dialog();
    Control<QLineEdit>(*dialog, "outputFile")->setText(path);
    answers.answer(IDNO, kBox, QStringLiteral("already exists.\nDo you want to replace it?"));
    dialog->OnOK();
    EXPECT_EQ(answers.unusedAnswers(), 0);
    EXPECT_EQ(Read(path), "earlier");
    EXPECT_EQ(dialog->result(), 0);

    // One OnOK now raises two questions: replace the file (Yes), then view it (No).
    answers.answer(IDYES, kBox, QStringLiteral("already exists.")).answer(IDNO, kBox, QStringLiteral("successfully created"));
    dialog->OnOK();
    EXPECT_EQ(answers.unusedAnswers(), 0);
    EXPECT_EQ(Read(path), Expected().toUtf8());
    // Neither pass may reach the viewer: the first wrote nothing and the second answered No to
    // viewing.
    EXPECT_TRUE(viewed.isEmpty());
}

TEST_F(OutputFormatDlgTest, AFailedWriteSaysNoOutputAndCloses)
{
    auto dialog = Dialog();
    // The folder "missing" is never created, so the write fails, and with no earlier file there is
    // no replace question first.
    Control<QLineEdit>(*dialog, "outputFile")->setText(dir.file(QStringLiteral("missing/report.txt")));
    answers.answer(IDOK, kBox, QStringLiteral("No output created."));
    dialog->OnOK();
    EXPECT_EQ(answers.unusedAnswers(), 0);
    // Unlike an empty name or a refused replacement, a failed write still ends the dialog with
    // IDOK.
    EXPECT_EQ(dialog->result(), IDOK);
}

// The hook's OK takes what the controls hold: here the stored choices of an earlier use.
TEST_F(OutputFormatDlgTest, DoModalAnsweredOkWritesTheStoredChoice)
{
    const QString path = dir.file(QStringLiteral("stored.txt"));
    WriteProfileString(QStringLiteral("OutputFormat"), QStringLiteral("OutputPath"), dir.path());
    WriteProfileString(QStringLiteral("OutputFormat"), QStringLiteral("OutputFile"), path);
    WriteProfileInt(QStringLiteral("OutputFormat"), QStringLiteral("OutputDiffOption"), 7);
    WriteProfileInt(QStringLiteral("OutputFormat"), QStringLiteral("OutputEncoding"), 1);
    // The first answer presses OK on the dialog itself; the second is for the box raised while
    // that OK is handled.
    answers.answer(IDOK, QStringLiteral("COutputFormat")).answer(IDNO, kBox, QStringLiteral("successfully created"));
    // An empty viewer will do here because viewing is answered with No.
    COutputFormat dialog(rows.Source(), {});
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(answers.unusedAnswers(), 0);
    // Stored option 7 must reach both the text and its encoding, and stored encoding 1 must come
    // out as TE_UTF16LE.
    EXPECT_EQ(Read(path), EncodeReportText(Expected(7), 7, TE_UTF16LE));
}

TEST_F(OutputFormatDlgTest, TheSampleFollowsTheSwitchesButNotTheStatusColumn)
{
    auto dialog = Dialog();
    QLabel* sample = Control<QLabel>(*dialog, "sampleText");
    const QString first = sample->text();
    EXPECT_EQ(first, OutputFormatSettings().BuildSample());
    Control<QCheckBox>(*dialog, "diffStatLabel")->click();
    EXPECT_EQ(dialog->m_settings.bDiffStatLabel, 0);
    // The setting has changed but the sample has not: the status label has no part in the sample
    // text.
    EXPECT_EQ(sample->text(), first);
    Control<QCheckBox>(*dialog, "hhmmss")->click();
    EXPECT_EQ(dialog->m_settings.hhmmss, 0);
    EXPECT_FALSE(sample->text().contains(QStringLiteral("12:34"))) << qPrintable(sample->text());
    QComboBox* names = Control<QComboBox>(*dialog, "filenameOption");
    names->setCurrentIndex(1);
    // Qt emits activated only for a user's choice, not for setCurrentIndex, so the test emits it
    // to reach the dialog's handler.
    emit names->activated(1);
    EXPECT_TRUE(sample->text().startsWith(QStringLiteral(" MyFolder\n\tMyFile.ext"))) << qPrintable(sample->text());
}

TEST_F(OutputFormatDlgTest, AStoredEncodingOutOfRangeShowsAnsi)
{
    WriteProfileInt(QStringLiteral("OutputFormat"), QStringLiteral("OutputEncoding"), 7);
    auto dialog = Dialog();
    EXPECT_EQ(Control<QComboBox>(*dialog, "outputEncoding")->currentText(), QStringLiteral("ANSI"));
    // Showing ANSI is only a fallback on screen: opening the dialog leaves the stored 7 alone. The
    // default of -1 would reveal a deleted value.
    EXPECT_EQ(GetProfileInt(QStringLiteral("OutputFormat"), QStringLiteral("OutputEncoding"), -1), 7);
}

TEST_F(OutputFormatDlgTest, BrowseCancelledChangesNothing)
{
    auto dialog = Dialog();
    // A typed name that differs from any default, so a cancelled browse that reset the field would
    // be noticed.
    Control<QLineEdit>(*dialog, "outputFile")->setText(QStringLiteral("/typed/name"));
    answers.answer(QDialog::Rejected, QStringLiteral("QFileDialog"), QStringLiteral("Enter the Output filename"));
    dialog->OnBrowseOutputFile();
    EXPECT_EQ(answers.unusedAnswers(), 0);
    EXPECT_EQ(Control<QLineEdit>(*dialog, "outputFile")->text(), QStringLiteral("/typed/name"));
}

} // namespace
