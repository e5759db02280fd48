// Editing through the hex edit control's logic: typing hex digits and characters in both modes,
// Delete, Backspace, cut and paste, the selection calls, and the bytes saved and read again.
#include "brisnal/core/HexEditor.h"

#include "platform/PathEncoding.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace brisnal {
namespace {

// Drives a HexEditor and the HexPair it edits directly: mode flags are set as plain fields and the
// bytes are read back from the pair. Load fills both sides and switches editing on, so it comes
// before the edit under test. The table tests put the anchor down with SetSel, move the caret with
// ExtendSelection, edit, and compare bytes and caret. One fixture serves a whole table, so mode
// and selection are set again for each row. The last test goes through a real file.
class HexEditorTest : public ::testing::Test {
protected:
    // Both sides hold bytes; the left one is edited unless the test says otherwise.
    void Load(const QByteArray& left, const QByteArray& right = "right")
    {
        pair.SetPath(kLeft, "/left");
        pair.Buffer(kLeft).SetBytes(left);
        pair.SetPath(kRight, "/right");
        pair.Buffer(kRight).SetBytes(right);
        editor.m_bEdit = true;
    }
    QByteArray Bytes(int side = kLeft) const { return pair.Buffer(side).Bytes(0, pair.Length(side)); }
    void Type(const QString& text)
    {
        // The result of TypeChar is dropped, so a refused character does not stop the rest: all of
        // "xyz" is offered to a hex area that takes none of it.
        for (const QChar c : text)
            editor.TypeChar(c);
    }

