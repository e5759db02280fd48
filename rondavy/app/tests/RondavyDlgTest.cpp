// The dialog program: command line, input checks, the option word, the outcomes of a run (the
// messages, the start of the text compare program on the processed files, the opening of a
// result) and the outputs of earlier runs.
#include "rondavy/app/DropEdit.h"
#include "rondavy/app/RondavyApp.h"
#include "rondavy/app/RondavyDlg.h"
#include "rondavy/core/RcsEngine.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "Common/system/SiblingPrograms.h"
#include "platform/PathEncoding.h"
#include "platform/Registry.h"
#include "platform/TempFolder.h"
#include "testsupport/DialogAnswers.h"
#include "testsupport/StartedPrograms.h"
#include "testsupport/TempDir.h"
#include "testsupport/TempRegistry.h"
#include "testsupport/TreeBuilder.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QRadioButton>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

namespace {

using namespace rondavy;

// The file is opened without text mode, so the \r\n in the test data reach the disk unchanged. A
// failed ASSERT_TRUE leaves only this helper: the failure is recorded, but the calling test goes
// on.
void Write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class RondavyDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Write(m_dir.file("de.rc"), "STRINGTABLE\r\nBEGIN\r\n IDS_A \"Hallo\"\r\nEND\r\n");
        Write(m_dir.file("en.rc"), "STRINGTABLE\r\nBEGIN\r\n IDS_A \"Hello\"\r\n IDS_B \"New\"\r\nEND\r\n");
    }
    // Puts the paths in through the fields and ShowData, then clicks the radio buttons as a user
    // would, so the dialog's own handlers bring the fields and the enabled state up to date.
    void Choose(CRondavyDlg& dialog, const QString& one, const QString& two, int mode, int operation)
    {
        dialog.m_strRcs1 = one;
        dialog.m_strRcs2 = two;
        dialog.ShowData();
        (mode == 0 ? dialog.m_pSideBySide : dialog.m_pSummary)->click();
        // The operation buttons are disabled in side by side mode, and click() does nothing on a
        // disabled button. The mode is therefore clicked first, and the operation only for the
        // summary.
        if (mode == 1)
            dialog.m_pOperation[operation]->click();
    }
    testsupport::TempRegistry m_registry;
    testsupport::TempDir m_dir;
};

// Of the six arguments, the folder (given twice) and the missing file must drop out without taking
// up a place. The second de.rc would be the third file and must not appear in the result.
TEST_F(RondavyDlgTest, CommandLineTakesTheFirstTwoFiles)
{
    QDir().mkdir(m_dir.file("folder"));
    const QStringList files = ResourceFilesOfArguments(
        {m_dir.file("folder"), m_dir.file("de.rc"), m_dir.file("missing.rc"), m_dir.file("folder"), m_dir.file("en.rc"),
         m_dir.file("de.rc")});
    EXPECT_EQ(files, (QStringList{m_dir.file("de.rc"), m_dir.file("en.rc")}));
}

TEST_F(RondavyDlgTest, InputChecks)
{
    Write(m_dir.file("b.RC"), "");
    Write(m_dir.file("b.rc2"), "");
    const struct {
        QString one, two;
        const char* message;   // nullptr: the inputs pass
    } cases[] = {
        {"", m_dir.file("en.rc"), "Rcs #1 filename is empty."},
        {m_dir.file("de.rc"), m_dir.file("none.rc"), "Rcs #2 file \""},
        {m_dir.file("de.rc"), m_dir.file("b.rc2"), "different file-extensions (.rc vs .rc2)"},
        {m_dir.file("de.rc"), m_dir.file("b.RC"), nullptr},
    };
    for (const auto& c : cases) {
        testsupport::DialogAnswers answers;
        // An answer is queued only where a message is due. The later check for zero unused answers
        // then proves that the box with this text really came up, and not just that CheckInputs
        // returned false.
        if (c.message)
            answers.answer(IDOK, "CMessageBoxDialog", c.message);
        CRondavyDlg dialog;
        dialog.m_strRcs1 = c.one;
        dialog.m_strRcs2 = c.two;
        dialog.m_nDisplayMode = 1;
        dialog.m_nOperation = 1;
        EXPECT_EQ(dialog.CheckInputs(), c.message == nullptr) << (c.message ? c.message : "pass");
        EXPECT_EQ(answers.unusedAnswers(), 0);
        if (!c.message) {
            EXPECT_TRUE(dialog.m_strOutput.startsWith(plat::privateTempFolder() + "/RcsCmp_"));
            EXPECT_TRUE(dialog.m_strOutput.endsWith(".txt"));   // a report
            // A check that passes has already created the output file, so the test removes it to
            // leave nothing behind in the shared temporary folder.
            QFile::remove(dialog.m_strOutput);
        }
    }
}

