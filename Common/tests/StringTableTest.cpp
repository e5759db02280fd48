// The numbered string table, its fallbacks, and message boxes built from its texts.
#include "Common/feedback/Messages.h"
#include "Common/text/StringTable.h"
#include "platform/PathEncoding.h"
#include "testsupport/DialogAnswers.h"
#include "testsupport/QtPrinters.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QSet>
#include <gtest/gtest.h>

namespace {

// Entries are read straight from the table rather than looked up by number, since a lookup returns
// one text and could not reveal a second entry with the same number.
TEST(StringTable, EveryNumberOnceAndEveryTextNonEmpty)
{
    QSet<int> seen;
    for (const StringTableEntry& e : StringTableEntries()) {
        EXPECT_FALSE(seen.contains(e.id)) << "string " << e.id << " appears twice";
        seen.insert(e.id);
        EXPECT_FALSE(QString::fromUtf16(e.text).isEmpty()) << "string " << e.id << " is empty";
    }
}

TEST(StringTable, LookupAndFallback)
{
    // A fallback written as {} is a null QString and marks the rows that call the function without
    // a fallback.
    struct Case {
        int id;
        QString fallback;
        QString expected;
        const char* why;
    } cases[] = {
        {16816, {}, QStringLiteral("Scanning files..."), "a text of the table"},
        {17237, {}, QStringLiteral("Unable to backup original file:\n%1\n\nContinue anyway?"), "line breaks kept"},
        {16816, QStringLiteral("built in"), QStringLiteral("Scanning files..."), "the table wins over a fallback"},
        {-5, {}, QString(), "no such number: empty"},
        {-5, QStringLiteral("built in"), QStringLiteral("built in"), "no such number: the caller's wording"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // isNull, not isEmpty, picks the overload, so a row could still pass an empty but non-null
        // fallback to the two-argument form.
        EXPECT_EQ(c.fallback.isNull() ? LoadResString(c.id) : LoadResString(c.id, c.fallback), c.expected);
    }
    EXPECT_TRUE(HasResString(16818));
    EXPECT_FALSE(HasResString(-5));
}

TEST(StringTable, HoldsTheTextsCallersHaveBuiltIn)
{
    // The message box takes its captions from the table alone (SuiteMessageBoxTest).
    for (unsigned id = 9001; id <= 9016; ++id) {
        SCOPED_TRACE(id);
        // ASSERT ends the test at the first gap in the sixteen numbers; the trace names the number
        // that is missing.
        ASSERT_TRUE(HasResString(int(id)));
    }
    EXPECT_EQ(LoadResString(7026), QStringLiteral("Cancel")) << "the progress window's button";
    // Callers that pass their own wording as the fallback: the table must say the same
    // (the listings check theirs by running with the table's texts hidden).
    struct Case {
        // The texts are compared raw, with their %s placeholders and line breaks, because callers
        // fill them in afterwards. A changed placeholder in the table would break that step.
        int id;
        const char16_t* text;
        const char* caller;
    } cases[] = {
        {7001, u"Processing \n%s...", "folder listings"},
        {7022, u"One or more directory below is not a directory\nor does not exist:\n%s\n%s", "missing-files report"},
        {7023, u"There is no missing file!", "missing-files report"},
        {7024, u"\nAdditional Files in %s:\n\n", "missing-files report"},
        {7025, u"Reporting\n%s", "missing-files report"},
        {185, u"Reading folder(s)...", "folder view: expanding a folder"},
        {254, u"Setting GUI attributes...", "folder view: expanding a folder"},
        {9024, u"Filename", "folder view: column header"},
        {9025, u"Version", "folder view: column header"},
        {9026, u"Timestamp", "folder view: column header"},
        {9027, u"Size", "folder view: column header"},
        {9031, u"Processing", "folder compare load"},
        {9032, u"skipped", "folder compare load: version placeholder"},
        {9033, u"Assigning Diff status for\n%s", "folder compare load"},
        {9034, u"Reading %s...", "folder compare load"},
        {9035, u"Setting Diff status and indent values...", "folder compare load"},
        {9048, u"Assigning indent for\n%s", "folder compare load"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caller);
        // No fallback is passed here, so a number missing from the table comes back empty and
        // fails instead of being covered up by the caller's wording.
        EXPECT_EQ(LoadResString(c.id), QString::fromUtf16(c.text)) << "string " << c.id;
    }
}

TEST(StringTable, OverrideHidesAndReplacesWhileItLives)
{
    {
        // nullopt hides the number, so the lookup behaves as for an unknown one and the fallback
        // is used. Overrides of one number nest: leaving the inner block brings back this hidden
        // state, not the table's text, and leaving the outer block restores the table.
        ScopedStringOverride hidden(16816, std::nullopt);
        EXPECT_FALSE(HasResString(16816));
        EXPECT_EQ(LoadResString(16816, QStringLiteral("fallback")), QStringLiteral("fallback"));
        {
            ScopedStringOverride replaced(16816, QStringLiteral("other"));
            EXPECT_EQ(LoadResString(16816), QStringLiteral("other"));
        }
        EXPECT_FALSE(HasResString(16816)) << "the outer override is back";
    }
    EXPECT_EQ(LoadResString(16816), QStringLiteral("Scanning files..."));
}

TEST(FormatMessageBoxTest, ProgramHandlerTakesOverEveryBox)
{
    QStringList shown;
    AppMessageBoxHandler previous =
        SetAppMessageBoxHandler([&](const QString& text, const QString& title, unsigned style, int helpId) {
            // The two-text arg() fills %1 and %2 in one pass, then the numbers take %3 and %4. For
            // the first box this gives "Hello|Title|1|0", as MB_OKCANCEL is 1.
            shown << QStringLiteral("%1|%2|%3|%4").arg(text, title).arg(style).arg(helpId);
            return IDCANCEL;
        });
    EXPECT_EQ(AppMessageBox(QStringLiteral("Hello"), MB_OKCANCEL, 0, QStringLiteral("Title")), IDCANCEL);
    // The handler's answer is passed on unchanged, even IDCANCEL for a box that has just an OK
    // button. The empty title becomes the application name, and the string number doubles as the
    // help id.
    EXPECT_EQ(FormatMessageBox(16818, QString(), MB_OK, 0), IDCANCEL);
    // The handler holds a reference to the local list shown, so it must be taken out before the
    // test returns.
    SetAppMessageBoxHandler(previous);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Hello|Title|1|0"),
                                  QStringLiteral("Copying Left to Right|%1|0|16818")
                                      .arg(QCoreApplication::applicationName())}));
}

