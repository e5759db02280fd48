// The editing view driven by keys and commands (offscreen): typing, overwrite, Enter,
// Backspace, Delete, Tab and Shift+Tab, undo steps of typing runs against every other command,
// automatic indentation in each line-end mode, case changes, replacing and read-only buffers.
#include "editlib/tests/BufferTestUtil.h"
#include "editlib/ui/SlateEditView.h"

#include "editlib/buffer/TextBufferFile.h"

#include "Common/registry/RegKeyClasses.h"
#include "testsupport/TempDir.h"
#include "testsupport/TempRegistry.h"
#include "testsupport/TreeBuilder.h"
#include "editlib/ui/tests/SlateViewTestText.h"

#include <QtCore/QFile>

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtTest/QTest>

#include <functional>

#include <gtest/gtest.h>

using edittest::describe;
using edittest::fill;

namespace {

using slatetest::Text;

/// A key press, or typed text when text is set.
struct EditKey {
    // The key and the modifiers count only while text is null; Press looks at text first.
    Qt::Key key = Qt::Key_unknown;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    const char* text = nullptr;
};
EditKey Type(const char* text) { return EditKey{Qt::Key_unknown, Qt::NoModifier, text}; }

// Fixture for the tests driven by keys and commands. Its members are public because the case
// tables hold functions that take an EditViewTest&, and a protected member could not be reached
// through a reference to the base class from inside a test. The buffer and the type are declared
// before the view and so outlive it.
class EditViewTest : public ::testing::Test {
public:
    void SetUp() override
    {
        view.resize(480, 320);
        view.show();
    }

    // Puts text, caret and selection into a known state, so that a loop can call it for each case
    // on the same buffer and view. The caret comes before the anchor in the parameters; when the
    // two differ, the text between them is selected.
    void Start(std::initializer_list<const char*> lines, TextPosition caret, TextPosition anchor, int crlfMode = 0)
    {
        fill(buffer, lines, crlfMode);
        // With tabs off, the Tab key writes spaces, which is why the expected texts show runs of
        // spaces after Tab.
        buffer.SetInsertTabs(false);
        view.AttachAndRecalcBars(&buffer);
        view.SetTabSize(4);
        view.SetCursorPos(caret);
        view.SetAnchor(anchor);
        // The selection is given from anchor to caret, so a case may also select backwards by
        // putting the caret before the anchor.
        view.SetSelection(anchor, caret);
    }
    void Start(std::initializer_list<const char*> lines, TextPosition caret) { Start(lines, caret, caret); }

    // Sends the keys one by one as real key events. Typed text becomes one key press per
    // character, so "xyz" reaches the view as three separate edits, which the tests of undo steps
    // depend on.
    void Press(const std::vector<EditKey>& keys)
    {
        for (const EditKey& key : keys) {
            if (key.text)
                QTest::keyClicks(&view, QString::fromUtf8(key.text));
            else
                QTest::keyClick(&view, key.key, key.modifiers);
        }
    }

    // Selects in the middle of a test without refilling the buffer, so the undo history made so
    // far is kept. The caret ends up at the second position.
    void Select(TextPosition from, TextPosition to)
    {
        view.SetAnchor(from);
        view.SetSelection(from, to);
        view.SetCursorPos(to);
    }

    /// "caret (x,y) selection (x,y)-(x,y)"
    std::string State()
    {
        // GetSelection gives the ends in text order whichever end the caret is on, so a backward
        // selection prints the same range and only the caret part differs.
        TextPosition from, to;
        view.GetSelection(from, to);
        return "caret " + Text(view.GetCursorPos()) + " selection " + Text(from) + "-" + Text(to);
    }
    // Line ends are written out as escapes, lines are joined by "|" and a ghost line shows as "~",
    // so a wrong kind of line end fails the comparison too.
    std::string Lines() { return describe(buffer).toStdString(); }

    /// A text type like "Plain" with other flags.
    void SetTypeFlags(quint32 flags)
    {
        // Copies an entry of the table and changes only the copy, so the shared table stays as it
        // is for other tests. The copy is a member, so the pointer handed to the view remains
        // valid for the whole test.
        type = *TextTypeTable();
        type.flags = flags;
        view.ApplyTextType(&type);
    }

