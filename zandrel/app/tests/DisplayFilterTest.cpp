// The display filter dialog: choices stored under their names, read back by a new dialog and by
// the start-up, the list filtered by them, the extension-field check, Reset, and the reload
// rules.
#include "testsupport/ui/DialogDriver.h"
#include "ZandrelTestSupport.h"

#include "Common/registry/AppProfile.h"
#include "zandrel/app/DisplayFilterDlg.h"
#include "zandrel/app/ZandrelApp.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "Common/registry/RegistryHelpers.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>

namespace zandreltest {
namespace {

class DisplayFilterTest : public ZandrelFixture {
protected:
    // The two contents differ in length as well as in bytes (4 against 6). sub/x.cpp lies one
    // level down, so it gets a row once its folder is open.
    DisplayFilterTest()
    {
        // Different on both sides, apart from same.cpp (identical) and the one-sided files.
        for (const char* name : {"a.cpp", "b.h", "c.txt", "d.doc", "noext", "sub/x.cpp"})
            left.file(name, "left"), right.file(name, "right!");
        left.file("same.cpp", "s").file("lonly.cpp", "l");
        right.file("same.cpp", "s").file("ronly.h", "r");
    }

    // The names of the file rows, in row order.
    static QStringList Files(const CZandrelView& view)
    {
        // Folder rows are skipped, so sub never appears in the result; a test that cares about a
        // folder or its contents asks RowOf instead.
        QStringList names;
        for (int row = 0; row < view.ListModel()->RowCount(); ++row) {
            const struct_TreeItem* item = view.GetTreeItem(row);
            if (item->nType == TREEITEM_FILE)
                names << item->strName;
        }
        return names;
    }

    // Sets one button of each group by object name, then types the text into the combo box of the
    // extension choice; with extAll the text is ignored. The names must match the dialog's, since
    // findChild returns null for an unknown one.
    static void Choose(CFilter& dialog, const char* diff, const char* ext, const QString& text = {})
    {
        dialog.findChild<QAbstractButton*>(diff)->setChecked(true);
        dialog.findChild<QAbstractButton*>(ext)->setChecked(true);
        if (QString(ext) == "extInclude")
            dialog.IncludedCombo()->setEditText(text);
        if (QString(ext) == "extExclude")
            dialog.ExcludedCombo()->setEditText(text);
    }

    static QStringList List(const QString& section, const QString& name)
    {
        QStringList list;
        RegLoadMRUList(ProfileSectionPath(section) + u'\\' + name, list);
        return list;
    }

