// The resource-script reader in its three modes.
#include "rondavy/core/RcsReaders.h"
#include "rondavy/core/tests/RcsTestUtil.h"

#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include <gtest/gtest.h>

namespace {

using namespace rcstest;

// A detached copy of the text fields of one list node, so a test can state a whole expected item
// as one aggregate. The defaulted comparison is exact on all six fields, case included, although
// the lists themselves order and match without case.
struct ReadItem {
    QString section, id, value, kind, detail, source;
    bool operator==(const ReadItem&) const = default;
};

// GoogleTest finds this by argument-dependent lookup when a comparison fails, so it has to stay in
// the namespace of ReadItem.
void PrintTo(const ReadItem& item, std::ostream* os)
{
    const QStringList fields{item.section, item.id, item.value, item.kind, item.detail, item.source};
    *os << fields.join(" | ").toStdString();
}

// Follows only the top-level chain through pNext. Children are not visited, which is why the
// display mode test walks m_list itself.
QList<ReadItem> Items(const RcsList& list)
{
    QList<ReadItem> items;
    for (const RcsLink* p = list.head(); p; p = p->pNext)
        items += ReadItem{p->strSection, p->strId, p->strValue, p->strKind, p->strDetail, p->strSource};
    return items;
}

class RcReaderTest : public ::testing::Test {
protected:
    // Writes the script to one fixed path, reads it back through the real reader and returns
    // copies. The nodes stay in m_list until the next call clears it, so a test may look at the
    // tree afterwards. The reader's result for success is 1.
    QList<ReadItem> Read(const QByteArray& script, std::uint32_t options = RcsOptMissingIds)
    {
        const QString path = m_dir.file("x.rc");
        testsupport::writeFile(path, CrLf(script));
        m_list.clear();
        EXPECT_EQ(ReadRcFile(path, options, m_list), 1);
        return Items(m_list);
    }
    testsupport::TempDir m_dir;
    RcsList m_list;
};

TEST_F(RcReaderTest, DialogControls)
{
    const QList<ReadItem> items = Read("IDD_D DIALOGEX 0, 0, 100, 50\n"
                                   "  BEGIN\n"   // indented: not the body yet
                                   "CAPTION \"D\"\n"
                                   "BEGIN\n"
                                   "    PUSHBUTTON      \"&Go\",IDC_GO,7,7,50,14\n"
                                   "    CONTROL         \"A, \"\"b\"\", c\",IDC_C,\"Button\",BS_AUTOCHECKBOX |\n"
                                   "                    WS_TABSTOP,\n"
                                   "                    7,30, NOT\n"
                                   "                    WS_VISIBLE\n"
                                   "    EDITTEXT        IDC_E,1,2,3,4\n"
                                   "    LTEXT           \"L\",IDC_STATIC,7,9,20,8\n"
                                   "    LTEXT           \"L\",IDC_STATIC,7,20,20,8\n"
                                   "    LTEXT           \"L\",IDC_STATIC,7,20,20,8\n"
                                   "END\n");
    const QString s = "DIALOG:IDD_D";
    ASSERT_EQ(items.size(), 6);
    // The header is everything before the first BEGIN at the start of a line, joined by newlines,
    // so the indented BEGIN is part of it. It comes first because ids compare in folded case,
    // where the underscore sorts before the letters.
    EXPECT_EQ(items[0], (ReadItem{s, "_DIALOG_HEADER", "", "_DIALOG_HEADER", "", "IDD_D DIALOGEX 0, 0, 100, 50\n  BEGIN\nCAPTION \"D\""}));
    // A comma right after a quote inside a CONTROL's text cuts it there.
    EXPECT_EQ(items[1].id, "c\"");
    // The comma after A has no quote before it and is passed over. The one after the doubled
    // quotes ends the value, and the rest of the text, c and its closing quote, is left as the id.
    EXPECT_EQ(items[1].value, "\"A, \"\"b\"\"");
    // The cut affects only value and id: the source still holds all four physical lines of the
    // statement.
    EXPECT_EQ(items[1].source, "    CONTROL         \"A, \"\"b\"\", c\",IDC_C,\"Button\",BS_AUTOCHECKBOX |\n"
                               "                    WS_TABSTOP,\n                    7,30, NOT\n                    WS_VISIBLE");
    // An EDITTEXT has no text of its own, so its value is an empty pair of quotes and not an empty
    // string.
    EXPECT_EQ(items[2], (ReadItem{s, "IDC_E", "\"\"", "EDITTEXT", "", "    EDITTEXT        IDC_E,1,2,3,4"}));
    EXPECT_EQ(items[3], (ReadItem{s, "IDC_GO", "\"&Go\"", "PUSHBUTTON", "", "    PUSHBUTTON      \"&Go\",IDC_GO,7,7,50,14"}));
    // Two labels at other places are two items; the same place again is a duplicate.
    EXPECT_EQ(items[4].detail, "7,20,20,8");
    // Positions sort as text, so 7,20 comes before 7,9. Of the seven entries in the script, header
    // included, the repeated label is dropped and six remain.
    EXPECT_EQ(items[5].detail, "7,9,20,8");
}

TEST_F(RcReaderTest, StringTables)
{
    const QList<ReadItem> items = Read("STRINGTABLE\n"
                                   "BEGIN\n"
                                   "    IDS_B   \"b \"\"quoted\"\"\\n\"\n"
                                   "    IDS_SPLIT\n"
                                   "            \"on the next line\"\n"
                                   "    IDS_NOTE \"kept\" // a note\n"
                                   "    IDS_COMMA, \"comma form\"\n"
                                   "    // IDS_X \"comment\"\n"
                                   "    IDS_A   \"a\"\n"
                                   "END\n");
    QStringList ids, values;
    for (const ReadItem& item : items) {
        EXPECT_EQ(item.section, "STRING");
        EXPECT_EQ(item.kind, "STRING");
        ids += item.id;
        values += item.value;
    }
    // Sorted by id, not in file order. IDS_X is absent because its whole line is a comment.
    EXPECT_EQ(ids, (QStringList{"IDS_A", "IDS_B", "IDS_COMMA", "IDS_NOTE", "IDS_SPLIT"}));
    // Values keep their outer quotes, doubled quotes and backslash escapes as written; only the
    // note behind IDS_NOTE is cut off.
    EXPECT_EQ(values, (QStringList{"\"a\"", "\"b \"\"quoted\"\"\\n\"", "\"comma form\"", "\"kept\"", "\"on the next line\""}));
}

TEST_F(RcReaderTest, AStringOverThreeLinesIsNotJoined)
{
    // Only one more line is taken: the third line becomes an item of its own.
    const QList<ReadItem> items = Read("STRINGTABLE\nBEGIN\n  IDS_A\n  \"x\n  y\"\n  IDS_B \"b\"\nEND\n");
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].id, "IDS_A");
    EXPECT_EQ(items[0].value, "\"x");
    EXPECT_EQ(items[1].id, "IDS_B");
    // The closing quote is not part of the id, and y sorts behind both IDS names.
    EXPECT_EQ(items[2].id, "y");
}