TEST_F(RondavyDlgTest, ControlsFollowModeAndOperation)
{
    CRondavyDlg dialog;
    Choose(dialog, {}, {}, 0, 0);
    for (QRadioButton* radio : dialog.m_pOperation)
        EXPECT_FALSE(radio->isEnabled());
    EXPECT_FALSE(dialog.m_pKeepRcs1Only->isEnabled());
    // Side by side yields 0xC00, which the summary cases below have too, plus 0x20, and no bit of
    // any operation.
    EXPECT_EQ(dialog.BuildOptions(), 0xC20u);
    Choose(dialog, {}, {}, 1, 3);
    EXPECT_TRUE(dialog.m_pKeepRcs1Only->isEnabled());
    EXPECT_FALSE(dialog.m_pDisplayObsolete->isEnabled());
    // The labels follow the operation: merging (3) shows the long text that names the target file,
    // while operation 1 further down shows just "Rcs #1".
    EXPECT_EQ(dialog.m_pLabel1->text(), "Rcs #1 (Target translated resource file, e.g. German file)");
    EXPECT_EQ(dialog.BuildOptions(), 0xC00u | RcsOptMerge | RcsOptRcs1Extras);
    dialog.m_pKeepRcs1Only->click();
    // BuildOptions works from the fields, so the cleared check box has to be carried over by
    // UpdateData before the option word can lose RcsOptRcs1Extras.
    dialog.UpdateData();
    EXPECT_EQ(dialog.BuildOptions(), 0xC00u | RcsOptMerge);
    Choose(dialog, {}, {}, 1, 1);
    EXPECT_EQ(dialog.m_pLabel1->text(), "Rcs #1");
    EXPECT_EQ(dialog.BuildOptions(), 0xC00u | RcsOptMissingIds);
}

TEST_F(RondavyDlgTest, SummaryRunsShowTheirOutcome)
{
    const struct {
        int operation;
        const char* message;
    } cases[] = {
        {1, "The result of the comparison was saved in"},
        {3, "were merged into the structure of Rcs #2"},
        {4, "lacks were extracted"},
    };
    for (const auto& c : cases) {
        testsupport::DialogAnswers answers;
        // IDNO declines the offer to open the result, so no opener is started and the output can
        // be checked on disk afterwards.
        answers.answer(IDNO, "CMessageBoxDialog", c.message);
        CRondavyDlg dialog;
        Choose(dialog, m_dir.file("de.rc"), m_dir.file("en.rc"), 1, c.operation);
        dialog.OnOK();
        EXPECT_EQ(dialog.m_nLastResult, 1) << c.operation;
        EXPECT_EQ(answers.unusedAnswers(), 0) << c.operation;
        EXPECT_TRUE(QFile::exists(dialog.m_strOutput));
    }
    // Nothing found and nothing to extract.
    const struct {
        int operation;
        const char* message;
    } none[] = {{1, "There is no difference found during comparison."},
                {4, "There is no change made during merging/extracting."}};
    for (const auto& c : none) {
        testsupport::DialogAnswers answers;
        answers.answer(IDOK, "CMessageBoxDialog", c.message);
        CRondavyDlg dialog;
        // The same file on both sides leaves nothing to report or extract. These outcomes are
        // plain notices, hence IDOK as the answer where the runs above needed IDNO.
        Choose(dialog, m_dir.file("de.rc"), m_dir.file("de.rc"), 1, c.operation);
        dialog.OnOK();
        EXPECT_EQ(answers.unusedAnswers(), 0) << c.message;
    }
}

