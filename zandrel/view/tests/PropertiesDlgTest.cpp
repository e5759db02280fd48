// The Properties dialog: the size text, counting each path once, the read-only and hidden states,
// and what OK writes (and leaves alone).
#include "FolderViewFixture.h"

#include "zandrel/view/PropertiesDlg.h"

#include <QtCore/QItemSelectionModel>
#include <QtWidgets/QCheckBox>

#include <sys/stat.h>

namespace zandreltest {
namespace {

// MergeState folds the files' values one by one into the state of a box: -1 is the start with
// nothing seen, 0 and 1 mean that the values so far agree, and 2 means they differ. The first
// value is taken as it is, a differing one leads to 2, and 2 is never left again. Thus false and
// then true goes from -1 to 0 to 2.
TEST(PropertiesSizeTextTest, StatesMerge)
{
    EXPECT_EQ(CAttribChanges::MergeState(-1, true), 1);
    EXPECT_EQ(CAttribChanges::MergeState(-1, false), 0);
    EXPECT_EQ(CAttribChanges::MergeState(1, false), 2);
    EXPECT_EQ(CAttribChanges::MergeState(0, true), 2);
    EXPECT_EQ(CAttribChanges::MergeState(2, false), 2);
    EXPECT_EQ(CAttribChanges::MergeState(1, true), 1);
}

class PropertiesDlgTest : public FolderViewFixture {
protected:
    // The ASSERT leaves only this helper when a name has no row; the calling test goes on with the
    // rows selected so far.
    void selectRows(CZandrelView& view, const QStringList& names)
    {
        view.clearSelection();
        for (const QString& name : names) {
            const int row = RowOf(view, name);
            ASSERT_GE(row, 0) << name.toStdString();
            // The Rows flag widens the one cell to its whole row, since the view counts a row as
            // selected only with all its cells.
            view.selectionModel()->select(view.ListModel()->index(row, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    bool writable(const QString& relative) const
    {
        // The struct starts as zeros, so a path that cannot be read counts as not writable. The
        // owner's mode bit is read instead of trying to write, because root could write to a
        // read-only file as well.
        struct stat info {};
        ::stat(left.path(relative).toUtf8().constData(), &info);
        return info.st_mode & S_IWUSR;
    }
};

TEST_F(PropertiesDlgTest, AFolderAndAFileInsideItCountThatFileOnce)
{
    // The sizes add up to 1000 + 536 = 1536 bytes, exactly 1.5 KB. Counting the file in .git would
    // make it 6536.
    left.folder("sub").sizedFile("sub/a.txt", 1000).sizedFile("sub/b.txt", 536).folder("sub/.git").sizedFile(
        "sub/.git/big", 5000);
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame, false));
    CZandrelView& view = View(*frame);
    // The folder is opened so that a.txt has a row of its own to select.
    view.ENTERkeyOnThisItemID(RowOf(view, "sub"));
    // This way a.txt is reached twice, as a selected row and as part of sub. Counted twice it
    // would give 3 files and 2536 bytes.
    selectRows(view, {"sub", "a.txt"});
    CAttribChanges dialog(0, &view);
    // Calling OnInitDialog directly fills the fields without running the dialog.
    dialog.OnInitDialog();
    EXPECT_EQ(dialog.m_strSummary,
              "2 Files, 1 Folders\r\n\r\nThis list includes the files in the selected sub-folder(s).")
        << "the dot-folder and its file are not counted";
    EXPECT_EQ(dialog.m_strSize, "1.5 KB (1,536 bytes)");
    EXPECT_EQ(dialog.m_strLocation, left.root());
}

TEST_F(PropertiesDlgTest, OneFileShowsItsName)
{
    left.file("notes.txt", "x");
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame, false));
    CZandrelView& view = View(*frame);
    selectRows(view, {"notes.txt"});
    CAttribChanges dialog(0, &view);
    dialog.OnInitDialog();
    EXPECT_EQ(dialog.m_strSummary, "notes.txt");
    EXPECT_EQ(dialog.m_strSize, "1 bytes (1 bytes)");
}

TEST_F(PropertiesDlgTest, ReadOnlyStatesAndWhatOkWrites)
{
    // Mode 0444 has no write bit for anyone. It is set after the content, which has to be written
    // first.
    left.file("ro1.txt", "1").mode("ro1.txt", 0444).file("ro2.txt", "2").mode("ro2.txt", 0444).file("rw.txt", "3");
    left.folder("dir").file("dir/in.txt", "4").mode("dir/in.txt", 0444).folder("dir/.hidden").file("dir/.hidden/keep",
                                                                                                  "5");
    left.mode("dir/.hidden/keep", 0444);
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame, false));
    CZandrelView& view = View(*frame);

    selectRows(view, {"ro1.txt", "ro2.txt"});
    {
        CAttribChanges dialog(0, &view);
        dialog.OnInitDialog();
        EXPECT_EQ(dialog.m_pReadOnly->checkState(), Qt::Checked);
        EXPECT_EQ(dialog.m_pHidden->checkState(), Qt::Unchecked);
        EXPECT_FALSE(dialog.m_pHidden->isEnabled()) << "a leading dot hides a name; it is not settable";
        dialog.OnOK();
        EXPECT_FALSE(dialog.Applied()) << "boxes as they were change nothing";
    }
    selectRows(view, {"ro1.txt", "rw.txt"});
    {
        CAttribChanges dialog(0, &view);
        dialog.OnInitDialog();
        // One read-only and one writable file merge to the mixed state, which the box shows as
        // partially checked.
        EXPECT_EQ(dialog.m_pReadOnly->checkState(), Qt::PartiallyChecked);
        dialog.OnOK();
        EXPECT_FALSE(writable("ro1.txt")) << "an indeterminate box leaves each file as it is";
        EXPECT_TRUE(writable("rw.txt"));
    }
    selectRows(view, {"dir", "rw.txt"});
    {
        // OK through the answer hook with the boxes as the files set them: nothing to write.
        answers.answer(QDialog::Accepted, "CAttribChanges");
        CAttribChanges dialog(0, &view);
        EXPECT_EQ(dialog.DoModal(), QDialog::Accepted);
        // The mix comes from dir/in.txt, read-only inside the selected folder, and the writable
        // rw.txt.
        EXPECT_EQ(dialog.m_pReadOnly->checkState(), Qt::PartiallyChecked);
        EXPECT_FALSE(dialog.Applied());
    }
    // Nothing has been written so far, so this dialog starts from the same mixed files. The box
    // has to be changed by hand before OK has anything to apply.
    selectRows(view, {"dir", "rw.txt"});
    {
        CAttribChanges dialog(0, &view);
        dialog.OnInitDialog();
        dialog.m_pReadOnly->setCheckState(Qt::Unchecked);
        dialog.OnOK();
        EXPECT_TRUE(dialog.Applied());
    }
    EXPECT_TRUE(writable("dir/in.txt")) << "files below a selected folder are written";
    EXPECT_TRUE(writable("rw.txt"));
    // This file began read-only like dir/in.txt, so its unchanged mode shows that it was passed
    // over.
    EXPECT_FALSE(writable("dir/.hidden/keep")) << "nothing below a dot-folder is touched";
}

} // namespace
} // namespace zandreltest