TEST_F(RcReaderTest, AnUnclosedStringNeverTakesTheTablesEnd)
{
    const QList<ReadItem> items = Read("STRINGTABLE\nBEGIN\n  IDS_A \"open\nEND\nSTRINGTABLE\nBEGIN\n  IDS_B \"b\"\nEND\n");
    // If END were joined to the open string as its second line, the first table would not be
    // closed there and IDS_B could be lost.
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[1].id, "IDS_B");
}

TEST_F(RcReaderTest, MenuItemsCarryTheirPopupPath)
{
    const QList<ReadItem> items = Read("IDR_M MENU\n"
                                   "BEGIN\n"
                                   "    POPUP \"F\"\n"
                                   "    BEGIN\n"
                                   "        MENUITEM \"&New\",    ID_NEW\n"
                                   "        MENUITEM SEPARATOR\n"
                                   "        POPUP \"R\"\n"
                                   "        BEGIN\n"
                                   "            MENUITEM \"&Clear\",\n"
                                   "                     ID_CLEAR\n"
                                   "        END\n"
                                   "    END\n"
                                   "END\n"
                                   "STRINGTABLE\nBEGIN\n IDS_A \"a\"\nEND\n");
    // The header, two commands and the string: neither the separator nor a POPUP line gives an
    // item of its own.
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0], (ReadItem{"MENU:IDR_M", "_MENU_HEADER", "", "_MENU_HEADER", "", "IDR_M MENU"}));
    // Each enclosing popup adds a caret and its text, outermost first. The id is taken from the
    // following line because the statement ends in a comma.
    EXPECT_EQ(items[1], (ReadItem{"MENU:IDR_M", "ID_CLEAR", "\"&Clear\"", "MENUITEM", "", "^F^R"}));
    EXPECT_EQ(items[2], (ReadItem{"MENU:IDR_M", "ID_NEW", "\"&New\"", "MENUITEM", "", "^F"}));
    // Reaching the string table shows that the END lines of the nested popups were matched up and
    // the menu was closed.
    EXPECT_EQ(items[3].id, "IDS_A");
}

