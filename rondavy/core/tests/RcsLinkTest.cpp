// The item lists, the option helpers and the small text helpers.
#include "rondavy/core/RcsHelpers.h"
#include "rondavy/core/RcsLink.h"

#include <gtest/gtest.h>

#include <random>

namespace {

QStringList Ids(const RcsList& list)
{
    QStringList ids;
    for (const RcsLink* p = list.head(); p; p = p->pNext)
        ids += p->strId;
    return ids;
}

TEST(RcsListTest, SortsByIdIgnoringCaseAndKeepsInsertionOrderOfEqualItems)
{
    RcsList list;
    InsertRcsLinkSorted(NewRcsLink("STRING", "IDS_B", "\"b\"", "STRING"), list);
    InsertRcsLinkSorted(NewRcsLink("STRING", "ids_a", "\"a\"", "STRING"), list);
    InsertRcsLinkSorted(NewRcsLink("DIALOG:X", "IDOK", "\"OK\"", "PUSHBUTTON"), list);
    InsertRcsLinkSorted(NewRcsLink("STRING", "IDS_C", "\"c\"", "STRING"), list);
    EXPECT_EQ(Ids(list), (QStringList{"IDOK", "ids_a", "IDS_B", "IDS_C"}));
    // pPrev is kept by the sorted insert.
    EXPECT_EQ(list.tail()->pPrev->strId, "IDS_B");
    EXPECT_EQ(list.head()->pPrev, nullptr);
}

TEST(RcsListTest, DuplicatesIgnoringCaseAreDroppedAndTheFirstStays)
{
    RcsList list;
    RcsLink* first = InsertRcsLinkSorted(NewRcsLink("DIALOG:D", "IDC_A", "\"Text\"", "LTEXT", "1,2,3,4"), list);
    // Same five strings but the value's case: a duplicate (the existing item is returned).
    EXPECT_EQ(InsertRcsLinkSorted(NewRcsLink("DIALOG:D", "IDC_A", "\"TEXT\"", "LTEXT", "1,2,3,4"), list), first);
    // Two labels of one dialog with other positions are distinct.
    InsertRcsLinkSorted(NewRcsLink("DIALOG:D", "IDC_STATIC", "\"L\"", "LTEXT", "7,9,20,8"), list);
    InsertRcsLinkSorted(NewRcsLink("DIALOG:D", "IDC_STATIC", "\"L\"", "LTEXT", "7,20,20,8"), list);
    EXPECT_EQ(list.size(), 3);
    EXPECT_EQ(first->strValue, "\"Text\"");
    EXPECT_EQ(InsertRcsLinkSorted(nullptr, list), nullptr);
}

TEST(RcsListTest, BulkInsertOrdersAndDropsAsSingleInserts)
{
    // Random items over a small alphabet, so that case variants and duplicates are common.
    std::mt19937 random(7);
    // Ids longer than the sort's inline start of an id, differing past it or only in case,
    // and ids with letters outside ASCII, sort through the texts themselves.
    const QStringList pieces{"a", "A", "b", "B", "ab", "aB",
                             "IDS_A_RATHER_LONG_IDENTIFIER_1", "ids_a_rather_long_identifier_1",
                             "IDS_A_RATHER_LONG_IDENTIFIER_2", "IDS_A_RATHER_LONG_IDENTIFIER", "IDS_\u00c4", "ids_\u00e4",
                             QStringLiteral("a") + QChar(0)};
    // Ids that all start alike, in any case (as the "<data name=" of XML resources), are sorted
    // by what follows; a start alike up to a letter outside ASCII only up to that letter.
    const QList<QStringList> starts{{""}, {"<data name=\"", "<DATA Name=\""}, {"IDS_\u00c4_", "ids_\u00e4_"}};
    auto pick = [&] { return pieces[int(random() % pieces.size())]; };
    for (int round = 0; round < 30; ++round) {
        const QStringList& start = starts[round % starts.size()];
        RcsList one, bulk;
        bulk.beginBulk();
        for (int i = 0; i < 200; ++i) {
            const QString section = pick(), id = start[int(random() % start.size())] + pick(), value = pick(),
                          kind = pick(), detail = pick();
            InsertRcsLinkSorted(NewRcsLink(section, id, value, kind, detail, QString::number(i)), one);
            InsertRcsLinkSorted(NewRcsLink(section, id, value, kind, detail, QString::number(i)), bulk);
        }
        bulk.endBulk();
        ASSERT_EQ(bulk.size(), one.size());
        for (const RcsLink *a = one.head(), *b = bulk.head(); a; a = a->pNext, b = b->pNext)
            ASSERT_EQ(a->strSource, b->strSource) << "round " << round;   // the same item, the same place
        // The index of the bulk list finds every group.
        for (const RcsLink* a = one.head(); a; a = a->pNext)
            ASSERT_NE(bulk.findGroup(a->strSection.toUpper(), a->strId.toLower()), nullptr);
    }
}

TEST(RcsListTest, FoldedCompareAndHashAgreeWithCaseFoldedTexts)
{
    // Texts over ASCII and letters whose folded form differs from the lower-case one (sharp s,
    // capital sharp s, dotted I, a letter outside the first plane) and a zero character.
    const QStringList alphabet{"a", "A", "Z", "_", "0", "\u00e4", "\u00c4", "\u00df", "\u1e9e", "\u0130",
                               QString::fromUcs4(U"\U00010400"), QString::fromUcs4(U"\U00010428"), QString(QChar(0))};
    std::mt19937 random(11);
    auto text = [&] {
        QString out;
        const int n = int(random() % 5);
        for (int i = 0; i < n; ++i)
            out += alphabet[int(random() % alphabet.size())];
        return out;
    };
    auto sign = [](int c) { return c < 0 ? -1 : c > 0 ? 1 : 0; };
    for (int i = 0; i < 5000; ++i) {
        const QString a = text(), b = text();
        const int expected = sign(a.toCaseFolded().compare(b.toCaseFolded()));
        ASSERT_EQ(sign(CompareFolded(a, b)), expected) << a.toStdString() << " / " << b.toStdString();
        if (expected == 0) {
            ASSERT_EQ(HashFolded(a), HashFolded(b)) << a.toStdString() << " / " << b.toStdString();
        }
    }
    // Hashing two texts one after the other keeps them apart.
    EXPECT_NE(HashFolded(u"b", HashFolded(u"a")), HashFolded(u"", HashFolded(u"ab")));
}

TEST(RcsListTest, MergeSortedUpdatesKeepsOrIgnores)
{
    // A sorted list finds items through its index, one built in file order by a walk.
    for (const bool sorted : {true, false}) {
        SCOPED_TRACE(sorted ? "sorted" : "file order");
        RcsList list;
        auto add = [&](RcsLink* item) { sorted ? void(InsertRcsLinkSorted(item, list)) : AppendRcsLink(item, list); };
        add(NewRcsLink({}, "<data name=\"a\"", "one"));
        add(NewRcsLink({}, "<data name=\"c\"", "three"));
        add(NewRcsLink({}, "<data name=\"k\"", "Version=1, PublicKeyToken=abc"));
        // Without the keep flag an id the list lacks changes nothing, wherever it would sort.
        EXPECT_EQ(MergeRcsLinkSorted(NewRcsLink({}, "<data name=\"b\"", "two"), false, list), 0);
        EXPECT_EQ(MergeRcsLinkSorted(NewRcsLink({}, "<data name=\"z\"", "last"), false, list), 0);
        EXPECT_EQ(list.size(), 3);
        EXPECT_EQ(MergeRcsLinkSorted(NewRcsLink({}, "<data name=\"b\"", "two"), true, list), 1);
        EXPECT_EQ(Ids(list), (QStringList{"<data name=\"a\"", "<data name=\"b\"", "<data name=\"c\"", "<data name=\"k\""}));
        // A value differing only in case is a duplicate: dropped, no change.
        EXPECT_EQ(MergeRcsLinkSorted(NewRcsLink({}, "<data name=\"a\"", "ONE"), false, list), 0);
        EXPECT_EQ(list.head()->strValue, "one");
        EXPECT_EQ(MergeRcsLinkSorted(NewRcsLink({}, "<data name=\"a\"", "uno"), false, list), 1);
        EXPECT_EQ(list.head()->strValue, "uno");
        // An assembly reference keeps the reference's value.
        EXPECT_EQ(MergeRcsLinkSorted(NewRcsLink({}, "<data name=\"k\"", "Version=2, PublicKeyToken=def"), false, list), 1);
        EXPECT_EQ(list.tail()->strValue, "Version=1, PublicKeyToken=abc");
        // An id matched without case is the one updated.
        EXPECT_EQ(MergeRcsLinkSorted(NewRcsLink({}, "<DATA name=\"C\"", "drei"), false, list), 1);
        EXPECT_EQ(list.head()->pNext->pNext->strValue, "drei");
        EXPECT_EQ(list.size(), 4);
    }
}

TEST(RcsListTest, MergingAListDoesWhatMergingEachOfItsItemsDoes)
{
    // Lists with many items of one id (in any case), duplicates of whole items and assembly
    // references: the list merged at once ends as the one merged item by item, with as many
    // changes counted.
    std::mt19937 random(5);
    const QStringList ids{"a", "A", "b", "Same", "SAME"};
    const QStringList values{"x", "X", "y", "z", "Version=1, PublicKeyToken=abc", ""};
    auto pick = [&](const QStringList& from) { return from[int(random() % from.size())]; };
    const auto fill = [&](RcsList& list, int count) {
        RcsBulkInsert sorted(list, true);
        for (int i = 0; i < count; ++i)
            InsertRcsLinkSorted(NewRcsLink({}, pick(ids), pick(values), {}, {}, QString::number(i)), list);
    };
    const auto lines = [](const RcsList& list) {
        QStringList out;
        for (const RcsLink* p = list.head(); p; p = p->pNext)
            out << p->strId + u'|' + p->strValue + u'|' + p->strSource;
        return out;
    };
    for (int round = 0; round < 200; ++round) {
        const bool keep = round % 2 == 0;
        RcsList source, oneByOne, atOnce;
        fill(source, int(random() % 30));
        const int existing = int(random() % 30);
        const std::mt19937 state = random;
        fill(oneByOne, existing);
        random = state;
        fill(atOnce, existing);
        int changes = 0;
        for (const RcsLink* item = source.head(); item; item = item->pNext)
            changes += MergeRcsLinkSorted(CloneRcsLink(*item), keep, oneByOne);
        ASSERT_EQ(MergeRcsListSorted(source, keep, atOnce), changes) << "round " << round;
        ASSERT_EQ(lines(atOnce), lines(oneByOne)) << "round " << round;
    }
}

TEST(RcsListTest, SetValueAddsAtTheEndOfItsSectionRun)
{
    RcsList list;
    AppendRcsLink(NewRcsLink("[A]", "x", "1"), list);
    AppendRcsLink(NewRcsLink("[A]", "y", "2"), list);
    AppendRcsLink(NewRcsLink("[B]", "z", "3"), list);
    SetRcsLinkValue(list, "[A]", "new", "4", true, {});
    SetRcsLinkValue(list, "[C]", "w", "5", true, {});
    EXPECT_EQ(SetRcsLinkValue(list, "[B]", "none", "6", false, {}), nullptr);
    SetRcsLinkValue(list, "[B]", "z", "30", false, {});
    EXPECT_EQ(Ids(list), (QStringList{"x", "y", "new", "z", "w"}));
    EXPECT_EQ(list.head()->pNext->pNext->pNext->strValue, "30");
    EXPECT_TRUE(RemoveRcsLink(list, "[A]", "y"));
    EXPECT_FALSE(RemoveRcsLink(list, "[A]", "Y"));
    EXPECT_EQ(Ids(list), (QStringList{"x", "new", "z", "w"}));
}

TEST(RcsListTest, ChildrenAreCountedAndSorted)
{
    RcsList list;
    RcsLink* group = InsertRcsLinkSorted(NewRcsLink("STRINGTABLE", "_RC_"), list);
    InsertRcsLinkChildSorted(group, NewRcsLink("    IDS_B\t\t\"b\"", "_RC_"));
    InsertRcsLinkChildSorted(group, NewRcsLink("    IDS_A\t\t\"a\"", "_RC_"));
    InsertRcsLinkChildSorted(group, NewRcsLink("    IDS_A\t\t\"a\"", "_RC_"));   // duplicate
    AppendRcsLinkChild(group, NewRcsLink("tail", "_RC_"));
    EXPECT_EQ(group->nChildren, 3);
    EXPECT_EQ(group->firstChild()->strSection, "    IDS_A\t\t\"a\"");
}

TEST(RcsHelpersTest, KnownFormatsAndProcessedNames)
{
    const struct {
        const char* path;
        bool known;
    } formats[] = {{"/a/b.Rc2", true}, {"x.resx", true}, {"x.INI", true}, {"x.txt", false}, {"rc", false},
                   {"/v1.rc/strings", false}};
    for (const auto& f : formats)
        EXPECT_EQ(IsKnownResourceFormat(f.path), f.known) << f.path;

    const struct {
        const char* path;
        const char* one;
    } names[] = {
        {"/tmp/report.tmp.rc", "/tmp/report.tmp_1.rc"},
        {"/tmp/out", "/tmp/out_1"},
        // The extension is the file name's: a dot in a folder name is not one.
        {"/home/u/v1.2/strings", "/home/u/v1.2/strings_1"},
        {"/home/u/.hidden", "/home/u/.hidden_1"},
    };
    for (const auto& n : names)
        EXPECT_EQ(GetProcessedFileName1(n.path), n.one) << n.path;
    EXPECT_EQ(GetProcessedFileName2("a.rc"), "a_2.rc");
    EXPECT_EQ(InsertBeforeExtension("/x/a.resx", "_utf8"), "/x/a_utf8.resx");
}

TEST(RcsHelpersTest, ElideCoordinates)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"IDD_X DIALOGEX 0, 0, 235, 55", "IDD_X DIALOGEX  ..... "},
        {"LTEXT \"Name:\",IDC_STATIC,7,9,20,8", "LTEXT \"Name:\",IDC_STATIC, ..... "},
        {"PUSHBUTTON \"OK\",IDOK,-1,0,50,14", "PUSHBUTTON \"OK\",IDOK,-1,0,50,14"},
        {"EDITTEXT IDC_E,1,2,3,4,ES_AUTOHSCROLL", "EDITTEXT IDC_E, ..... ES_AUTOHSCROLL"},
        {"1 2 3", "1 2 3"},
    };
    for (const auto& c : cases) {
        QString text = c.in;
        ElideCoordinates(text);
        EXPECT_EQ(text, c.out) << c.in;
    }
}

