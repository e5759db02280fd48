// The text view's search (offscreen): plain and regular-expression searches in both
// directions, F3 with its status texts, incremental search by keys and the bookmarks; one
// bound for a whole search, its stop check and Esc.
#include "editlib/tests/BufferTestUtil.h"
#include "editlib/ui/SlateTextView.h"
#include "testsupport/TempRegistry.h"
#include "editlib/ui/tests/SlateViewTestText.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using edittest::fill;

namespace {

using slatetest::Text;

// Runs searches on a shown view and collects each status it reports. A test loads a text with
// Start or StartLines, which also put the caret, the anchor and the selection in a known place,
// then presses keys or calls the search and compares Selection() and LastStatus(). The status list
// is not emptied by a new text, so tests look at its last entry. It is declared before the view
// because the view's sink writes to it, and so it outlives the view.
class FindTest : public ::testing::Test {
public:
    void SetUp() override
    {
        view.resize(480, 320);
        view.show();
        view.SetFindStatusSink([this](const CSlateTextView::FindStatus& status) { statuses.push_back(status); });
    }
    // Each line brings its own line break, and the last one has none. The caret, the anchor and
    // the selection are three separate settings, and a repeated search depends on what is
    // selected, so all three are reset together.
    void Start(std::initializer_list<const char*> lines, TextPosition caret = {0, 0})
    {
        fill(buffer, lines, 1);
        view.AttachAndRecalcBars(&buffer);
        view.SetCursorPos(caret);
        view.SetAnchor(caret);
        view.SetSelection(caret, caret);
    }
    std::string Selection()
    {
        TextPosition from, to;
        view.GetSelection(from, to);
        return Text(from) + "-" + Text(to);
    }
    /// count lines of text, then last.
    void StartLines(int count, const QString& text, const QString& last)
    {
        buffer.FreeAll();
        for (int i = 0; i < count; ++i)
            buffer.AppendLoadedLine(text, QStringView(u"\n"));
        buffer.AppendLoadedLine(last, QStringView());
        buffer.FinishLoad(1);
        view.AttachAndRecalcBars(&buffer);
        view.SetCursorPos({0, 0});
        view.SetAnchor({0, 0});
        view.SetSelection({0, 0}, {0, 0});
    }
    /// F3 with a regular expression.
    void FindNextRegex(const QString& pattern)
    {
        view.SetLastSearch(pattern);
        view.SetFindFlags(CSlateTextView::kFindRegExp);
        QTest::keyClick(&view, Qt::Key_F3);
    }
    /// The last status text without its trailing blanks.
    QString LastStatus() const { return statuses.empty() ? QString() : statuses.back().text.trimmed(); }