    CGhostTextBuffer buffer;
    STextTypeInfo type{};
    CSlateEditView view;
};

// One row of the key table: the text with caret and anchor before the keys, and the text and
// State() expected after them.
struct EditKeyCase {
    const char* why;
    std::initializer_list<const char*> lines;
    TextPosition caret;
    TextPosition anchor;
    std::vector<EditKey> keys;
    const char* lines_after;
    const char* state;
};

TEST_F(EditViewTest, KeysEditTheText)
{
    // Tab stops are 4 columns apart and positions are character indexes, so a tab counts as one
    // index but several columns. In "ab\tcdefg" the tab fills columns 2 and 3, and "c" is index 3
    // at column 4. Shift+Tab from index 5 (column 6) therefore goes back to column 4, index 3, and
    // from there to column 0. Tab at index 6 needs two spaces to reach column 8.
    const EditKeyCase cases[] = {
        {"typing replaces the selection", {"hello world"}, {5, 0}, {0, 0}, {Type("bye")}, "bye world",
         "caret (3,0) selection (3,0)-(3,0)"},
        {"overwrite replaces, and appends at the end of the line", {"abc"}, {1, 0}, {1, 0},
         {{Qt::Key_Insert}, Type("XYZ")}, "aXYZ", "caret (4,0) selection (4,0)-(4,0)"},
        {"Enter in overwrite mode on another line only moves", {"ab\r\n", "cd"}, {1, 0}, {1, 0},
         {{Qt::Key_Insert}, {Qt::Key_Return}}, "ab\\r\\n|cd", "caret (0,1) selection (0,1)-(0,1)"},
        {"Enter in overwrite mode on the last line breaks it", {"ab\r\n", "cd"}, {1, 1}, {1, 1},
         {{Qt::Key_Insert}, {Qt::Key_Return}}, "ab\\r\\n|c\\r\\n|d", "caret (0,2) selection (0,2)-(0,2)"},
        {"Enter replaces the selection with a line end", {"abcd"}, {3, 0}, {1, 0}, {{Qt::Key_Return}},
         "a\\r\\n|d", "caret (0,1) selection (0,1)-(0,1)"},
        {"Backspace at column 0 joins the line above", {"ab\r\n", "cd"}, {0, 1}, {0, 1}, {{Qt::Key_Backspace}},
         "abcd", "caret (2,0) selection (2,0)-(2,0)"},
        {"Backspace with a selection deletes it", {"abcd"}, {3, 0}, {1, 0}, {{Qt::Key_Backspace}}, "ad",
         "caret (1,0) selection (1,0)-(1,0)"},
        {"Delete at the end of the last line does nothing", {"ab"}, {2, 0}, {2, 0}, {{Qt::Key_Delete}}, "ab",
         "caret (2,0) selection (2,0)-(2,0)"},
        {"Delete at the end of a line joins the next", {"ab\r\n", "cd"}, {2, 0}, {2, 0}, {{Qt::Key_Delete}},
         "abcd", "caret (2,0) selection (2,0)-(2,0)"},
        {"Tab at index 6 fills to the tab stop", {"abcdefgh"}, {6, 0}, {6, 0}, {{Qt::Key_Tab}}, "abcdef  gh",
         "caret (8,0) selection (8,0)-(8,0)"},
        {"Tab on a block indents its lines, not the line the selection ends at column 0 of",
         {"l0\r\n", "l1\r\n", "l2\r\n", "l3\r\n", "l4\r\n", "l5"}, {0, 5}, {3, 2}, {{Qt::Key_Tab}},
         "l0\\r\\n|l1\\r\\n|    l2\\r\\n|    l3\\r\\n|    l4\\r\\n|l5", "caret (0,5) selection (0,2)-(0,5)"},
        {"Shift+Tab on a block removes a tab stop of spaces or spaces and a tab",
         {"      a\r\n", "  \tb\r\n", "\tc\r\n", "d"}, {1, 3}, {0, 0}, {{Qt::Key_Backtab, Qt::ShiftModifier}},
         "  a\\r\\n|b\\r\\n|c\\r\\n|d", "caret (1,3) selection (0,0)-(1,3)"},
        {"Shift+Tab without a selection moves to the previous tab stop", {"ab\tcdefg"}, {5, 0}, {5, 0},
         {{Qt::Key_Backtab, Qt::ShiftModifier}}, "ab\tcdefg", "caret (3,0) selection (3,0)-(3,0)"},
        {"Shift+Tab on a tab stop goes one tab size left", {"ab\tcdefg"}, {3, 0}, {3, 0},
         {{Qt::Key_Backtab, Qt::ShiftModifier}}, "ab\tcdefg", "caret (0,0) selection (0,0)-(0,0)"},
        {"Tab in overwrite mode only moves to the next tab stop", {"abcdefgh"}, {1, 0}, {1, 0},
         {{Qt::Key_Insert}, {Qt::Key_Tab}}, "abcdefgh", "caret (4,0) selection (4,0)-(4,0)"},
        {"Tab in overwrite mode stops after a tab", {"a\tbcdefgh"}, {0, 0}, {0, 0},
         {{Qt::Key_Insert}, {Qt::Key_Tab}}, "a\tbcdefgh", "caret (2,0) selection (2,0)-(2,0)"},
    };
    for (const EditKeyCase& c : cases) {
        SCOPED_TRACE(c.why);
        // Cases that need overwrite mode press Insert themselves and the others expect insert
        // mode, so the table relies on the view being back in insert mode after each Start.
        Start(c.lines, c.caret, c.anchor);
        Press(c.keys);
        EXPECT_EQ(Lines(), c.lines_after);
        EXPECT_EQ(State(), c.state);
    }
}

TEST_F(EditViewTest, BackspaceAtLineStartCanBeDisabled)
{
    Start({"ab\r\n", "cd"}, {0, 1});
    // The same text and key join the two lines in KeysEditTheText; only this switch makes the
    // difference, and the caret must not move either.
    view.SetDisableBackspaceAtLineStart(true);
    Press({{Qt::Key_Backspace}});
    EXPECT_EQ(Lines(), "ab\\r\\n|cd");
    EXPECT_EQ(State(), "caret (0,1) selection (0,1)-(0,1)");
}

// A row whose steps run on the fixture itself, because many of them mix key presses with direct
// calls to the view or the buffer.
struct MergeCase {
    const char* why;
    std::function<void(EditViewTest&)> steps;
    const char* after_one_undo;
};

// Each case types before and after another command: one Undo must take back only what was
// typed after it.
TEST_F(EditViewTest, TypingJoinsOnlyTheTypingStepBeforeIt)
{
    // The rows start from "abc" with the caret at its end. Where the other command ends the run,
    // the text after one Undo still holds the first typed character and the command's effect, and
    // only the last typed character is gone. Where the run goes on, as with Ctrl+Down, a single
    // Undo leads back to "abc".
    const MergeCase cases[] = {
        {"typed characters form one step", [](EditViewTest& t) { t.Press({Type("xyz")}); }, "abc"},
        {"a cursor key starts a new step",
         [](EditViewTest& t) { t.Press({Type("xy"), {Qt::Key_Left}, Type("z")}); }, "abcxy"},
        {"Ctrl+Down only scrolls and the run goes on",
         [](EditViewTest& t) { t.Press({Type("x"), {Qt::Key_Down, Qt::ControlModifier}, Type("y")}); }, "abc"},
        {"Enter joins the run and ends it",
         [](EditViewTest& t) { t.Press({Type("x"), {Qt::Key_Return}, Type("y")}); }, "abcx\\r\\n|"},
        {"paste",
         [](EditViewTest& t) {
             QGuiApplication::clipboard()->setText(QStringLiteral("P"));
             t.Press({Type("x"), {Qt::Key_V, Qt::ControlModifier}, Type("y")});
         },
         "abcxP"},
        {"cut",
         [](EditViewTest& t) {
             t.Press({Type("x")});
             // Cutting "ab" out of "abcx" leaves "cx" with the caret at its start. The "y" typed
             // there is all that Undo may remove.
             t.Select({0, 0}, {2, 0});
             t.Press({{Qt::Key_X, Qt::ControlModifier}, Type("y")});
         },
         "cx"},
        {"delete",
         [](EditViewTest& t) {
             t.Press({Type("x")});
             t.Select({0, 0}, {1, 0});
             t.Press({{Qt::Key_Delete}, Type("y")});
         },
         "bcx"},
        {"backspace", [](EditViewTest& t) { t.Press({Type("x"), {Qt::Key_Backspace}, Type("y")}); }, "abc"},
        {"tab", [](EditViewTest& t) { t.Press({Type("x"), {Qt::Key_Tab}, Type("y")}); }, "abcx    "},
        {"replace",
         [](EditViewTest& t) {
             t.Press({Type("x")});
             t.Select({0, 0}, {1, 0});
             t.view.ReplaceSelection(QStringLiteral("R"), 0);
             // ReplaceSelection leaves the new text selected, so without this the typed "y" would
             // replace the "R" instead of following it.
             t.view.PlaceCursor({1, 0});
             t.Press({Type("y")});
         },
         "Rbcx"},
        {"drop",
         [](EditViewTest& t) {
             t.Press({Type("x")});
             t.view.DropText(QStringLiteral("D"), {0, 0}, false);
             // Dropped text stays selected as well, so the caret has to be placed behind it before
             // typing.
             t.view.PlaceCursor({1, 0});
             t.Press({Type("y")});
         },
         "Dabcx"},
        {"undo: typing does not join the step before the undone one",
         [](EditViewTest& t) {
             // Backspace gives "ab" and "x" makes "abx". Undoing the "x" leaves the Backspace as
             // the last step done; had "y" joined that step, the final Undo would bring back "abc"
             // instead of stopping at "ab".
             t.Press({{Qt::Key_Backspace}, Type("x")});
             t.view.Undo();
             t.Press({Type("y")});
         },
         "ab"},
        {"redo",
         [](EditViewTest& t) {
             t.Press({Type("x")});
             t.view.Undo();
             // After the redo the last step done is the typed "x" again. It looks just like a run
             // that could go on, yet "y" must start a step of its own.
             t.view.Redo();
             t.Press({Type("y")});
         },
         "abcx"},
        {"an edit recorded by someone else (copy across)",
         [](EditViewTest& t) {
             t.Press({Type("x")});
             int endLine, endChar;
             // This insertion goes straight to the buffer and not through a command of the view,
             // so the view cannot rely on its own commands alone to know that the run has ended.
             // The two output values are not needed here.
             t.buffer.InsertText(nullptr, 0, 0, u"C", endLine, endChar, UndoActionCopyAcross);
             t.Press({Type("y")});
         },
         "Cabcx"},
    };
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.why);
        Start({"abc"}, {3, 0});
        c.steps(*this);
        // Only one Undo is made: a step that is too large or too small shows up as a different
        // text.
        ASSERT_TRUE(view.Undo());
        EXPECT_EQ(Lines(), c.after_one_undo);
    }
}