TEST(RcsHelpersTest, DateTimeTextUsesATwelveHourClock)
{
    const struct {
        int hour, minute;
        const char* text;
    } cases[] = {
        {12, 30, "Tue Dec 15, 2026 12:30:00 PM"},   // noon is PM
        {0, 5, "Tue Dec 15, 2026 12:05:00 AM"},
        {13, 0, "Tue Dec 15, 2026 01:00:00 PM"},
        {11, 59, "Tue Dec 15, 2026 11:59:00 AM"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetDateTimeText(QDateTime(QDate(2026, 12, 15), QTime(c.hour, c.minute))), c.text) << c.hour;
    EXPECT_EQ(GetDateTimeText(QDateTime(QDate(2026, 3, 5), QTime(9, 1, 2))), "Thu Mar  5, 2026 09:01:02 AM");
    EXPECT_EQ(GetDateTimeStamp(QDateTime(QDate(2026, 12, 13), QTime(10, 45, 12))), "1213_104512");
}

TEST(RcsHelpersTest, Trimming)
{
    QString blanks = "   ";
    TrimTrailingSpace(blanks);
    EXPECT_TRUE(blanks.isEmpty());
    QString text = " \t a b \n";
    TrimSpace(text);
    EXPECT_EQ(text, "a b");
}

} // namespace