    // Declared before editor, which is built from it: members are initialised in this order and
    // destroyed in reverse.
    HexPair pair;
    HexEditor editor{pair};
};

TEST_F(HexEditorTest, HexDigitsOverwriteOneHalfAfterTheOther)
{
    Load("\xFF\x10");
    // The digit replaces the high half of FF and keeps the low one, giving 4F. The caret stays on
    // the byte, and m_bHalfByte records that the low half comes next.
    editor.TypeChar('4');
    EXPECT_EQ(Bytes(), QByteArray("\x4F\x10"));
    EXPECT_TRUE(editor.m_bHalfByte);
    EXPECT_EQ(editor.Caret(), 0);
    editor.TypeChar('1');
    EXPECT_EQ(Bytes(), QByteArray("\x41\x10"));
    EXPECT_FALSE(editor.m_bHalfByte);
    EXPECT_EQ(editor.Caret(), 1);
    EXPECT_TRUE(pair.IsModified(kLeft));
    EXPECT_FALSE(pair.IsModified(kRight));
}

TEST_F(HexEditorTest, AByteInsertedByOneDigitHasNoBorrowedLowHalf)
{
    Load("\xFF");
    editor.m_bOverwrite = false;
    // In insert mode the first digit puts a new byte 40 in front of FF. The second fills its low
    // half and inserts nothing more, so the side ends with two bytes.
    editor.TypeChar('4');
    EXPECT_EQ(Bytes(), QByteArray("\x40\xFF")) << "the low half is 0 until the second digit, not the next byte's";
    editor.TypeChar('b');
    EXPECT_EQ(Bytes(), QByteArray("\x4B\xFF"));
    EXPECT_EQ(editor.Caret(), 1);
}

// Offsets count from 0 and a selection includes both ends, so anchor 3 with caret 1 covers three
// bytes, selected backwards.
struct TypingCase {
    const char* why;
    QByteArray bytes;
    int area;
    bool overwrite;
    qint64 anchor, caret;
    QString typed;
    QByteArray expected;
    qint64 caretAfter;
};

TEST_F(HexEditorTest, Typing)
{
    // Over B, C and D in ABCDE, overwrite mode removes B and C and writes x over D, while insert
    // mode removes all three and inserts x; both give AxE. In a hex area 7 and a become the one
    // byte 7A, which is z. In AB with the caret on 1, x overwrites B, and y and z find no byte
    // left.
    const TypingCase cases[] = {
        {"a character overwrites", "ABC", kAreaLeftChars, true, 1, 1, "z", "AzC", 2},
        {"a character is inserted", "ABC", kAreaLeftChars, false, 1, 1, "z", "AzBC", 2},
        {"characters in a hex area are not taken", "ABC", kAreaLeftHex, true, 0, 0, "xyz", "ABC", 0},
        {"hex digits in a character area are characters", "ABC", kAreaLeftChars, true, 0, 0, "41", "41C", 2},
        {"a control character is not taken", "ABC", kAreaLeftChars, true, 0, 0, "\t", "ABC", 0},
        {"over a selection in overwrite mode the last selected byte is overwritten", "ABCDE", kAreaLeftChars,
         true, 3, 1, "x", "AxE", 2},
        {"over a selection in insert mode all of it goes", "ABCDE", kAreaLeftChars, false, 1, 3, "x", "AxE", 2},
        {"over a selection up to the end in insert mode the byte takes its place", "ABCDE", kAreaLeftChars,
         false, 3, 4, "x", "ABCx", 4},
        {"over a selection in a hex area", "ABCDE", kAreaLeftHex, true, 1, 3, "7a", "AzE", 2},
        {"typing stops at the end in overwrite mode", "AB", kAreaLeftChars, true, 1, 1, "xyz", "Ax", 2},
        {"a caret beyond the data takes nothing", "AB", kAreaLeftChars, false, 5, 5, "x", "AB", 5},
    };
    for (const TypingCase& c : cases) {
        Load(c.bytes);
        editor.SetActiveArea(c.area);
        editor.m_bOverwrite = c.overwrite;
        editor.m_bHalfByte = false;
        // SetSel with equal offsets puts anchor and caret together, then ExtendSelection moves the
        // caret alone. SetSelRange would not do, since it puts the caret on the lower offset
        // whichever way round it is called.
        editor.SetSel(c.anchor, c.anchor);
        editor.ExtendSelection(c.caret);
        Type(c.typed);
        EXPECT_EQ(Bytes(), c.expected) << c.why;
        EXPECT_EQ(editor.Caret(), c.caretAfter) << c.why;
    }
}

TEST_F(HexEditorTest, NothingChangesOutsideEditMode)
{
    Load("AB");
    editor.m_bEdit = false;
    EXPECT_FALSE(editor.TypeChar('4'));
    EXPECT_FALSE(editor.DeleteKey());
    EXPECT_FALSE(editor.InsertString("41", false));
    EXPECT_EQ(Bytes(), QByteArray("AB"));
    EXPECT_FALSE(pair.IsModified(kLeft));
}

TEST_F(HexEditorTest, AnEmptySideTakesACharacterTypedInInsertMode)
{
    Load("");
    editor.SetActiveArea(kAreaLeftChars);
    // A new editor starts in overwrite mode, so the same character is refused here and accepted
    // once the flag is cleared.
    EXPECT_FALSE(editor.TypeChar('a')) << "overwrite mode has no byte to overwrite";
    editor.m_bOverwrite = false;
    EXPECT_TRUE(editor.TypeChar('a'));
    EXPECT_EQ(Bytes(), QByteArray("a"));
}

TEST_F(HexEditorTest, ASideLoadedAloneOnTheRightCanBeEdited)
{
    pair.SetPath(kRight, "/right");
    pair.Buffer(kRight).SetBytes("AB");
    editor.m_bEdit = true;
    editor.SetActiveArea(kAreaRightChars);
    EXPECT_TRUE(editor.TypeChar('z'));
    EXPECT_EQ(Bytes(kRight), QByteArray("zB"));
    editor.MoveCaret(1);
    EXPECT_TRUE(editor.BackspaceKey());
    EXPECT_EQ(Bytes(kRight), QByteArray("B"));
}

// The backspace field chooses the key, and removed is the value it must return. caretAfter is
// expected of the anchor too, since no selection remains.
struct RemoveCase {
    const char* why;
    QByteArray bytes;
    qint64 anchor, caret;
    bool backspace;
    bool removed;
    QByteArray expected;
    qint64 caretAfter;
};

TEST_F(HexEditorTest, DeleteAndBackspace)
{
    // Deleting C from ABC at offset 2 leaves two bytes, so the caret steps back from 2 to 1, the
    // new last byte. A caret already at 3 stays there because nothing is removed.
    const RemoveCase cases[] = {
        {"Delete removes the byte at the caret", "ABC", 1, 1, false, true, "AC", 1},
        {"Delete removes the selection", "ABCDE", 3, 1, false, true, "AE", 1},
        {"Delete of the last byte puts the caret on the new last byte", "ABC", 2, 2, false, true, "AB", 1},
        {"Delete of every byte leaves an empty side", "ABC", 0, 2, false, true, "", 0},
        {"Delete beyond the data does nothing", "ABC", 3, 3, false, false, "ABC", 3},
        {"Backspace removes the byte before the caret", "ABC", 2, 2, true, true, "AC", 1},
        {"Backspace removes the selection", "ABCDE", 1, 3, true, true, "AE", 1},
        {"Backspace at offset 0 removes nothing", "ABC", 0, 0, true, false, "ABC", 0},
    };
    for (const RemoveCase& c : cases) {
        Load(c.bytes);
        editor.SetSel(c.anchor, c.anchor);
        editor.ExtendSelection(c.caret);
        EXPECT_EQ(c.backspace ? editor.BackspaceKey() : editor.DeleteKey(), c.removed) << c.why;
        EXPECT_EQ(Bytes(), c.expected) << c.why;
        EXPECT_EQ(editor.Caret(), c.caretAfter) << c.why;
        EXPECT_EQ(editor.Anchor(), c.caretAfter) << c.why;
    }
}

struct PasteCase {
    const char* why;
    QByteArray bytes;
    int area;
    bool overwrite;
    qint64 anchor, caret;
    QString text;
    bool asCharacters;
    QByteArray expected;
};

TEST_F(HexEditorTest, Paste)
{
    // Unlike typing, paste does not overwrite: xy at offset 1 of AB gives AxyB even in overwrite
    // mode. The hex text ABC becomes AB and C0, and 0x141 is cut to 0x41. Two literals are split
    // after their escapes because the A and B that follow are hex digits and would be read as part
    // of them.
    const PasteCase cases[] = {
        {"hex digits before the caret", "AB", kAreaLeftHex, false, 1, 1, "4344", false, "ACDB"},
        {"an odd last digit is followed by 0", "AB", kAreaLeftHex, true, 0, 0, "ABC", false, "\xAB\xC0" "AB"},
        {"overwrite mode inserts as well", "AB", kAreaLeftChars, true, 1, 1, "xy", true, "AxyB"},
        {"over a selection in overwrite mode the whole selection goes", "ABCDE", kAreaLeftChars, true, 3, 1, "xy",
         true, "AxyE"},
        {"over a selection in insert mode", "ABCDE", kAreaLeftChars, false, 1, 3, "xy", true, "AxyE"},
        {"over a selection up to the end", "ABCDE", kAreaLeftChars, true, 3, 4, "xy", true, "ABCxy"},
        {"characters keep their low 8 bits", "AB", kAreaLeftChars, false, 0, 0, QString(QChar(0x141)), true,
         "\x41" "AB"},
    };
    for (const PasteCase& c : cases) {
        Load(c.bytes);
        editor.SetActiveArea(c.area);
        editor.m_bOverwrite = c.overwrite;
        editor.SetSel(c.anchor, c.anchor);
        editor.ExtendSelection(c.caret);
        const qint64 low = std::min(c.anchor, c.caret);
        EXPECT_TRUE(editor.InsertString(c.text, c.asCharacters)) << c.why;
        EXPECT_EQ(Bytes(), c.expected) << c.why;
        EXPECT_EQ(editor.Caret(), low) << c.why << ": the caret stays where the bytes went in";
    }
}

TEST_F(HexEditorTest, WhatPasteAsksAbout)
{
    Load("AB");
    editor.SetActiveArea(kAreaLeftHex);
    EXPECT_EQ(editor.CheckInsertString(""), HexEditor::kInsertEmpty);
    EXPECT_EQ(editor.CheckInsertString("0aF9"), HexEditor::kInsertOk);
    EXPECT_EQ(editor.CheckInsertString("41 42"), HexEditor::kInsertNotHex) << "a blank is not a hex digit";
    // The check depends on the active area: the text refused as hex passes here, where a blank is
    // printable and a line break is not.
    editor.SetActiveArea(kAreaRightChars);
    EXPECT_EQ(editor.CheckInsertString("41 42"), HexEditor::kInsertOk);
    EXPECT_EQ(editor.CheckInsertString("a\nb"), HexEditor::kInsertNotPrintable);
}

TEST_F(HexEditorTest, CopyInTheFormatOfTheArea)
{
    Load("A\x01\xFEZ", "right side");
    // Both ends are included, so 0 to 2 is three bytes. The area passed in chooses side and
    // format: 41 01 FE on the left, "rig" at the same offsets on the right.
    editor.SetSelRange(0, 2);
    EXPECT_EQ(editor.CopySelectionText(kAreaLeftHex), "4101FE");
    EXPECT_EQ(editor.CopySelectionText(kAreaLeftChars), QString::fromLatin1("A\x01\xFE"));
    EXPECT_EQ(editor.CopySelectionText(kAreaRightChars), "rig");
    editor.SetSelRange(3, 9);
    EXPECT_EQ(editor.CopySelectionText(kAreaLeftHex), "5A") << "up to the end of the side";
}

struct SelectionCase {
    const char* why;
    qint64 anchor, caret;          // before
    bool range;                    // SetSelRange, else SetSel
    qint64 first, second;
    qint64 anchorAfter, caretAfter;
};

TEST_F(HexEditorTest, SelectionCalls)
{
    // SetSelRange puts the caret on the lower offset and the anchor on the higher. SetSel keeps
    // the anchor when either argument equals it or the second is -1, and the other argument
    // becomes the caret: from anchor 3, (1, 3) gives caret 1. With neither equal, as in (9, 5),
    // the first becomes the caret and the second the anchor.
    const SelectionCase cases[] = {
        {"SetSelRange forwards puts the caret on the first", 0, 0, true, 2, 5, 5, 2},
        {"SetSelRange backwards puts the anchor on the first", 0, 0, true, 5, 2, 5, 2},
        {"SetSel of one offset", 3, 7, false, 4, 4, 4, 4},
        {"SetSel with -1 keeps the anchor", 3, 7, false, 9, -1, 3, 9},
        {"SetSel with the anchor as end", 3, 7, false, 1, 3, 3, 1},
        {"SetSel with the anchor as offset", 3, 7, false, 3, 8, 3, 8},
        {"SetSel with neither at the anchor", 3, 7, false, 9, 5, 5, 9},
    };
    for (const SelectionCase& c : cases) {
        // Nothing is loaded, so these offsets lie beyond both empty sides; the calls do not clamp
        // them.
        editor.SetSel(c.anchor, c.anchor);
        editor.ExtendSelection(c.caret);
        if (c.range)
            editor.SetSelRange(c.first, c.second);
        else
            editor.SetSel(c.first, c.second);
        EXPECT_EQ(editor.Anchor(), c.anchorAfter) << c.why;
        EXPECT_EQ(editor.Caret(), c.caretAfter) << c.why;
    }
}

TEST_F(HexEditorTest, EditsAreSavedAndReadBackExactly)
{
    testsupport::TempDir dir;
    const QString path = dir.file("a.bin");
    const QByteArray original = QByteArray::fromHex("00112233445566778899");
    {
        const int fd = ::open(plat::encodePath(path).constData(), O_WRONLY | O_CREAT, 0644);
        ASSERT_EQ(::write(fd, original.constData(), size_t(original.size())), original.size());
        ::close(fd);
    }
    ASSERT_TRUE(pair.LoadSide(kLeft, path));
    editor.m_bEdit = true;
    Type("ab");                        // overwrite 00 with AB
    editor.m_bOverwrite = false;
    Type("c");                         // insert C0 before 11, caret stays on it
    editor.MoveCaret(5);
    editor.DeleteKey();                // removes 44
    // The side is now AB C0 11 22 33 55 66 77 88 99, so 77 and 88 stand at 7 and 8.
    editor.SetSelRange(7, 8);
    editor.InsertString("EEFF", false); // 77 88 become EE FF
    const QByteArray expected = QByteArray::fromHex("ABC01122335566EEFF99");
    ASSERT_EQ(Bytes(), expected);
    ASSERT_EQ(pair.SaveSide(kLeft), SaveResult::Saved);

    // A second pair opens the file anew, so the match cannot come from the first pair's memory.
    HexPair reopened;
    ASSERT_TRUE(reopened.LoadSide(kLeft, path));
    EXPECT_EQ(reopened.Buffer(kLeft).Bytes(0, 100), expected);
}

} // namespace
} // namespace brisnal