// A row for automatic indentation: flags go to the text type, and crlfMode picks the line end that
// Enter has to write.
struct IndentCase {
    const char* why;
    quint32 flags;
    int crlfMode;
    std::initializer_list<const char*> lines;
    TextPosition caret;
    std::vector<EditKey> keys;
    const char* lines_after;
    const char* state;
};

TEST_F(EditViewTest, AutoIndentAfterTyping)
{
    // Indentation moves between multiples of four columns and is not simply four wider or
    // narrower: after "  if {" it goes from 2 to 4, not to 6, and a lone "{" typed at column 2
    // also moves to 4. A closing brace goes from 4 to 0, and the line after one at column 8 starts
    // at 4. Where the indentation is only kept, the tab itself is copied and not turned into
    // spaces.
    const IndentCase cases[] = {
        {"CR LF: Enter after an opening brace adds a step", 0x30, 0, {"  if {"}, {6, 0}, {{Qt::Key_Return}},
         "  if {\\r\\n|    ", "caret (4,1) selection (4,1)-(4,1)"},
        {"LF file", 0x30, 1, {"  if {"}, {6, 0}, {{Qt::Key_Return}}, "  if {\\n|    ",
         "caret (4,1) selection (4,1)-(4,1)"},
        {"CR file", 0x30, 2, {"  if {"}, {6, 0}, {{Qt::Key_Return}}, "  if {\\r|    ",
         "caret (4,1) selection (4,1)-(4,1)"},
        {"the previous line's indentation is kept", 0x10, 1, {"\tx = 1;"}, {7, 0}, {{Qt::Key_Return}},
         "\tx = 1;\\n|\t", "caret (1,1) selection (1,1)-(1,1)"},
        {"auto-indent off", 0x20, 1, {"  if {"}, {6, 0}, {{Qt::Key_Return}}, "  if {\\n|",
         "caret (0,1) selection (0,1)-(0,1)"},
        {"a closing brace alone takes back one step", 0x50, 1, {"{\n", "    "}, {4, 1}, {Type("}")},
         "{\\n|}", "caret (1,1) selection (1,1)-(1,1)"},
        {"Enter after a lone closing brace indents one step less", 0x50, 1, {"        }"}, {9, 0},
         {{Qt::Key_Return}}, "        }\\n|    ", "caret (4,1) selection (4,1)-(4,1)"},
        {"an opening brace alone gets one step", 0x50, 1, {"  "}, {2, 0}, {Type("{")}, "    {",
         "caret (5,0) selection (5,0)-(5,0)"},
        {"a blank before a bracket after a word", 0x410, 1, {"f"}, {1, 0}, {Type("(")}, "f (",
         "caret (3,0) selection (3,0)-(3,0)"},
    };
    for (const IndentCase& c : cases) {
        SCOPED_TRACE(c.why);
        Start(c.lines, c.caret, c.caret, c.crlfMode);
        // Set anew in each round and before any key is pressed, so the flags of the previous case
        // cannot affect this one.
        SetTypeFlags(c.flags);
        Press(c.keys);
        EXPECT_EQ(Lines(), c.lines_after);
        EXPECT_EQ(State(), c.state);
    }
}

