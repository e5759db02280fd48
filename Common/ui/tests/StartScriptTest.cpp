#include "Common/ui/StartScript.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "testsupport/ScopedEnv.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include <gtest/gtest.h>

namespace {

plat::DialogRequest Box(const QString& text, unsigned style, const QString& title = QStringLiteral("Zandrel"))
{
    return {.kind = QStringLiteral("CMessageBoxDialog"), .title = title, .text = text, .style = style};
}

QStringList RecordLines(const QString& file)
{
    return QString::fromUtf8(testsupport::readFile(file)).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

TEST(StartScript, AQuestionNoLineAnswersIsNeverAnsweredYes)
{
    const struct {
        unsigned style;
        int answer;
    } cases[] = {
        {MB_OK, IDOK},
        {MB_OKCANCEL, IDCANCEL},
        {MB_YESNO, IDNO},
        {MB_YESNO | MBF_YES_ALL | MBF_NO_ALL, IDNO},
        {MB_YESNOCANCEL, IDCANCEL},
        {MB_RETRYCANCEL, IDCANCEL},
        {MB_ABORTRETRYIGNORE, IDABORT},
        {MB_CANCELTRYCONTINUE, IDCANCEL},
        {MBF_CONTINUE_ABORT, IDABORT},
        {MBF_SKIP_SKIPALL_CANCEL, IDCANCEL},
        {MBF_IGNORE_IGNOREALL_CANCEL, IDCANCEL},
    };
    for (const auto& c : cases) {
        CStartScript script{QString(), QString()};
        EXPECT_EQ(script.Answer(Box(QStringLiteral("Sure?"), c.style | MB_ICONQUESTION)), c.answer) << c.style;
    }
}

TEST(StartScript, LinesAnswerInOrderEachOnceByKindAndFragment)
{
    testsupport::TempDir dir;
    const QString record = dir.file(QStringLiteral("record"));
    CStartScript script(QStringLiteral("answer\tYes\t\tdelete\n"
                                       "answer\tNo\t\tdelete\n"
                                       "answer\t1\tCConnectDlg\t\n"
                                       "answer\t7\t\t\n"),
                        record);
    EXPECT_EQ(script.Answer(Box(QStringLiteral("Really delete a?"), MB_YESNO)), IDYES) << "first matching line";
    EXPECT_EQ(script.Answer({.kind = QStringLiteral("CConnectDlg"), .title = QStringLiteral("Site Manager")}), 1)
        << "a dialog's kind; the line for any box comes later";
    EXPECT_EQ(script.Answer(Box(QStringLiteral("Really delete b?"), MB_YESNO)), IDNO) << "the first line was used";
    EXPECT_EQ(script.Answer(Box(QStringLiteral("Copy?"), MB_YESNO)), IDNO) << "the line for any box";
    EXPECT_EQ(script.Answer(Box(QStringLiteral("Really delete c?"), MB_YESNOCANCEL)), IDCANCEL) << "all lines used";
    EXPECT_EQ(script.Answer({.kind = QStringLiteral("CConnectDlg")}), std::nullopt) << "an unanswered dialog shows";
    EXPECT_EQ(script.Answer({.kind = QStringLiteral("CProgressWnd"), .text = QStringLiteral("Copying")}), std::nullopt);

    EXPECT_EQ(RecordLines(record),
              QStringList({"box\tCMessageBoxDialog\tZandrel\tReally delete a?\t\t6",
                           "box\tCConnectDlg\tSite Manager\t\t\t1",
                           "box\tCMessageBoxDialog\tZandrel\tReally delete b?\t\t7",
                           "box\tCMessageBoxDialog\tZandrel\tCopy?\t\t7",
                           "box\tCMessageBoxDialog\tZandrel\tReally delete c?\t\tdefault 2",
                           "box\tCConnectDlg\t\t\t\tshown"}))
        << "progress polls are not boxes";
}

TEST(StartScript, TheRecordKeepsEveryFieldWhole)
{
    testsupport::TempDir dir;
    const QString record = dir.file(QStringLiteral("record"));
    CStartScript script{QString(), record};
    plat::DialogRequest request = Box(QStringLiteral("Line one\nTab\there \\ back"), MB_YESNO);
    request.buttons = QStringList{QStringLiteral("&Yes"), QStringLiteral("&No")};
    script.Answer(request);
    EXPECT_EQ(RecordLines(record), QStringList({"box\tCMessageBoxDialog\tZandrel\tLine one\\nTab\\there \\\\ back\t&Yes|&No\tdefault 7"}));
}

TEST(StartScript, ResultsByNameOrNumberAndBadLinesRecorded)
{
    const struct {
        const char* text;
        std::optional<int> result;
    } cases[] = {{"Yes", IDYES}, {"no", IDNO}, {"OK", IDOK}, {"Cancel", IDCANCEL}, {"Continue", IDCONTINUE},
                 {"32771", 32771}, {"0", 0}, {"Maybe", std::nullopt}, {"", std::nullopt}};
    for (const auto& c : cases)
        EXPECT_EQ(CStartScript::ParseResult(QString::fromLatin1(c.text)), c.result) << c.text;

    testsupport::TempDir dir;
    const QString record = dir.file(QStringLiteral("record"));
    CStartScript script(QStringLiteral("answer\tMaybe\t\t\njump\there\n# a comment\nkey\tDelete\n"), record);
    EXPECT_TRUE(script.HasSteps());
    EXPECT_EQ(RecordLines(record), QStringList({"script-error\tanswer\\tMaybe\\t\\t", "script-error\tjump\\there"}));
}

TEST(StartScript, TheEnvironmentsScriptIsNotPassedOnToStartedPrograms)
{
    testsupport::TempDir dir;
    const QString scriptFile = dir.file(QStringLiteral("script"));
    const QString record = dir.file(QStringLiteral("record"));
    testsupport::writeFile(scriptFile, "key\tReturn\n");
    testsupport::ScopedEnv scriptVariable("ZANDREL_START_SCRIPT", scriptFile.toUtf8());
    testsupport::ScopedEnv recordVariable("ZANDREL_BOX_RECORD", record.toUtf8());

    const std::unique_ptr<CStartScript> script = CStartScript::FromEnvironment();
    ASSERT_TRUE(script);
    EXPECT_TRUE(script->HasSteps());
    script->Answer(Box(QStringLiteral("Recorded"), MB_OK));
    EXPECT_EQ(RecordLines(record).size(), 1);
    EXPECT_FALSE(qEnvironmentVariableIsSet("ZANDREL_START_SCRIPT")) << "a started program would run the same steps";
    EXPECT_FALSE(qEnvironmentVariableIsSet("ZANDREL_BOX_RECORD"));
    EXPECT_FALSE(CStartScript::FromEnvironment());
}
