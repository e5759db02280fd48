// The program started offscreen on temporary folders. Its test variant (ZandrelTestRun) writes
// what its start-up did to a dump file (ZANDREL_TEST_DUMP, honoured only under ZANDREL_TESTING);
// the installed program (Zandrel) has no such hook and ignores the variables.
#include "ZandrelTestSupport.h"

#include "zandrel/model/DisplayFilter.h"

#include "Common/system/SiblingPrograms.h"
#include "platform/PathEncoding.h"
#include "platform/Process.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

namespace zandreltest {
namespace {

class ProgramRunTest : public ZandrelFixture {
protected:
    ProgramRunTest() : programs(dir.file("programs")), dump(dir.file("dump.txt")) {}

    // Runs the program (the test variant unless named) with args; the dump's lines, empty when
    // it did not end in time or wrote no dump.
    QStringList Run(const QStringList& args, const QString& program = QStringLiteral(ZANDREL_TESTRUN_EXE))
    {
        QFile::remove(dump);
        qputenv("ZANDREL_TEST_DUMP", plat::encodePath(dump));
        plat::ChildProcess child;
        const bool started = child.start(program, args);
        qunsetenv("ZANDREL_TEST_DUMP");
        if (!started) {
            ADD_FAILURE() << qPrintable(child.errorText());
            return {};
        }
        if (!child.waitForFinished(60000)) {
            child.terminate();
            ADD_FAILURE() << "the program did not end";
            return {};
        }
        EXPECT_EQ(child.exitCode(), 0);
        QFile file(dump);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    QString programs;
    QString dump;
};

TEST_F(ProgramRunTest, TwoFoldersSideBySide)
{
    for (testsupport::TreeBuilder* side : {&left, &right})
        side->file("same.txt", "same").file("both/inner", "i");
    left.file("diff.txt", "left").file("left.txt", "l").folder("onlyLeft");
    right.file("diff.txt", "right!").file("right.txt", "r").file("onlyRight/x", "x");
    const QStringList lines = Run({left.root() + "/", right.root()});
    EXPECT_EQ(lines, QStringList({
                         "result: 1",
                         "title: Zandrel",
                         "left: " + left.root(),
                         "right: " + right.root(),
                         "row: 0\tD\t2\t..\t..\t0\t0",
                         "row: 1\tD\t2\tboth\tboth\t0\t0",
                         "row: 1\tD\t0\tonlyLeft\t\t0\t6",
                         "row: 1\tD\t1\t\tonlyRight\t6\t0",
                         "row: 1\tF\t1\tdiff.txt\tdiff.txt\t3\t3",
                         "row: 1\tF\t2\tleft.txt\t\t4\t7",
                         "row: 1\tF\t3\t\tright.txt\t7\t5",
                         "row: 1\tF\t0\tsame.txt\tsame.txt\t2\t2",
                     }));
}

TEST_F(ProgramRunTest, FilterSwitchShowsInTheTitle)
{
    left.file("a.cpp", "1").file("b.txt", "1");
    right.file("a.cpp", "2").file("b.txt", "2");
    const QStringList lines = Run({"-FILTER:258:cpp", left.root(), right.root()});
    EXPECT_TRUE(lines.contains("title: Zandrel - Filtered View")) << qPrintable(lines.join('\n'));
    EXPECT_TRUE(lines.contains("row: 1\tF\t1\ta.cpp\ta.cpp\t3\t3"));
    EXPECT_FALSE(lines.join('\n').contains("b.txt")) << "only the listed extension is read";
}

TEST_F(ProgramRunTest, ExpandAllAtStartShowsEveryFolderOpenWithItsDifferences)
{
    // With the stored filter on "any different" and expand-all, the start reads both whole
    // trees, beginning while its window is built; enough entries that the load shows its
    // progress window.
    const QString filterKey = QStringLiteral("Software\\Varrick\\Zandrel\\Filter");
    plat::Registry::setValue(plat::RegRoot::CurrentUser, filterKey, QStringLiteral("Flags"),
                             plat::RegValue::fromDWord(FILTER_ALL_EXTENSIONS | FILTER_ANY_DIFFERENT));
    plat::Registry::setValue(plat::RegRoot::CurrentUser, filterKey, QStringLiteral("ExpandAll"),
                             plat::RegValue::fromDWord(1));
    QStringList expected = {"row: 0\tD\t2\t..\t.."};
    for (const QString folder : {"a", "b", "c"}) {
        expected << "row: 1\tD\t2\t" + folder + "\t" + folder;
        left.file(folder + "/deep/x.txt", "left");
        right.file(folder + "/deep/x.txt", "right!");
        expected << "row: 2\tD\t2\tdeep\tdeep"
                 << "row: 3\tF\t1\tx.txt\tx.txt";
        for (int i = 0; i < 40; ++i) {
            const QString name = QStringLiteral("n%1.txt").arg(i, 2, 10, QLatin1Char('0'));
            const QString path = folder + u'/' + name;
            switch (i % 4) {
            case 0:
                left.file(path, "l");
                right.file(path, "rr");
                expected << "row: 2\tF\t1\t" + name + "\t" + name;
                break;
            case 1:
                left.file(path, "l");
                expected << "row: 2\tF\t2\t" + name + "\t";
                break;
            default:
                left.file(path, "same");
                right.file(path, "same");
                break;
            }
        }
    }
    QStringList rows;
    for (const QString& line : Run({left.root(), right.root()})) {
        if (line.startsWith(QLatin1String("row: ")))
            rows << line.section(u'\t', 0, 4);   // without the two images
    }
    EXPECT_EQ(rows, expected);
}

TEST_F(ProgramRunTest, ATextPairIsHandedToTheRegisteredTextCompareProgram)
{
    left.file("a.txt", "one\n");
    right.file("b.txt", "two\n");
    StandInProgram tabrith(programs, "tabrith");
    tabrith.Register("Tabrith.exe");
    const QStringList lines = Run({left.path("a.txt"), right.path("b.txt")});
    EXPECT_EQ(lines.value(0), QStringLiteral("result: 0")) << "the program ends after the hand-off";
    EXPECT_EQ(tabrith.Received(), QStringList({"--", left.path("a.txt"), right.path("b.txt")}));
}

TEST_F(ProgramRunTest, WithoutTheTextCompareProgramTheUserIsTold)
{
    left.file("a.txt", "one\n");
    right.file("b.txt", "two\n");
    const QStringList lines = Run({left.path("a.txt"), right.path("b.txt")});
    EXPECT_EQ(lines.mid(0, 2), QStringList({"result: 0", "dialog: Tabrith name is empty."}));
}

TEST_F(ProgramRunTest, TheInstalledProgramHasNoTestHook)
{
    // A hand-off ends the program without a message box or an event loop, so the installed
    // program ends by itself here too; it must neither write a dump nor skip the hand-off.
    left.file("a.txt", "one\n");
    right.file("b.txt", "two\n");
    StandInProgram tabrith(programs, "tabrith");
    tabrith.Register("Tabrith.exe");
    EXPECT_EQ(Run({left.path("a.txt"), right.path("b.txt")}, QStringLiteral(ZANDREL_EXE)), QStringList());
    EXPECT_FALSE(QFile::exists(dump));
    EXPECT_EQ(tabrith.Received(), QStringList({"--", left.path("a.txt"), right.path("b.txt")}));
}

// -Sync loads libSync.so from the program's own folder: a copy of the program is put in a folder
// beside a stand-in of the library that writes down the two folders it is given.
class SyncSwitchTest : public ProgramRunTest {
protected:
    SyncSwitchTest() : program(programs + "/ZandrelTestRun"), record(dir.file("calls.bin"))
    {
        QDir().mkpath(programs);
        EXPECT_TRUE(QFile::copy(QStringLiteral(ZANDREL_TESTRUN_EXE), program));
        QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner);
        qputenv("SYNC_RECORD_FILE", plat::encodePath(record));
    }
    ~SyncSwitchTest() override { qunsetenv("SYNC_RECORD_FILE"); }
    void AddLibrary() { EXPECT_TRUE(QFile::copy(QStringLiteral(SYNC_RECORDER_LIBRARY), programs + "/libSync.so")); }
    QStringList Calls() const { return RecordedSyncCalls(record); }