TEST_F(EditViewTest, AutoIndentIsPartOfTheTypingStep)
{
    Start({"  if {"}, {6, 0}, {6, 0}, 1);
    SetTypeFlags(0x30);
    Press({{Qt::Key_Return}});
    // An assertion and not an expectation, because the Undo below shows nothing unless the
    // indentation was really added.
    ASSERT_EQ(Lines(), "  if {\\n|    ");
    view.Undo();
    // One Undo takes back both the line end and the four spaces. If the indentation were a step of
    // its own, an empty second line would be left.
    EXPECT_EQ(Lines(), "  if {");
}

TEST_F(EditViewTest, EnterInAFileWithoutLineEndsWritesTheFilesKindOrThePlatforms)
{
    // What is saved after Enter at the end of a file: the line end its other lines use, and in
    // a file without any, the platform's (LF).
    const struct {
        // The whole content of the file before and after, compared as bytes.
        QByteArray before;
        QByteArray after;
        const char* why;
    } cases[] = {
        {"abc", "abc\n", "no line end at all"},
        {"", "\n", "an empty file"},
        {"a\r\nb", "a\r\nb\r\n", "a file of CR LF lines"},
        {"a\rb", "a\rb\r", "a file of CR lines"},
    };
    testsupport::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const QString path = dir.file(QStringLiteral("in.txt"));
        testsupport::TreeBuilder(dir.path()).file(QStringLiteral("in.txt"), c.before);
        // The buffer is loaded from a real file here and not through fill, because the kind of
        // line end found in the file is what Enter must follow.
        ASSERT_EQ(ReadTextFile(buffer, path, -1, 1252).result, 1);
        view.AttachAndRecalcBars(&buffer);
        // An empty file must still load as one empty line, or this index would be -1.
        const int last = buffer.GetLineCount() - 1;
        view.SetCursorPos({buffer.GetLineLength(last), last});
        view.SetAnchor(view.GetCursorPos());
        view.SetSelection(view.GetCursorPos(), view.GetCursorPos());
        // Ctrl+End brings the caret to the end of the text by key as well, so the new line end is
        // added after the last character.
        Press({{Qt::Key_End, Qt::ControlModifier}, {Qt::Key_Return}});
        ASSERT_TRUE(WriteTextFile(buffer, path, -1, {kEncoding8Bit, 1252, true}));
        QFile file(path);
        // Opened without the text flag, so Qt does not translate line ends and a CR LF stays
        // visible in the comparison.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), c.after);
        // Detached before the next round reads another file into the same buffer; the view is
        // attached again after the load.
        view.DetachFromBuffer();
    }
}