    testsupport::TempRegistry registry;
    CSlateTextBuffer buffer;
    std::vector<CSlateTextView::FindStatus> statuses;
    CSlateTextView view;
};

struct SearchCase {
    const char* why;
    // An initializer_list refers to an array it does not own. The arrays live as long as the table
    // because the table is filled in place with braces; a SearchCase built in a function and
    // returned would be left with a dangling list.
    std::initializer_list<const char*> lines;
    const char* what;
    TextPosition start;
    unsigned flags;
    bool wrap;
    TextPosition expected;   ///< (-1,-1): nothing found
    // In characters, a line break counting as one: the match of b, the break and c across two
    // lines has length 3.
    int length;
};

TEST_F(FindTest, SearchWholeText)
{
    constexpr unsigned up = CSlateTextView::kFindUp;
    constexpr unsigned word = CSlateTextView::kFindWholeWord;
    constexpr unsigned regex = CSlateTextView::kFindRegExp;
    constexpr unsigned matchCase = CSlateTextView::kFindMatchCase;
    // A backward search goes by where a match begins: from column 4 of "ab ab ab" it takes the one
    // at 3, though that one reaches to 5. With wrap, going up from the top of the text starts over
    // at the end of the last line and gives its last match, at 3. In the multi-line patterns the
    // C++ string holds a backslash and an n, so the expression engine sees the escape and not a
    // real break.
    const SearchCase cases[] = {
        {"whole word: not inside a longer word", {"aaa"}, "aa", {0, 0}, word, true, {-1, -1}, 0},
        {"whole word: only the separate word", {"xaa aa aaa"}, "aa", {0, 0}, word, true, {4, 0}, 2},
        {"case ignored", {"xaB"}, "Ab", {0, 0}, 0, true, {1, 0}, 2},
        {"case kept", {"xaB\n", "Ab"}, "Ab", {0, 0}, matchCase, true, {0, 1}, 2},
        {"forward from the middle of a line", {"ab ab"}, "ab", {1, 0}, 0, false, {3, 0}, 2},
        {"forward without wrap finds nothing before the start", {"ab\n", "cd"}, "ab", {0, 1}, 0, false, {-1, -1}, 0},
        {"forward wraps to the top", {"ab\n", "cd"}, "ab", {0, 1}, 0, true, {0, 0}, 2},
        {"backward takes the last occurrence up to the start column", {"ab ab ab"}, "ab", {4, 0}, up, false, {3, 0}, 2},
        {"backward wrapping searches the whole last line first", {"x\n", "ab ab"}, "ab", {0, 0}, up, true, {3, 1}, 2},
        {"a line break escape matches across two lines", {"xx ab\n", "cd yy"}, "b\\nc", {0, 0}, regex, true, {4, 0}, 3},
        {"backwards across two lines, reported where it begins", {"xx ab\n", "cd yy"}, "b\\nc", {5, 1}, up | regex,
         false, {4, 0}, 3},
        {"backward regex takes the last match, not the first", {"a b"}, "\\w+", {3, 0}, up | regex, false, {2, 0}, 1},
        {"a pattern that does not compile finds nothing", {"a(b"}, "(*", {0, 0}, regex, true, {-1, -1}, 0},
        {"regex groups", {"key = value"}, "(\\w+) = (\\w+)", {0, 0}, regex, true, {0, 0}, 11},
    };
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(c.why);
        Start(c.lines);
        TextPosition found{-1, -1};
        // The start is passed in explicitly, so the caret that Start left at the top plays no
        // part. A failed search is expected to return false, and the position and length are then
        // not looked at.
        const bool ok = view.SearchWholeText(QString::fromUtf8(c.what), c.start, c.flags, c.wrap, found);
        EXPECT_EQ(ok, c.expected.x >= 0);
        if (ok) {
            EXPECT_EQ(Text(found), Text(c.expected));
            EXPECT_EQ(view.GetLastMatchLength(), c.length);
        }
    }
}