    QString program;
    QString record;
};

TEST_F(SyncSwitchTest, TheLibraryBesideTheProgramGetsTheTwoPaths)
{
    AddLibrary();
    for (const QStringList& args : {QStringList{"-Sync", left.root() + "/", right.root()},
                                    QStringList{left.root(), "/SYNC"},
                                    QStringList{"-Config", "-Sync", right.root()}}) {
        const QStringList lines = Run(args, program);
        EXPECT_EQ(lines.value(0), "result: 0") << "the program ends after the call";
        EXPECT_EQ(lines.filter("dialog: "), QStringList()) << "no message, and -Sync comes before -Config";
    }
    EXPECT_EQ(Calls(), QStringList({left.root() + '|' + right.root(), left.root() + '|', right.root() + '|'}))
        << "one trailing separator removed; one folder gives an empty second path";
}

TEST_F(SyncSwitchTest, WithoutTheLibraryTheUserIsToldWhy)
{
    const QStringList lines = Run({"-Sync", left.root(), right.root()}, program);
    EXPECT_EQ(lines.mid(0, 2), QStringList({"result: 0", "dialog: libSync.so: \tErrorCode: [2]=No such file or directory"}));
    EXPECT_TRUE(Calls().isEmpty());
}

} // namespace
} // namespace zandreltest