TEST_F(EditViewTest, CaseChangesKeepTheRangeSelected)
{
    const struct {
        int action;
        const char* after;
    } cases[] = {
        {UndoActionLowercase, "xx hello wORLD\\r\\n|ab"},
        {UndoActionUppercase, "xx HELLO wORLD\\r\\n|ab"},
        {UndoActionCapitalize, "xx Hello wORLD\\r\\n|ab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        // Only "hELLo", indexes 3 to 8, is selected. The odd case of "wORLD" shows that nothing
        // behind the selection is touched.
        Start({"xx hELLo wORLD\r\n", "ab"}, {8, 0}, {3, 0});
        view.ChangeCase(c.action);
        EXPECT_EQ(Lines(), c.after);
        // The caret was at the end of the selection and is at its start after the change, while
        // the range itself stays the same.
        EXPECT_EQ(State(), "caret (3,0) selection (3,0)-(8,0)");
        // The undo position points behind the last step done, so the record just made is the one
        // before it. It must carry the action asked for, not that of a plain insertion or
        // deletion.
        EXPECT_EQ(buffer.GetUndoRecord(buffer.GetUndoPosition() - 1).action, c.action);
    }
}

// Works through whole selections across lines: line ends and ghost lines come through unchanged,
// and the selection follows the new length of the text.
TEST_F(EditViewTest, CaseChangesTouchOnlyLettersAndUndoInOneStep)
{
    const struct {
        const char* why;
        std::initializer_list<const char*> lines;
        int crlfMode;
        TextPosition from;
        TextPosition to;
        int action;
        const char* after;
        const char* state;
    } cases[] = {
        {"LF line ends stay LF", {"ab\n", "cd\n", "ef"}, 1, {1, 0}, {1, 2}, UndoActionUppercase, "aB\\n|CD\\n|Ef",
         "caret (1,0) selection (1,0)-(1,2)"},
        {"a ghost line inside the selection stays a ghost line", {"ab\r\n", "~", "cd"}, 0, {0, 0}, {2, 2},
         UndoActionUppercase, "AB\\r\\n|~|CD", "caret (0,0) selection (0,0)-(2,2)"},
        {"a line end counts as white space when capitalising", {"one TWO\r\n", "three"}, 0, {0, 0}, {5, 1},
         UndoActionCapitalize, "One Two\\r\\n|Three", "caret (0,0) selection (0,0)-(5,1)"},
        {"the first letter of the selection is a first letter", {"aBCd"}, 0, {1, 0}, {4, 0}, UndoActionCapitalize,
         "aBcd", "caret (1,0) selection (1,0)-(4,0)"},
        {"a letter that becomes two moves the selection's end", {"straße ok"}, 0, {0, 0}, {6, 0},
         UndoActionUppercase, "STRASSE ok", "caret (0,0) selection (0,0)-(7,0)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // The caret goes to the end of the range and the anchor to its start, the reverse of the
        // order in which the row lists them.
        Start(c.lines, c.to, c.from, c.crlfMode);
        const std::string before = Lines();
        view.ChangeCase(c.action);
        EXPECT_EQ(Lines(), c.after);
        EXPECT_EQ(State(), c.state);
        EXPECT_TRUE(view.Undo());
        EXPECT_EQ(Lines(), before) << "one undo step takes the whole change back";
        // Nothing may be left to undo, or the change was recorded in more than one step.
        EXPECT_FALSE(buffer.CanUndo());
    }
}

TEST_F(EditViewTest, ACaseChangeThatChangesNothingLeavesTheTextUnmodified)
{
    Start({"AB cd\r\n", "EF"}, {2, 0}, {0, 0});
    view.ChangeCase(UndoActionUppercase);
    EXPECT_EQ(Lines(), "AB cd\\r\\n|EF");
    // The caret stays at the end of the selection, whereas a change that does alter text moves it
    // to the start.
    EXPECT_EQ(State(), "caret (2,0) selection (0,0)-(2,0)");
    EXPECT_FALSE(buffer.CanUndo()) << "no undo step that changes nothing";
    EXPECT_FALSE(buffer.IsModified()) << "no question to save a text that did not change";
}

TEST_F(EditViewTest, CutAndPasteGoThroughTheClipboard)
{
    Start({"one two"}, {7, 0}, {3, 0});
    // Shift+Delete cuts and Shift+Insert below pastes; the Ctrl keys for both are used in the undo
    // and read-only tests.
    Press({{Qt::Key_Delete, Qt::ShiftModifier}});
    EXPECT_EQ(QGuiApplication::clipboard()->text(), " two");
    EXPECT_EQ(Lines(), "one");
    view.PlaceCursor({0, 0});
    Press({{Qt::Key_Insert, Qt::ShiftModifier}});
    EXPECT_EQ(Lines(), " twoone");
    // Pasted text is not left selected, unlike text put in by ReplaceSelection or by a drop.
    EXPECT_EQ(State(), "caret (4,0) selection (4,0)-(4,0)");
}

TEST_F(EditViewTest, ReplaceSelectionSelectsTheNewText)
{
    Start({"abc def"}, {3, 0}, {0, 0});
    EXPECT_TRUE(view.ReplaceSelection(QStringLiteral("xy\r\nz"), 0));
    EXPECT_EQ(Lines(), "xy\\r\\n|z def");
    EXPECT_EQ(State(), "caret (1,1) selection (0,0)-(1,1)");
    // The length counts both characters of the line end: "xy", CR, LF and "z" make 5, although the
    // selection ends at index 1 of the second line.
    EXPECT_EQ(view.GetLastReplaceLength(), 5);
}

TEST_F(EditViewTest, RegexReplacementWithoutAMatchLeavesTheSelection)
{
    Start({"abc def"}, {3, 0}, {0, 0});
    // No search has been made, so there is no match that "\1" could refer to. The call must fail
    // before it deletes the selected text, not after.
    EXPECT_FALSE(view.ReplaceSelection(QStringLiteral("\\1"), CSlateEditView::kFlagRegExp));
    EXPECT_EQ(Lines(), "abc def");
    EXPECT_EQ(State(), "caret (3,0) selection (0,0)-(3,0)");
    EXPECT_FALSE(buffer.CanUndo());
}

TEST_F(EditViewTest, DropOntoTheDraggedSelectionOnlyPlacesTheCursor)
{
    Start({"abcdef"}, {4, 0}, {1, 0});
    // The target, index 2, lies inside the dragged range from 1 to 4. Moving text into itself
    // changes nothing, so the call returns false and only the caret moves there.
    EXPECT_FALSE(view.DropText(QStringLiteral("bcd"), {2, 0}, true));
    EXPECT_EQ(Lines(), "abcdef");
    EXPECT_EQ(State(), "caret (2,0) selection (2,0)-(2,0)");
    // A drop at the end of the text with the move flag off does insert, and it selects what it
    // inserted, indexes 6 to 8.
    EXPECT_TRUE(view.DropText(QStringLiteral("XY"), {6, 0}, false));
    EXPECT_EQ(Lines(), "abcdefXY");
    EXPECT_EQ(State(), "caret (8,0) selection (6,0)-(8,0)");
}

TEST_F(EditViewTest, ReadOnlyBufferRefusesEveryEdit)
{
    // Each entry uses other ways into the text: typing, deleting, indenting, the clipboard, and
    // direct calls to the view's commands.
    const std::function<void(EditViewTest&)> commands[] = {
        [](EditViewTest& t) { t.Press({Type("x"), {Qt::Key_Return}}); },
        [](EditViewTest& t) { t.Press({{Qt::Key_Backspace}, {Qt::Key_Delete}}); },
        [](EditViewTest& t) { t.Press({{Qt::Key_Tab}, {Qt::Key_Backtab, Qt::ShiftModifier}}); },
        [](EditViewTest& t) {
            QGuiApplication::clipboard()->setText(QStringLiteral("P"));
            t.Press({{Qt::Key_V, Qt::ControlModifier}, {Qt::Key_X, Qt::ControlModifier}});
        },
        [](EditViewTest& t) { t.view.ChangeCase(UndoActionUppercase); },
        [](EditViewTest& t) { t.view.ReplaceSelection(QStringLiteral("R"), 0); },
        [](EditViewTest& t) { t.view.DeleteSelection(); },
        [](EditViewTest& t) { t.view.DropText(QStringLiteral("D"), {0, 0}, false); },
    };
    for (const auto& command : commands) {
        // The selection runs from the first line into the second, so deleting, cutting and
        // replacing all have something they could remove.
        Start({"ab\r\n", "cd"}, {1, 1}, {0, 0});
        // Set after Start, when the text is already in place, and again for each command.
        buffer.SetReadOnly(true);
        EXPECT_FALSE(view.QueryEditable());
        command(*this);
        EXPECT_EQ(Lines(), "ab\\r\\n|cd");
        // The count also catches a command that leaves the text alone but still records an empty
        // step.
        EXPECT_EQ(buffer.GetUndoRecordCount(), 0);
    }
}

} // namespace

namespace {

TEST_F(EditViewTest, TextTypeSetsTheSwitchesAndAbbreviations)
{
    testsupport::TempRegistry registry;
    const QString key = QStringLiteral("Software\\Varrick\\Tabrith\\Editor\\Plain\\Expand");
    RegSaveString(HKEY_CURRENT_USER, key, QStringLiteral("fn"), QStringLiteral("function"));
    // A value that is not a string, stored under the same key. It must not turn up among the
    // abbreviations, so the map below holds "fn" alone.
    RegSaveDword(HKEY_CURRENT_USER, key, QStringLiteral("n"), 7);
    Start({"ab"}, {0, 0});
    // These flags turn automatic indentation on and leave Backspace at the line start enabled. The
    // second switch is worded as a prohibition, so with no flags at all it reads true while the
    // first reads false.
    SetTypeFlags(0x14);
    EXPECT_TRUE(view.GetAutoIndent());
    EXPECT_FALSE(view.GetDisableBackspaceAtLineStart());
    EXPECT_EQ(view.AutoExpandMap(), (QHash<QString, QString>{{QStringLiteral("fn"), QStringLiteral("function")}}));
    SetTypeFlags(0);
    EXPECT_FALSE(view.GetAutoIndent());
    EXPECT_TRUE(view.GetDisableBackspaceAtLineStart());
}

TEST_F(EditViewTest, DragScrollStepsNearTheEdges)
{
    buffer.FreeAll();
    for (int i = 0; i < 200; ++i)
        buffer.AppendLoadedLine(QString(300, u'x'), i + 1 < 200 ? QStringView(u"\n") : QStringView());
    buffer.FinishLoad(1);
    view.AttachAndRecalcBars(&buffer);
    view.ScrollToLine(50);
    view.ScrollToChar(50);
    const QRect client = view.viewport()->rect();
    // The cases build on each other, as the view is not reset between them: the top edge scrolls
    // from 50 to 49 and the bottom edge back to 50, then the left and right edges do the same with
    // the column. The centre comes last and must leave both where they are. The left edge is
    // measured from the end of the margin, not from the border of the viewport.
    const struct {
        QPoint point;
        int top;
        int column;
        bool scrolled;
    } cases[] = {
        {{client.center().x(), 2}, 49, 50, true},
        {{client.center().x(), client.bottom() - 2}, 50, 50, true},
        {{view.GetMarginWidth() + 2, client.center().y()}, 50, 49, true},
        {{client.right() - 2, client.center().y()}, 50, 50, true},
        {client.center(), 50, 50, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(view.DragScrollStep(c.point), c.scrolled);
        EXPECT_EQ(view.GetTopLine(), c.top);
        EXPECT_EQ(view.GetFirstColumn(), c.column);
    }
}

TEST_F(EditViewTest, TextDraggedOutIsRemovedInTheDragsStep)
{
    Start({"abcdef"}, {4, 0}, {1, 0});
    // The group is opened before the drop and closed after the deletion, which makes the two edits
    // a single undo step.
    buffer.BeginUndoGroup(false);
    // The copy goes in first, at index 6, giving "abcdefbcd". It lies behind the dragged range, so
    // indexes 1 to 4 still name the original "bcd" when it is deleted next.
    EXPECT_TRUE(view.DropText(QStringLiteral("bcd"), {6, 0}, true));
    EXPECT_TRUE(view.DeleteDraggedText({1, 0}, {4, 0}));
    buffer.CloseUndoGroup(&view);
    EXPECT_EQ(Lines(), "aefbcd");
    view.Undo();
    // One Undo restores both halves of the move. With separate steps it would stop at "abcdefbcd",
    // with the text there twice.
    EXPECT_EQ(Lines(), "abcdef");
}

} // namespace