TEST_F(RcReaderTest, MergeModeKeepsOnlyStringsInFileOrder)
{
    const QList<ReadItem> items = Read("IDD_D DIALOG 0,0,1,1\nBEGIN\n  PUSHBUTTON \"x\",IDC_X,1,2,3,4\nEND\n"
                                   "STRINGTABLE\nBEGIN\n  IDS_Z \"z\"\n  IDS_A \"a\"\n  ids_z \"z\"\nEND\n",
                                   RcsOptMerge);
    // The dialog is skipped, and ids_z is dropped as a repeat of IDS_Z in other case. IDS_Z stays
    // before IDS_A, as in the file.
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].id, "IDS_Z");
    EXPECT_EQ(items[1].id, "IDS_A");
}

TEST_F(RcReaderTest, DisplayModeGroupsAndElides)
{
    Read("IDD_D DIALOGEX 0, 0, 100, 50\nBEGIN\n    LTEXT \"L\",IDC_STATIC,7,9,20,8\nEND\n"
         "IDI_B ICON \"b.ico\"\nIDI_A ICON \"a.ico\"\n",
         RcsOptSideBySide);
    QStringList top;
    for (const RcsLink* p = m_list.head(); p; p = p->pNext)
        top += p->strSection;
    // The ICON group leads although the dialog stands first in the script, and the dialog's own
    // line becomes its group's heading with the coordinates elided.
    EXPECT_EQ(top, (QStringList{"ICON", "IDD_D DIALOGEX  ..... "}));
    const RcsLink* icons = m_list.head();
    EXPECT_EQ(icons->nChildren, 2);
    // Within a group the children are sorted, so IDI_A precedes IDI_B despite the file order.
    EXPECT_EQ(icons->firstChild()->strSection, "IDI_A ICON \"a.ico\"");
    EXPECT_EQ(icons->pNext->firstChild()->strSection, "    LTEXT \"L\",IDC_STATIC, ..... ");
    // No string table, no group line for it.
    for (const RcsLink* p = m_list.head(); p; p = p->pNext)
        EXPECT_NE(p->strSection, "STRINGTABLE");
}

TEST_F(RcReaderTest, DefinitionLineIds)
{
    // The id must be a plain word directly before the keyword, with blanks allowed around it. The
    // keyword must match in case and as a whole word, so MENU is not found in MENUEX; a quoted or
    // dotted name gives an empty id.
    const struct {
        const char* line;
        const char* keyword;
        const char* id;
    } cases[] = {
        {"IDD_A DIALOGEX 0, 0, 1, 1", "DIALOGEX", "IDD_A"},
        {"  IDR_M   MENU", "MENU", "IDR_M"},
        {"IDR_M MENUEX", "MENU", ""},
        {"\"IDD_A\" DIALOG 0", "DIALOG", ""},
        {"a.b DIALOG", "DIALOG", ""},
        {"DIALOG", "DIALOG", ""},
        {"IDD_A dialog", "DIALOG", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetIdBeforeKeyword(c.line, c.keyword), c.id) << c.line;
}

TEST_F(RcReaderTest, MissingFileGivesTen)
{
    RcsList list;
    // A file that cannot be read is told apart by the result 10, and the list is left empty.
    EXPECT_EQ(ReadRcFile(m_dir.file("missing.rc"), RcsOptMissingIds, list), 10);
    EXPECT_TRUE(list.isEmpty());
}

} // namespace