// Checks which program is started and with which arguments. The leading "--" ends option parsing
// by the usual convention, so a path that begins with a dash is still taken as a file.
TEST_F(RondavyDlgTest, SideBySideStartsTheTextCompareOnTheProcessedFiles)
{
    const QString tabrith = m_dir.file("bin/Tabrith");
    QDir().mkpath(m_dir.file("bin"));
    // A shell script that exits at once is enough here, because only the start is examined. It
    // needs the execute bit, and its App Paths entry must be in the registry before OnOK looks the
    // program up.
    Write(tabrith, "#!/bin/sh\nexit 0\n");
    ::chmod(plat::encodePath(tabrith).constData(), 0755);
    ASSERT_EQ(plat::Registry::setValue(plat::RegRoot::LocalMachine, AppPathsKey("Tabrith.exe"), {},
                                       plat::RegValue::fromString(tabrith)),
              plat::RegOk);
    testsupport::StartedPrograms started;
    CRondavyDlg dialog;
    Choose(dialog, m_dir.file("de.rc"), m_dir.file("en.rc"), 0, 0);
    dialog.OnOK();
    const auto start = started.take(tabrith);
    // This has to be an ASSERT: the next check reads through start, which holds nothing when the
    // program was not started.
    ASSERT_TRUE(start.has_value());
    // The reference (Rcs #2) on the left, the target on the right.
    EXPECT_EQ(start->arguments, (QStringList{"--", GetProcessedFileName2(dialog.m_strOutput),
                                             GetProcessedFileName1(dialog.m_strOutput)}));
    EXPECT_TRUE(QFile(GetProcessedFileName2(dialog.m_strOutput)).size() > 0);
    // Rcs #1 is an .rc file, a known format, so the output keeps that extension instead of the
    // ".txt" of a report.
    EXPECT_TRUE(dialog.m_strOutput.endsWith(".rc"));
}

