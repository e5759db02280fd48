// Favourite programs: the stored list and its edits, the entry picked, and the start of a
// picked command, which hands the file's path to the program as one argument whatever it holds.
#include "testsupport/ui/DialogDriver.h"
#include "FolderViewFixture.h"

#include "Common/registry/AppProfile.h"
#include "zandrel/view/FavoriteApps.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "platform/CommandTemplate.h"
#include "platform/PathEncoding.h"
#include "testsupport/StartedPrograms.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>

namespace zandreltest {
namespace {

// Stores favourite entries in the profile, edits or picks them through the dialog, and starts the
// picked command on a small script that records the arguments it was given. Received waits for
// that script and returns what it wrote, so a test compares the bytes that really reached a
// program. Store has to run before a dialog is initialised, because the dialog reads its list
// then. Boxes and Stored show what the user was told and what was saved.
class FavoriteAppsTest : public FolderViewFixture {
protected:
    // A program in a folder with a blank in its name that writes its arguments, each ended by
    // a NUL byte, into a file.
    FavoriteAppsTest() : program(dir.file("stand in/prog")), output(dir.file("argv.out"))
    {
        QDir().mkpath(dir.file("stand in"));
        QFile script(program);
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        // The arguments go to a .part file that is renamed when complete, so the output file never
        // appears half written. The arguments -n and /x give the bytes "-n", NUL, "/x", NUL.
        script.write("#!/bin/sh\nprintf '%s\\0' \"$@\" > '" + output.toUtf8() + ".part' && mv '" + output.toUtf8()
                     + ".part' '" + output.toUtf8() + "'\n");
        // Closed before the script is made executable and run, as Linux refuses to execute a file
        // that is still open for writing.
        script.close();
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // The arguments the program received; empty when it did not run or end within ten seconds.
    QList<QByteArray> Received()
    {
        if (const auto started = starts.take(program, 0))
            testsupport::StartedPrograms::waitForEnd(started->pid, 10000);
        QFile file(output);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // Two arguments end in two NULs and split into three parts, the last of them empty. A
        // start without arguments reads as one empty argument, because printf still writes its
        // format once.
        QList<QByteArray> arguments = file.readAll().split('\0');
        arguments.removeLast();   // after the last NUL
        file.close();
        // Removed so that a later call cannot take the output of this run for its own.
        QFile::remove(output);
        return arguments;
    }

    // Writes each entry to the position given by its key and leaves the other positions alone, so
    // gaps can be stored on purpose.
    static void Store(const QMap<int, QString>& entries)
    {
        for (auto it = entries.begin(); it != entries.end(); ++it)
            WriteProfileString("FavoriteApps", QStringLiteral("App%1").arg(it.key()), it.value());
    }

    // Reads App0 to App11, two positions more than the dialog keeps, so a leftover beyond its
    // range shows up. Empty values at the end are cut off; a gap in the middle stays as an empty
    // string.
    static QStringList Stored()
    {
        QStringList stored;
        for (int i = 0; i < 12; ++i)
            stored << GetProfileString("FavoriteApps", QStringLiteral("App%1").arg(i));
        while (!stored.isEmpty() && stored.last().isEmpty())
            stored.removeLast();
        return stored;
    }

    // The texts of the boxes seen since the test began, so later checks include the earlier boxes
    // too.
    QStringList Boxes() const
    {
        QStringList boxes;
        for (const plat::DialogRequest& request : answers.seen())
            boxes << request.text;
        return boxes;
    }

    QString program;
    QString output;
    testsupport::StartedPrograms starts;
};

TEST_F(FavoriteAppsTest, APickedCommandHandsThePathOverAsOneArgument)
{
    // The placeholder occurs twice, once unquoted and joined to an option and once in quotes. Both
    // must give a single argument, even for a path with blanks or quotes.
    const QString command = plat::quoteCommandArgument(program) + R"( -a "x y" --file=%1 "%1" -z)";
    const QString folder = dir.path();
    struct Case {
        QString path;
        QByteArray passed;   // what the program gets for the path
        const char* why;
    } cases[] = {
        {folder + "/with blank.txt", plat::encodePath(folder + "/with blank.txt"), "a blank"},
        {folder + R"(/q"uo'te $x.txt)", plat::encodePath(folder + R"(/q"uo'te $x.txt)"), "quotes and a dollar"},
        {folder + "/100%1.txt", plat::encodePath(folder + "/100%1.txt"), "the placeholder in the path stays"},
        {"-lead.txt", "./-lead.txt", "a leading '-' is never an option"},
        {plat::decodePath(plat::encodePath(folder) + "/q\xFE\x80.bin"), plat::encodePath(folder) + "/q\xFE\x80.bin",
         "bytes that are not UTF-8"},
    };
    for (const Case& c : cases) {
        QString error;
        ASSERT_TRUE(StartFavoriteCommand(command, c.path, &error)) << c.why << ": " << qPrintable(error);
        EXPECT_EQ(Received(), QList<QByteArray>({"-a", "x y", "--file=" + c.passed, c.passed, "-z"})) << c.why;
    }
    QString error;
    EXPECT_FALSE(StartFavoriteCommand(R"("/bin/prog -x)", "/tmp/a", &error)) << "an unclosed quotation starts nothing";
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(FavoriteAppsTest, TheListIsReadWithoutGapsAndSavedInOrder)
{
    // The positions 1 and 2 are a gap, and 10 is the first one past the ten entries a list can
    // hold.
    Store({{0, "\"/bin/a\""}, {3, "\"/bin/b\" -x"}, {10, "\"/bin/never\""}});
    answers.always(IDOK, "CMessageBoxDialog");
    CFavoriteApps dialog(nullptr, nullptr);
    // Called directly, this fills the list without showing the dialog, so the edits below run
    // without a modal loop.
    dialog.OnInitDialog();
    EXPECT_EQ(dialog.Entries(), QStringList({"\"/bin/a\"", "\"/bin/b\" -x"})) << "positions above 9 are not read";

    // The comparison ignores case and the options of the stored entry: /BIN/B matches "/bin/b" -x.
    EXPECT_FALSE(dialog.AddApplication("/BIN/B")) << "the program is listed already, with options";
    EXPECT_TRUE(dialog.AddApplication(program));
    EXPECT_FALSE(dialog.AddApplication(QString()));
    EXPECT_EQ(Boxes(), QStringList({"/BIN/B\n\nSame item already exists.", "Empty Application name.\nTry again."}));
    // A successful add saves at once. The entry from position 3 has moved up to 1, and the one at
    // 10 is gone, which Stored would otherwise still show.
    EXPECT_EQ(Stored(), QStringList({"\"/bin/a\"", "\"/bin/b\" -x", plat::quoteCommandArgument(program)}));

    dialog.List()->setCurrentRow(0);
    dialog.OnDeleteFromList();
    EXPECT_EQ(Stored(), QStringList({"\"/bin/b\" -x", plat::quoteCommandArgument(program)}));
    EXPECT_EQ(dialog.List()->currentRow(), 0) << "the entry now at that place";
    dialog.ReplaceSelectedEntry("\"/bin/b\" -y \"%1\"");
    EXPECT_EQ(Stored().first(), "\"/bin/b\" -y \"%1\"");

    // Backslash, dollar and backtick keep a special meaning inside double quotes, so they must be
    // escaped in the entry and restored when the program is read from it.
    ASSERT_TRUE(dialog.AddApplication(R"(/opt/a\$b`c)"));
    EXPECT_EQ(CFavoriteApps::ProgramOfEntry(dialog.Entries().last()), R"(/opt/a\$b`c)") << "the path reads back as given";
    // Two entries were left after the deletion and the last add made three; seven more reach the
    // limit of ten.
    for (int i = 0; i < 7; ++i)
        ASSERT_TRUE(dialog.AddApplication(QStringLiteral("/opt/p%1").arg(i)));
    EXPECT_EQ(dialog.Entries().size(), CFavoriteApps::kMaxEntries);
    EXPECT_FALSE(dialog.findChild<QPushButton*>("addButton")->isEnabled()) << "ten entries: Add is off";
}

TEST_F(FavoriteAppsTest, PickingAnEntry)
{
    const QString quoted = plat::quoteCommandArgument(program);
    Store({{0, "\"/no/such/program\" \"%1\""}, {1, quoted + " -n"}});
    answers.always(IDOK, "CMessageBoxDialog");
    // Starts with a text so that an emptied string can be told from one that was never touched.
    QString chosen = "left over";

    // A program that is gone: the box, and the entry leaves the list shown only.
    int result;
    {
        // The driver has to exist before DoModal, which blocks; its function works on the open
        // dialog and returns the button to press. The block ends its life before the next driver
        // is made.
        DialogDriver<CFavoriteApps> driver("CFavoriteApps", [](CFavoriteApps& dialog) {
            dialog.List()->setCurrentRow(0);
            return IDOK;
        });
        CFavoriteApps dialog(nullptr, &chosen);
        result = dialog.DoModal();
        EXPECT_EQ(dialog.Entries(), QStringList({quoted + " -n"}));
    }
    // OK was pressed, but a program that is gone cannot be picked, so the dialog ends as
    // cancelled.
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(chosen.isEmpty()) << "emptied when the dialog opens";
    EXPECT_EQ(Boxes(), QStringList({"/no/such/program does not exist.\nIt is being deleted from the list.\n\n"
                                    "Please select other one or add a new one."}));
    EXPECT_EQ(Stored().size(), 2) << "the stored list changes only with the next save";

    // An entry without the placeholder gets it, so the path is always passed.
    {
        DialogDriver<CFavoriteApps> driver("CFavoriteApps", [](CFavoriteApps& dialog) {
            // Row 1 again, since the missing program was dropped from the list shown but is still
            // stored at position 0.
            dialog.List()->setCurrentRow(1);
            return IDOK;
        });
        CFavoriteApps dialog(nullptr, &chosen);
        EXPECT_EQ(dialog.DoModal(), IDOK);
    }
    EXPECT_EQ(chosen, quoted + " -n \"%1\"");
    ASSERT_TRUE(StartFavoriteCommand(chosen, "/x/y z"));
    EXPECT_EQ(Received(), QList<QByteArray>({"-n", "/x/y z"}));

    // Nothing selected: the dialog says so and stays.
    CFavoriteApps dialog(nullptr, &chosen);
    dialog.OnInitDialog();
    // OnInitDialog selects no entry, so OK has nothing to hand over.
    dialog.OnOK();
    EXPECT_EQ(Boxes().last(), "No item selected.\nPlease select one and click OK.");
}

} // namespace
TEST_F(FavoriteAppsTest, TheViewsFavouriteEntryStartsThePickedCommandOnTheRowsFile)
{
    left.file("a b.txt", "x");
    right.file("a b.txt", "yy");
    Store({{0, plat::quoteCommandArgument(program) + " -v \"%1\""}});
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    CZandrelView& view = View(*frame);
    const int row = RowOf(view, "a b.txt");
    ASSERT_GE(row, 0);
    view.SelectOnlyRow(row);
    QMenu menu;
    // The menu is built for the centre of the cell in column 0, the left side, which is why the
    // left file is expected below although both sides have the name.
    ASSERT_TRUE(view.BuildContextMenu(menu, view.visualRect(view.model()->index(row, 0)).center()));
    QAction* favourite = nullptr;
    for (QAction* action : menu.actions())
        if (action->text() == QStringLiteral("Open with &Favorite App"))
            favourite = action;
    ASSERT_NE(favourite, nullptr);
    DialogDriver<CFavoriteApps> driver("CFavoriteApps", [](CFavoriteApps& dialog) {
        dialog.List()->setCurrentRow(0);
        return IDOK;
    });
    favourite->trigger();
    EXPECT_EQ(Received(), QList<QByteArray>({"-v", plat::encodePath(left.path("a b.txt"))}));

    // Cancelled: nothing starts.
    DialogDriver<CFavoriteApps> cancel("CFavoriteApps", [](CFavoriteApps&) { return IDCANCEL; });
    // False tells the caller that no program was started.
    EXPECT_FALSE(view.RunFavoriteApp(left.path("a b.txt")));
}

} // namespace zandreltest