TEST_F(FindTest, FindNextSkipsTheMatchAtTheCaretAndReportsTheWrap)
{
    Start({"ab\n", "xx ab"});
    view.SetLastSearch(QStringLiteral("ab"));
    QTest::keyClick(&view, Qt::Key_F3);
    EXPECT_EQ(Selection(), "(3,1)-(5,1)");
    EXPECT_EQ(LastStatus(), QStringLiteral("Find \"ab\""));
    // The padding is part of the reported text: 51 characters follow the visible message. Changing
    // it breaks this line alone, since the other comparisons trim the text first.
    EXPECT_EQ(statuses.back().text.size(), LastStatus().size() + 51);

    QTest::keyClick(&view, Qt::Key_F3);
    EXPECT_EQ(Selection(), "(0,0)-(2,0)");
    EXPECT_EQ(LastStatus(), QStringLiteral("Passed the end of document."));

    QTest::keyClick(&view, Qt::Key_F3);
    EXPECT_EQ(Selection(), "(3,1)-(5,1)");
    EXPECT_EQ(LastStatus(), QStringLiteral("Find \"ab\""));

    // Shift+F3 goes back to the previous one, not the selected one again.
    QTest::keyClick(&view, Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(Selection(), "(0,0)-(2,0)");
    EXPECT_EQ(LastStatus(), QStringLiteral("Find \"ab\", Backwards"));
}

TEST_F(FindTest, WithoutWrapTheLastMatchIsWhereItStops)
{
    Start({"ab\n", "xx ab"}, {3, 1});
    view.SetLastSearch(QStringLiteral("ab"));
    view.SetFindFlags(CSlateTextView::kFindNoWrap);
    view.SetSelection({3, 1}, {5, 1});
    view.SetCursorPos({5, 1});
    QTest::keyClick(&view, Qt::Key_F3);
    EXPECT_EQ(Selection(), "(3,1)-(5,1)");
    EXPECT_EQ(LastStatus(), QStringLiteral("The following specified text was not found: ab"));
    // The same background as for a search that was stopped early, so both failures look alike in
    // the status.
    EXPECT_EQ(statuses.back().backgroundColor, COLORREF(0x336699));
}

TEST_F(FindTest, IncrementalSearchByKeys)
{
    Start({"one\n", "two\n", "three\n", "xabc"});
    QTest::keyClick(&view, Qt::Key_I, Qt::ControlModifier);
    // The keys below mean a search text just while the search runs, so the test ends here if it
    // did not start.
    ASSERT_TRUE(view.IsIncrementalSearchRunning());
    const struct {
        Qt::Key key;
        const char* selection;
    } steps[] = {
        {Qt::Key_A, "(1,3)-(2,3)"},
        {Qt::Key_B, "(1,3)-(3,3)"},
        {Qt::Key_C, "(1,3)-(4,3)"},
        {Qt::Key_Backspace, "(1,3)-(3,3)"},
    };
    for (const auto& step : steps) {
        QTest::keyClick(&view, step.key);
        EXPECT_EQ(Selection(), step.selection);
    }
    EXPECT_EQ(LastStatus(), QStringLiteral("Incremental Forward Search: ab"));
    // Esc ends the search but keeps the match selected, here the two letters left after Backspace.
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_FALSE(view.IsIncrementalSearchRunning());
    EXPECT_EQ(Selection(), "(1,3)-(3,3)");
    EXPECT_EQ(LastStatus(), QStringLiteral("Incremental Forward Search: ab (Done)"));
}

TEST_F(FindTest, IncrementalSearchIgnoresCharactersAfterAFailedStep)
{
    Start({"abc"});
    QTest::keyClick(&view, Qt::Key_I, Qt::ControlModifier);
    // The x is not in the text, so the search fails there. The b is, and would be found on its
    // own, but it must not be added: the status still names x alone.
    QTest::keyClicks(&view, QStringLiteral("xb"));
    EXPECT_EQ(LastStatus(), QStringLiteral("Incremental Forward Search: x (not found)"));
    // Any other command key ends the search.
    QTest::keyClick(&view, Qt::Key_Right);
    EXPECT_FALSE(view.IsIncrementalSearchRunning());
}

TEST_F(FindTest, Bookmarks)
{
    // Thirty lines, each holding its own number. The last one gets an empty line ending, so no
    // further line follows it.
    buffer.FreeAll();
    for (int i = 0; i < 30; ++i)
        buffer.AppendLoadedLine(QString::number(i), i + 1 < 30 ? QStringView(u"\n") : QStringView());
    buffer.FinishLoad(1);
    view.AttachAndRecalcBars(&buffer);

    view.SetCursorPos({0, 10});
    QTest::keyClick(&view, Qt::Key_3, Qt::ControlModifier);
    view.SetCursorPos({0, 20});
    QTest::keyClick(&view, Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(buffer.FindFlaggedLine(LineFlagNumberedBookmark << 3), 20);
    EXPECT_FALSE(buffer.GetLineFlags(10) & (LineFlagNumberedBookmark << 3));
    view.SetCursorPos({2, 0});
    QTest::keyClick(&view, Qt::Key_3, Qt::AltModifier);
    EXPECT_EQ(Text(view.GetCursorPos()), "(0,20)");

    view.ToggleBookmark(5);
    view.ToggleBookmark(25);
    EXPECT_TRUE(view.HasBookmarks());
    // The caret's own line does not count as the next bookmark. Below 25 there is none, so F2 goes
    // round to 5, and Shift+F2 from 5 goes round the other way to 25.
    view.SetCursorPos({0, 25});
    QTest::keyClick(&view, Qt::Key_F2);
    EXPECT_EQ(Text(view.GetCursorPos()), "(0,5)");
    QTest::keyClick(&view, Qt::Key_F2, Qt::ShiftModifier);
    EXPECT_EQ(Text(view.GetCursorPos()), "(0,25)");
    QTest::keyClick(&view, Qt::Key_F2, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(view.HasBookmarks());
    EXPECT_EQ(buffer.FindFlaggedLine(LineFlagBookmark), -1);
    // Numbered bookmarks are cleared by a call of their own, separate from the key that clears the
    // plain ones.
    view.ClearNumberedBookmarks();
    EXPECT_EQ(buffer.FindFlaggedLine(LineFlagNumberedBookmark << 3), -1);
}

TEST_F(FindTest, FindSelectedSearchesForTheWordAtTheCaret)
{
    // The caret is inside the first word, which runs from 0 to 5. The word is taken whole and
    // searched for forwards, so the one at 8 is selected and not the one under the caret. The word
    // also becomes the remembered search, which is what the plain F3 below repeats.
    Start({"gamma x gamma\n", "y gamma"}, {2, 0});
    QTest::keyClick(&view, Qt::Key_F3, Qt::ControlModifier);
    EXPECT_EQ(Selection(), "(8,0)-(13,0)");
    EXPECT_EQ(view.GetLastSearchText(), QStringLiteral("gamma"));
    QTest::keyClick(&view, Qt::Key_F3);
    EXPECT_EQ(Selection(), "(2,1)-(7,1)");
    // Backwards, with the selection as the text.
    QTest::keyClick(&view, Qt::Key_F3, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Selection(), "(8,0)-(13,0)");
}

TEST_F(FindTest, FindAndSelectRemembersTheSearch)
{
    Start({"alpha\n", "beta gamma"});
    // Flags of 0 ignore case, so the capitals match the small letters, yet the text is remembered
    // as it was given and not as it was found.
    EXPECT_TRUE(view.FindAndSelect(QStringLiteral("GAMMA"), {0, 0}, 0));
    EXPECT_EQ(Selection(), "(5,1)-(10,1)");
    EXPECT_EQ(view.GetLastSearchText(), QStringLiteral("GAMMA"));
    EXPECT_FALSE(view.FindAndSelect(QStringLiteral("delta"), {0, 0}, 0));
}

// ---- one bound for a whole search ----

const QString kStopped = QStringLiteral("The search for the following specified text was stopped before it was done: ");

TEST_F(FindTest, OneFindOverTheBufferIsOneBoundItsStopCheckAskedAsTheLinesAddUp)
{
    // No line alone comes near a check; together they pass many.
    StartLines(500, QString(60, u'a'), QStringLiteral("ab"));
    int asked = 0;
    // The counter is raised before it is compared, so it is at least 1 and 0 means do not stop.
    int stopAt = 0;
    bool waitCursor = true;
    // Asked from within the search, this also notes whether the wait cursor was up each time; one
    // miss leaves the flag false for good. It refers to locals of this test, so no search may run
    // on the view after the test returns.
    view.SetSearchStopCheck([&] {
        const QCursor* cursor = QGuiApplication::overrideCursor();
        waitCursor = waitCursor && cursor && cursor->shape() == Qt::WaitCursor;
        return ++asked == stopAt;
    });
    FindNextRegex(QStringLiteral("a*b"));
    EXPECT_EQ(Selection(), "(0,500)-(2,500)");
    // The work on each line has to add up across lines. If the count started afresh on each line,
    // the check would hardly be asked, as each line is short.
    EXPECT_GT(asked, 10);
    EXPECT_TRUE(waitCursor);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(view.SearchStoppedEarly());

    // Told to stop, the search ends there, finds nothing and says so.
    StartLines(500, QString(60, u'a'), QStringLiteral("ab"));
    asked = 0;
    stopAt = 2;
    FindNextRegex(QStringLiteral("a*b"));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(Selection(), "(0,0)-(0,0)");
    EXPECT_TRUE(view.SearchStoppedEarly());
    EXPECT_EQ(LastStatus(), kStopped + QStringLiteral("a*b"));
    EXPECT_EQ(statuses.back().backgroundColor, COLORREF(0x336699));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(FindTest, ALineThatExhaustsItsStepsStopsTheSearchInsteadOfBeingPassedOver)
{
    // The match below it could not be told from a missed one above it.
    Start({"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n", "ab"});
    // The nested repeats can split a run of a's in a huge number of ways, and without a b after it
    // each split fails, so the first line uses up its allowed steps. The pattern would match "ab"
    // on the next line, yet nothing may be selected.
    FindNextRegex(QStringLiteral("(a*)*b"));
    EXPECT_EQ(Selection(), "(0,0)-(0,0)");
    EXPECT_EQ(LastStatus(), kStopped + QStringLiteral("(a*)*b"));
}

TEST_F(FindTest, EscPressedWhileASearchRunsStopsIt)
{
    // The event posted below belongs to Qt's queue, which deletes it, hence the new without a
    // delete. It must be queued before F3 is pressed, since the search runs to its end inside that
    // key press.
    StartLines(500, QString(60, u'a'), QStringLiteral("ab"));
    // Waiting in the queue, it arrives at the search's first check.
    QCoreApplication::postEvent(&view, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    FindNextRegex(QStringLiteral("a*b"));
    EXPECT_TRUE(view.SearchStoppedEarly());
    EXPECT_EQ(LastStatus(), kStopped + QStringLiteral("a*b"));
    EXPECT_EQ(Selection(), "(0,0)-(0,0)");

    // Esc pressed before is not kept for the next search.
    FindNextRegex(QStringLiteral("a*b"));
    EXPECT_FALSE(view.SearchStoppedEarly());
    EXPECT_EQ(Selection(), "(0,500)-(2,500)");
}

} // namespace