// Folder, name prefix and extension must all be right. Each refused case breaks just one of them:
// .sh and .desktop the extension, other.txt the prefix, and the last one the folder. The two
// accepted paths are never created here, so the decision rests on the path alone.
TEST_F(RondavyDlgTest, OnlyOwnOutputsAreOpened)
{
    const QString temp = plat::privateTempFolder();
    const struct {
        QString path;
        bool openable;
    } cases[] = {
        {temp + "/RcsCmp_1215_143005_abc.txt", true},
        {temp + "/RcsCmp_1215_143005_abc.rc", true},
        {temp + "/RcsCmp_1215_143005_abc.sh", false},
        {temp + "/RcsCmp_1215_143005_abc.desktop", false},
        {temp + "/other.txt", false},
        {m_dir.file("RcsCmp_x.txt"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsOpenableRcsOutput(c.path), c.openable) << qPrintable(c.path);
    // An unknown format's merge output is a text file, never the input's extension.
    const QString output = MakeRcsOutputPath(m_dir.file("strings.sh"), 3, 1);
    EXPECT_TRUE(output.endsWith(".txt"));
    // MakeRcsOutputPath creates the file as well as naming it, so it has to be removed even though
    // nothing was written to it.
    QFile::remove(output);
}

// One file differs from the removable one by age alone and another by name alone, so a cleanup
// that ignored either condition would delete too much and fail.
TEST_F(RondavyDlgTest, OldOutputsAreRemoved)
{
    const QString temp = plat::privateTempFolder();
    const QString old = temp + "/RcsCmp_0101_000000_old.txt";
    const QString fresh = temp + "/RcsCmp_0101_000000_new.txt";
    const QString other = temp + "/keep_me.txt";
    for (const QString& path : {old, fresh, other})
        Write(path, "x");
    struct utimbuf times {};
    // Three days are 259200 seconds, well over the limit of 86400 passed below. The file named
    // fresh keeps its current time and stays under it.
    times.actime = times.modtime = ::time(nullptr) - 3 * 24 * 3600;
    ::utime(plat::encodePath(old).constData(), &times);
    ::utime(plat::encodePath(other).constData(), &times);
    // The count of exactly 1 also requires that no other old RcsCmp_ file lies in the temporary
    // folder, which is why the other tests that make outputs matter to this one.
    EXPECT_EQ(CleanupOldRcsOutputs(24 * 3600), 1);
    EXPECT_FALSE(QFile::exists(old));
    EXPECT_TRUE(QFile::exists(fresh));
    EXPECT_TRUE(QFile::exists(other));
    QFile::remove(fresh);
    QFile::remove(other);
}

// Only the first path of a drop counts. With missing.rc in front the field stays empty, although
// en.rc behind it exists; a later entry is not tried in its place. A folder is accepted like a
// file.
TEST_F(RondavyDlgTest, DropTakesTheFirstExistingPath)
{
    CDropEdit edit;
    edit.OnDropFiles({m_dir.file("missing.rc"), m_dir.file("en.rc")});
    EXPECT_TRUE(edit.text().isEmpty());
    edit.OnDropFiles({m_dir.file("de.rc"), m_dir.file("en.rc")});
    EXPECT_EQ(edit.text(), m_dir.file("de.rc"));
    edit.OnDropFiles({m_dir.path()});
    EXPECT_EQ(edit.text(), m_dir.path());
}

// The text shown and the path meant are two different strings here: the field displays the byte
// 0xFE as the four characters \xFE, while Path() must still return the name that opens the file.
TEST_F(RondavyDlgTest, APathWithAByteThatIsNotUtf8ShowsItsEscapeAndStaysThePath)
{
    const QString odd = m_dir.file(plat::decodePath("d\xFE.rc"));
    testsupport::writeFile(odd, "STRINGTABLE\r\nBEGIN\r\n IDS_A \"Hallo\"\r\nEND\r\n");
    const QString shown = m_dir.path() + QStringLiteral("/d\\xFE.rc");

    CDropEdit edit;
    edit.OnDropFiles({odd});
    EXPECT_EQ(edit.text(), shown) << "shown as the suite shows names";
    EXPECT_EQ(edit.Path(), odd) << "and read back as the file dropped";
    // New text replaces the dropped file, so the path remembered for the escaped name must not be
    // returned any longer.
    edit.setText(m_dir.file("en.rc"));
    EXPECT_EQ(edit.Path(), m_dir.file("en.rc")) << "a typed path as typed";

    CRondavyDlg dialog;
    dialog.m_strRcs1 = odd;
    dialog.m_strRcs2 = m_dir.file("en.rc");
    dialog.ShowData();
    EXPECT_EQ(dialog.m_pRcs1->text(), shown);
    // The round trip through the control is the point: had UpdateData taken the visible text, the
    // field would now hold the escaped name and CheckInputs would not find the file.
    dialog.UpdateData();
    EXPECT_EQ(dialog.m_strRcs1, odd);
    dialog.m_nDisplayMode = 1;
    dialog.m_nOperation = 1;
    EXPECT_TRUE(dialog.CheckInputs()) << "the file is found";
    QFile::remove(dialog.m_strOutput);
}

TEST_F(RondavyDlgTest, SettingsAreKept)
{
    {
        // The inner block destroys the first dialog before the second is built, so the values
        // checked below can only have come from the stored settings.
        CRondavyDlg dialog;
        Choose(dialog, m_dir.file("de.rc"), m_dir.file("en.rc"), 1, 2);
        // The sign is set directly in its field after Choose, and the UpdateData that follows must
        // leave it alone.
        dialog.m_strSign1 = "{";
        dialog.UpdateData();
        dialog.SaveSettings();
    }
    CRondavyDlg dialog;
    EXPECT_EQ(dialog.m_nOperation, 2);
    EXPECT_EQ(dialog.m_nDisplayMode, 1);
    EXPECT_EQ(dialog.m_strSign1, "{");
    EXPECT_EQ(dialog.m_strRcs1Folder, m_dir.path());
    EXPECT_TRUE(dialog.m_strRcs1.isEmpty());   // the paths themselves are not stored
}

} // namespace

namespace {

// A file of unknown format brings up the parameter box first. Rejecting it makes CheckInputs fail;
// accepting it lets the run go on to the comparison and its result message.
TEST_F(RondavyDlgTest, UnknownFormatAsksForItsSigns)
{
    Write(m_dir.file("de.strings"), "[S]\nk: Wert %s\n");
    Write(m_dir.file("en.strings"), "[S]\nk: Value %d\n");
    {
        testsupport::DialogAnswers answers;
        answers.answer(QDialog::Rejected, "AddtlParameters");
        CRondavyDlg dialog;
        dialog.m_strRcs1 = m_dir.file("de.strings");
        dialog.m_strRcs2 = m_dir.file("en.strings");
        EXPECT_FALSE(dialog.CheckInputs());
    }
    testsupport::DialogAnswers answers;
    answers.answer(IDOK, "AddtlParameters");
    answers.answer(IDNO, "CMessageBoxDialog", "The result of the comparison was saved in");
    CRondavyDlg dialog;
    // The entries are written as "k: Wert %s" and contain no "=", so the default delimiter would
    // not split them into key and value.
    dialog.m_strDelimiter = ":";
    Choose(dialog, m_dir.file("de.strings"), m_dir.file("en.strings"), 1, 0);
    dialog.OnOK();
    EXPECT_EQ(dialog.m_nLastResult, 1);
    EXPECT_TRUE(dialog.m_strOutput.endsWith(".txt"));
    QFile report(dialog.m_strOutput);
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    // Both files hold the key k, but one value carries %s and the other %d, and that mismatch must
    // reach the report.
    EXPECT_TRUE(report.readAll().contains("Bad Formats:\t[%s] vs. [%d]"));
}

} // namespace

TEST_F(RondavyDlgTest, TheBrowseButtonsAskThroughTheFilePicker)
{
    // Answers the picker by choosing a file on it, as the user would. A picker that does not ask
    // the hook is closed after a while, so the test fails instead of waiting for ever.
    QString chosen = m_dir.file("en.rc");
    QStringList asked;
    // The hook captures chosen by reference, so assigning a new path between the two OnBrowse
    // calls is enough to change the second answer. The previous hook is kept so that it can be put
    // back.
    const plat::DialogAnswerHook previous = plat::setDialogAnswerHook([&](const plat::DialogRequest& request) -> std::optional<int> {
        asked << request.kind + ": " + request.title;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* picker = qobject_cast<QFileDialog*>(window)) {
                picker->selectFile(chosen);
                return QDialog::Accepted;
            }
        }
        return QDialog::Rejected;
    });
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (auto* picker = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()))
            picker->reject();
    });
    guard.start(2000);
    rondavy::CRondavyDlg dialog;
    dialog.OnBrowse(2);
    EXPECT_EQ(dialog.m_strRcs2, chosen);
    chosen = m_dir.file("de.rc");
    dialog.OnBrowse(1);
    EXPECT_EQ(dialog.m_strRcs1, chosen);
    // The hook refers to local variables of this test and must be taken out before they go out of
    // scope.
    plat::setDialogAnswerHook(previous);
    // Two entries mean that each OnBrowse call asked through the hook exactly once.
    EXPECT_EQ(asked.size(), 2) << qPrintable(asked.join('\n'));
    EXPECT_TRUE(asked.value(0).startsWith("CFileDialog: ")) << qPrintable(asked.value(0));
}