TEST(FormatMessageBoxTest, BytesThatAreNotUtf8ShowAsHex)
{
    QStringList shown;
    const AppMessageBoxHandler previous =
        SetAppMessageBoxHandler([&](const QString& text, const QString& title, unsigned, int) {
            shown << text << title;
            return IDOK;
        });
    // The byte FE in the text and E9 in the title are not valid UTF-8 where they stand. Both
    // strings pass through the same conversion, so the user sees \xFE and \xE9 instead of
    // unreadable characters.
    AppMessageBox(QStringLiteral("Cannot copy ") + plat::decodePath("/d/q\xfe"), MB_OK, 0, plat::decodePath("a\xe9"));
    SetAppMessageBoxHandler(previous);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Cannot copy /d/q\\xFE"), QStringLiteral("a\\xE9")}));
}

TEST(FormatMessageBoxTest, WithoutAnyBoxTheHookAloneAnswers)
{
    // A program without widgets has no default box: the hook gets what the box would show.
    const AppMessageBoxHandler previous = SetDefaultAppMessageBox({});
    testsupport::DialogAnswers answers;
    answers.answer(IDNO, QStringLiteral("CMessageBoxDialog"));
    const int answer = FormatMessageBox(17237, QStringLiteral("/a"), MB_YESNO | MB_ICONQUESTION, 0);
    // The default box is put back before the checks, because the ASSERT below can leave the test
    // early and later tests would then run without it.
    SetDefaultAppMessageBox(previous);

    EXPECT_EQ(answer, IDNO);
    ASSERT_EQ(answers.seen().size(), 1);
    const plat::DialogRequest& request = answers.seen().first();
    // The hook sees the finished text, with %1 already replaced by "/a", while the id still gives
    // the number of the string it came from.
    EXPECT_EQ(request.text, QStringLiteral("Unable to backup original file:\n/a\n\nContinue anyway?"));
    EXPECT_EQ(request.style, MB_YESNO | MB_ICONQUESTION);
    EXPECT_EQ(request.id, 17237);
    EXPECT_EQ(request.title, QCoreApplication::applicationName());
}

TEST(FormatMessageBoxTest, TheProgramHandlerComesBeforeTheDefaultBox)
{
    QStringList shown;
    // Builds a handler that records its own name with the text and returns a fixed answer, so
    // shown tells which box was reached and in what order. It refers to shown, hence the two
    // restores at the end.
    auto box = [&shown](const char* who, int answer) {
        return [&shown, who, answer](const QString& text, const QString&, unsigned, int) {
            shown << QString::fromLatin1(who) + u':' + text;
            return answer;
        };
    };
    const AppMessageBoxHandler previousDefault = SetDefaultAppMessageBox(box("default", IDOK));
    // A program handler left in place would take the first box, so it is cleared before the
    // default box is tried.
    const AppMessageBoxHandler previousHandler = SetAppMessageBoxHandler({});
    testsupport::DialogAnswers answers;
    answers.always(IDABORT, QStringLiteral("CMessageBoxDialog"));

    EXPECT_EQ(AppMessageBox(QStringLiteral("one"), MB_OK), IDOK);
    SetAppMessageBoxHandler(box("program", IDCANCEL));
    EXPECT_EQ(AppMessageBox(QStringLiteral("two"), MB_OK), IDCANCEL);
    SetAppMessageBoxHandler({});
    EXPECT_EQ(AppMessageBox(QStringLiteral("three"), MB_OK), IDOK) << "an empty handler goes back to the default box";
    SetDefaultAppMessageBox({});
    EXPECT_EQ(AppMessageBox(QStringLiteral("four"), MB_OK), IDABORT) << "no box at all: the hook answers";

    SetAppMessageBoxHandler(previousHandler);
    SetDefaultAppMessageBox(previousDefault);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("default:one"), QStringLiteral("program:two"),
                                  QStringLiteral("default:three")}));
    // Of the four boxes just "four" got through to the hook; the other three were answered by a
    // handler and are the entries of shown.
    EXPECT_EQ(answers.seen().size(), 1);
}

} // namespace