    QStringList Boxes() const
    {
        QStringList boxes;
        for (const plat::DialogRequest& request : answers.seen())
            boxes << request.text;
        return boxes;
    }
};

// The unfiltered top level in row order. x.cpp is missing because sub is still closed after a
// plain load.
const QStringList kAllFiles = {"a.cpp", "b.h", "c.txt", "d.doc", "lonly.cpp", "noext", "ronly.h", "same.cpp"};

TEST_F(DisplayFilterTest, ChoicesAreStoredReadBackAndFilterTheList)
{
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    CZandrelView& view = View(*frame);
    ASSERT_EQ(Files(view), kAllFiles);

    {
        // OK: both-sides differences with an inclusion list typed with a blank.
        DialogDriver<CFilter> driver("CFilter", [](CFilter& dialog) {
            EXPECT_TRUE(dialog.findChild<QAbstractButton*>("diffOff")->isChecked()) << "nothing stored yet";
            EXPECT_FALSE(dialog.findChild<QWidget*>("included")->isEnabled()) << "no extensions without a filter";
            // diffBoth with extInclude gives the flags 0x102 below, diffAny with extExclude gives
            // 0x204: the upper digit holds the difference choice and the lowest one the extension
            // choice.
            Choose(dialog, "diffBoth", "extInclude", " cpp, h ");
            dialog.findChild<QCheckBox*>("diluted")->setChecked(false);
            return IDOK;
        });
        frame->FilterAction()->trigger();
        ASSERT_EQ(driver.runs(), 1);
    }
    EXPECT_TRUE(filter.m_bFilterOn);
    EXPECT_EQ(filter.m_nFilterFlags, 0x102u);
    // The typed " cpp, h " ends up in two forms: names fenced by semicolons for the filter, and
    // the text without its blanks, comma kept, for the stored list.
    EXPECT_EQ(filter.m_strFilterExt, ";cpp;h;");
    EXPECT_FALSE(view.m_bUseDilutedColor);
    // OK writes the FilterDialog section, while the start-up default lives in Filter. The fallback
    // -1 shows up when an entry is absent.
    EXPECT_EQ(GetProfileInt("FilterDialog", "Flags", -1), 0x102);
    EXPECT_EQ(List("FilterDialog", "MRU_ext_inclusion"), QStringList({"cpp,h"}));
    EXPECT_EQ(GetProfileInt("Filter", "Flags", -1), -1) << "OK alone stores no default";
    // c.txt and d.doc fall to the extension list, same.cpp to being identical, and lonly.cpp and
    // ronly.h to being on one side. noext stays although the list names just cpp and h.
    EXPECT_EQ(Files(view), QStringList({"a.cpp", "b.h", "noext"})) << "two-sided differences with a listed extension";
    EXPECT_EQ(frame->windowTitle(), "Zandrel - Filtered View");

    {
        // The dialog opens with what OK confirmed; Save as default, then Cancel.
        DialogDriver<CFilter> driver("CFilter", [](CFilter& dialog) {
            EXPECT_TRUE(dialog.findChild<QAbstractButton*>("diffBoth")->isChecked());
            EXPECT_TRUE(dialog.findChild<QAbstractButton*>("extInclude")->isChecked());
            EXPECT_EQ(dialog.IncludedCombo()->currentText(), "cpp,h");
            EXPECT_FALSE(dialog.findChild<QCheckBox*>("diluted")->isChecked());
            Choose(dialog, "diffAny", "extExclude", "DOC");
            // Saving as default takes effect at once, so the IDCANCEL that follows does not undo
            // it: the filter in memory, the Filter section and the list all show the new choice.
            dialog.OnSaveAsDefault();
            return IDCANCEL;
        });
        frame->FilterAction()->trigger();
    }
    EXPECT_EQ(filter.m_nFilterFlags, 0x204u);
    EXPECT_EQ(filter.m_strFilterExt, ";doc;");
    // Excluding doc drops d.doc and the difference choice drops same.cpp; the one-sided files
    // return because diffAny counts them as different.
    EXPECT_EQ(Files(view), QStringList({"a.cpp", "b.h", "c.txt", "lonly.cpp", "noext", "ronly.h"}))
        << "a cancel after Save as default still shows the filter it set";
    EXPECT_EQ(GetProfileInt("Filter", "Flags", -1), 0x204);
    EXPECT_EQ(GetProfileInt("Filter", "ExpandAll", -1), 0);
    EXPECT_EQ(GetProfileInt("Filter", "UseDilutedColor", -1), 0);
    // The stored list keeps DOC as typed, so the lower-case form has to be made again on reading,
    // as the start below shows.
    EXPECT_EQ(List("Filter", "MRU_ext_exclusion"), QStringList({"DOC"}));

    // A new start reads the default with its list.
    {
        CZandrelApp app;
        app.LoadFilterSettings();
        EXPECT_TRUE(app.m_bFilterOn);
        EXPECT_EQ(app.m_nFilterFlags, 0x204u);
        EXPECT_EQ(app.m_strFilterExt, ";doc;");
    }
    // And a new frame's dialog opens with the stored choices.
    {
        // A separate filter that starts switched off, so the choices the second dialog shows come
        // from the stored settings and not from it.
        DisplayFilter other;
        CMainFrame second(other);
        DialogDriver<CFilter> driver("CFilter", [](CFilter& dialog) {
            EXPECT_TRUE(dialog.findChild<QAbstractButton*>("diffAny")->isChecked());
            EXPECT_TRUE(dialog.findChild<QAbstractButton*>("extExclude")->isChecked());
            EXPECT_EQ(dialog.ExcludedCombo()->currentText(), "DOC");
            return IDCANCEL;
        });
        second.FilterAction()->trigger();
        EXPECT_EQ(driver.runs(), 1);
        EXPECT_FALSE(other.m_bFilterOn) << "Cancel changes nothing";
    }
}

TEST_F(DisplayFilterTest, AnEmptyExtensionFieldKeepsTheDialogAndStoresNothing)
{
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    answers.always(IDOK, "CMessageBoxDialog");
    DialogDriver<CFilter> driver("CFilter", [](CFilter& dialog) {
        // Three blanks count as empty, so OK is refused with a message box, which the answer set
        // above closes.
        Choose(dialog, "diffAny", "extInclude", "   ");
        return IDOK;
    });
    frame->FilterAction()->trigger();
    EXPECT_EQ(Boxes(), QStringList({"Although you select \"Display the files with the specified file-extensions. "
                                    "(Inclusion)\"\nthe file-extension field is empty."}));
    EXPECT_FALSE(filter.m_bFilterOn);
    EXPECT_EQ(GetProfileInt("FilterDialog", "Flags", -1), -1);
    EXPECT_TRUE(List("FilterDialog", "MRU_ext_inclusion").isEmpty());
    EXPECT_EQ(Files(View(*frame)), kAllFiles);
}

TEST_F(DisplayFilterTest, ResetThenCancelLeavesTheFilterOffAndStoresAllExtensions)
{
    // Set directly and before the load, so the first list is already filtered: of the eight names,
    // 0x201 hides same.cpp and leaves seven.
    filter.m_bFilterOn = true;
    filter.m_nFilterFlags = 0x201;
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    frame->OnUpdateFrameTitle();
    ASSERT_EQ(Files(View(*frame)).size(), 7);
    DialogDriver<CFilter> driver("CFilter", [](CFilter& dialog) {
        // Reset stores into both sections and switches the filter off at once; Cancel does not
        // bring the old one back. The stored 0x1 is the all-extensions choice with no difference
        // bits.
        dialog.OnReset();
        EXPECT_TRUE(dialog.findChild<QAbstractButton*>("diffOff")->isChecked());
        return IDCANCEL;
    });
    frame->FilterAction()->trigger();
    EXPECT_FALSE(filter.m_bFilterOn);
    EXPECT_EQ(GetProfileInt("FilterDialog", "Flags", -1), 0x1);
    EXPECT_EQ(GetProfileInt("Filter", "Flags", -1), 0x1);
    EXPECT_EQ(Files(View(*frame)), kAllFiles);
    EXPECT_EQ(frame->windowTitle(), "Zandrel");
}

TEST_F(DisplayFilterTest, OkWithTheSameFilterDoesNotReload)
{
    filter.m_bFilterOn = true;
    filter.m_nFilterFlags = 0x202;
    filter.m_strFilterExt = ";cpp;";
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    // A marker added after the load: it differs between the sides and has a listed extension, so a
    // reload would show new.cpp.
    left.file("new.cpp", "n");
    right.file("new.cpp", "m");
    DialogDriver<CFilter> driver("CFilter", [](CFilter& dialog) {
        // CPP becomes ;cpp; and the buttons give 0x202, which equals the filter already in force.
        Choose(dialog, "diffAny", "extInclude", "CPP");
        return IDOK;
    });
    frame->FilterAction()->trigger();
    EXPECT_EQ(filter.m_strFilterExt, ";cpp;");
    EXPECT_EQ(Files(View(*frame)), QStringList({"a.cpp", "lonly.cpp", "noext"})) << "the list was not read again";
}

TEST_F(DisplayFilterTest, ExpandAllReadsEveryFolderWhenBothRootsAreSet)
{
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    ASSERT_EQ(RowOf(View(*frame), "x.cpp"), -1) << "sub is closed after a plain load";
    DialogDriver<CFilter> driver("CFilter", [](CFilter& dialog) {
        Choose(dialog, "diffAny", "extAll");
        // With this set, the reload reads subfolders too and leaves sub open, which gives x.cpp a
        // row.
        dialog.findChild<QCheckBox*>("expandAll")->setChecked(true);
        return IDOK;
    });
    frame->FilterAction()->trigger();
    EXPECT_TRUE(filter.m_bExpandAll);
    EXPECT_EQ(GetProfileInt("FilterDialog", "ExpandAll", -1), 1);
    EXPECT_NE(RowOf(View(*frame), "x.cpp"), -1) << "the reload read the whole tree";
}

TEST_F(DisplayFilterTest, TheFilterSwitchNarrowsTheListAtStart)
{
    CZandrelApp app;
    // The switch carries the flags in decimal, 258 being 0x102 (both sides differ, listed
    // extensions), and after the second colon the list, whose uneven blanks are dropped.
    ASSERT_TRUE(StartProgram(app, {"-FILTER:258:cpp, h,  txt", left.root(), right.root()}).Runs());
    EXPECT_EQ(app.m_nFilterFlags, 258u);
    EXPECT_EQ(app.m_strFilterExt, ";cpp;h;txt;");
    CZandrelView& view = *app.GetMainFrame()->GetActiveView();
    EXPECT_EQ(Files(view), QStringList({"a.cpp", "b.h", "c.txt", "noext"}))
        << "two-sided differences whose extension is listed, and a name without one";
    EXPECT_NE(RowOf(view, "sub"), -1) << "folders stay";
    EXPECT_EQ(app.GetMainFrame()->windowTitle(), "Zandrel - Filtered View");
}

} // namespace
} // namespace zandreltest
