// The document's open routing, the display filter's rules and the difference predicates.
#include "ModelTestSupport.h"

#include "zandrel/model/DifferenceRules.h"
#include "zandrel/model/ZandrelDoc.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "testsupport/DialogAnswers.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QThread>

namespace modeltest {
namespace {

class Doc : public ModelFixture {
protected:
    // A program that cannot be started is reported in a message box, answered here.
    Doc() : doc(model) { answers.always(IDOK, QStringLiteral("CMessageBoxDialog")); }
    // A stand-in sibling program that writes its arguments, one a line, to a file.
    QString FakeProgram(const QString& name)
    {
        const QString program = dir.file(name);
        const QString output = dir.file(name + QStringLiteral(".args"));
        QFile file(program);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The script writes to a .tmp file and renames it only when complete, because ArgsOf takes
        // the existence of the .args file as the sign that it can be read. One arg() call fills
        // every %1; the %s is left for the shell's printf.
        file.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1.tmp'\nmv '%1.tmp' '%1'\n")
                       .arg(output)
                       .toUtf8());
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return program;
    }
    QStringList ArgsOf(const QString& name)
    {
        const QString output = dir.file(name + QStringLiteral(".args"));
        QElapsedTimer clock;
        clock.start();
        // The program is a process of its own and may still be running when OnOpenDocument
        // returns, so this polls every 10 ms for up to 10 seconds. After that the open below fails
        // and the caller gets an empty list.
        while (!QFile::exists(output) && clock.elapsed() < 10000)
            QThread::msleep(10);
        QFile file(output);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    // The texts of the message boxes shown so far.
    QStringList Boxes() const
    {
        QStringList texts;
        // The list grows over the whole test; a caller that wants the boxes of one open notes the
        // count before it and takes the rest.
        for (const plat::DialogRequest& request : answers.seen())
            texts << request.text;
        return texts;
    }
    testsupport::DialogAnswers answers;
    CZandrelDoc doc;
};

// Traces m_nNextFile through three opens: slot 0 is filled and 1 is next, then slot 1 is filled,
// then the third folder wraps round to slot 0 while the right root stays.
TEST_F(Doc, FoldersFillTheRootSlotsInTurn)
{
    const QString third = dir.file("third");
    QDir().mkpath(third);
    left.file("l", "1");
    right.file("r", "1");
    EXPECT_TRUE(doc.OnOpenDocument(left.root() + u'/'));
    EXPECT_EQ(doc.GetRootFolders().m_strFiles[0], left.root()) << "one trailing separator goes";
    EXPECT_EQ(doc.GetRootFolders().m_nNextFile, 1);
    EXPECT_EQ(Status("l"), STATUS_FILE_LEFT);
    EXPECT_TRUE(doc.OnOpenDocument(right.root()));
    EXPECT_EQ(doc.GetRootFolders().m_strFiles[1], right.root());
    EXPECT_EQ(Status("r"), STATUS_FILE_RIGHT);
    EXPECT_TRUE(doc.OnOpenDocument(third));
    EXPECT_EQ(doc.GetRootFolders().m_strFiles[0], third) << "a third folder is the left root again";
    EXPECT_EQ(doc.GetRootFolders().m_strFiles[1], right.root());
    EXPECT_EQ(doc.GetRootFolders().m_nNextFile, 1);
    EXPECT_EQ(Status("l"), -99);
}

TEST_F(Doc, AFailedLoadPutsTheRootsBack)
{
    // Enough entries in the left root for a progress window, whose Cancel is then pressed.
    for (int i = 0; i < 150; ++i)
        left.file(QStringLiteral("l%1").arg(i));
    ASSERT_TRUE(doc.OnOpenDocument(left.root()));
    // Turned on only after the left root has loaded, so that the cancel hits the second open and
    // there are earlier roots to go back to.
    host.withProgress = true;
    host.pressCancel = [](const FakeProgress::Log&) { return true; };
    EXPECT_FALSE(doc.OnOpenDocument(right.root()));
    EXPECT_EQ(doc.GetRootFolders().m_strFiles[0], left.root());
    EXPECT_TRUE(doc.GetRootFolders().m_strFiles[1].isEmpty());
    // Slot 1 is still next, so opening the right folder again would fill the right root and not
    // replace the left one.
    EXPECT_EQ(doc.GetRootFolders().m_nNextFile, 1);
}

// Two documents share the model: byTurns opens the folders one after the other to give the
// expected outline, then doc, whose own roots are still empty, opens both at once.
TEST_F(Doc, TheTwoFoldersOfAStartAreReadInOneLoad)
{
    left.file("l", "1").file("both", "a");
    right.file("r", "1").file("both", "b");
    // What the opens one by one end with, and the folders they list.
    CZandrelDoc byTurns(model);
    source.listings = 0;
    ASSERT_TRUE(byTurns.OnOpenDocument(left.root()));
    ASSERT_TRUE(byTurns.OnOpenDocument(right.root()));
    const int listingsByTurns = source.listings;
    const QStringList outline = Outline(model.m_pRoot);

    std::unique_ptr<ListingHeadStart> headStart =
        std::make_unique<ListingHeadStart>(source, source, left.root(), right.root(), 1);
    source.listings = 0;
    ASSERT_TRUE(doc.OpenBothRoots(left.root() + u'/', right.root(), headStart));
    EXPECT_FALSE(headStart) << "the listings begun ahead went to the load";
    EXPECT_EQ(doc.GetRootFolders().m_strFiles[0], left.root()) << "one trailing separator goes";
    EXPECT_EQ(doc.GetRootFolders().m_strFiles[1], right.root());
    EXPECT_EQ(doc.GetRootFolders().m_nNextFile, 2);
    EXPECT_EQ(Outline(model.m_pRoot), outline);
    EXPECT_EQ(Status("both"), STATUS_FILE_DIFF);
    EXPECT_LT(source.listings, listingsByTurns) << "the left root is not listed alone first";

    // Anything but two folders with no root open yet is left to the opens one by one.
    left.file("file.txt", "t");
    CZandrelDoc fresh(model);
    struct Case {
        QString left, right;
        const char* why;
    } const cases[] = {
        {left.path("file.txt"), right.root(), "a file on the left"},
        {left.root(), dir.file("missing"), "a missing right folder"},
    };
    for (const Case& c : cases) {
        // A new head start for each case: OpenBothRoots takes it by reference and empties it when
        // the load gets it, so a pointer that is still set shows that nothing was taken.
        std::unique_ptr<ListingHeadStart> kept = std::make_unique<ListingHeadStart>(source, source, c.left, c.right, 1);
        EXPECT_FALSE(fresh.OpenBothRoots(c.left, c.right, kept)) << c.why;
        EXPECT_TRUE(kept) << c.why;
        EXPECT_TRUE(fresh.GetRootFolders().m_strFiles[0].isEmpty()) << c.why;
        EXPECT_EQ(fresh.GetRootFolders().m_nNextFile, 0) << c.why;
    }
    std::unique_ptr<ListingHeadStart> none;
    EXPECT_FALSE(doc.OpenBothRoots(left.root(), right.root(), none)) << "roots are open already";
}

// OpenBothRoots returns true although the load is cancelled, since false would tell the caller to
// open the folders one by one. The outcome is read from the roots instead.
TEST_F(Doc, ACancelledLoadOfBothFoldersLeavesTheLeftOneOpen)
{
    // As the opens one by one would: the left root loaded, the right one's load cancelled.
    for (int i = 0; i < 150; ++i)
        left.file(QStringLiteral("l%1").arg(i));
    host.withProgress = true;
    host.pressCancel = [](const FakeProgress::Log&) { return true; };
    std::unique_ptr<ListingHeadStart> none;
    EXPECT_TRUE(doc.OpenBothRoots(left.root(), right.root(), none));
    EXPECT_EQ(doc.GetRootFolders().m_strFiles[0], left.root());
    EXPECT_TRUE(doc.GetRootFolders().m_strFiles[1].isEmpty());
    EXPECT_EQ(doc.GetRootFolders().m_nNextFile, 1);
}

// x lies two folders down and its contents differ, so its status is known only if the second load
// went below the top level. With one root the expand-all setting is held back.
TEST_F(Doc, ExpandAllFilterReadsTheWholeTreeWithBothRoots)
{
    filter.m_bFilterOn = true;
    filter.m_nFilterFlags = 0x201;
    filter.m_bExpandAll = true;
    left.file("d/e/x", "1");
    right.file("d/e/x", "2");
    ASSERT_TRUE(doc.OnOpenDocument(left.root()));
    EXPECT_FALSE(model.m_bReadWholeTree) << "one root: one level";
    ASSERT_TRUE(doc.OnOpenDocument(right.root()));
    EXPECT_TRUE(model.m_bReadWholeTree);
    EXPECT_EQ(Status("x"), STATUS_FILE_DIFF);
}

TEST_F(Doc, FilesGoToTheSiblingPrograms)
{
    left.file("text.txt", "plain text\n").file("image.bin", QByteArray("\x00\x01\x02\x03\x00\x10\x11", 7));
    model.m_strTabrithPath = FakeProgram("tabrith");
    model.m_strTolveryPath = FakeProgram("tolvery");
    EXPECT_FALSE(doc.OnOpenDocument(left.path("text.txt")));
    // The -- marks the end of the options, so a path that starts with a dash would still be taken
    // as a file.
    EXPECT_EQ(ArgsOf("tabrith"), QStringList({"--", left.path("text.txt")}));
    EXPECT_FALSE(doc.OnOpenDocument(left.path("image.bin")));
    EXPECT_EQ(ArgsOf("tolvery"), QStringList({"-TILE_VERT", "--", left.path("image.bin")}));
    EXPECT_EQ(doc.GetRootFolders().m_nNextFile, 0) << "a file fills no root";
    EXPECT_TRUE(doc.GetRootFolders().m_strFiles[0].isEmpty());

    model.m_strTabrithPath = dir.file("missing-program");
    EXPECT_FALSE(doc.OnOpenDocument(left.path("text.txt")));
}

TEST_F(Doc, AProgramThatCannotBeStartedIsReported)
{
    left.file("text.txt", "plain text\n").file("image.bin", QByteArray("\x00\x01\x02\x03\x00\x10\x11", 7));
    const QString missing = dir.file("missing-program");
    struct Case {
        const char* file;
        QString tabrith;
        QString tolvery;
        QString box;
    };
    // Each row breaks only the program that should get the file. The other path holds a working
    // script, so a fallback to it would leave an .args file for the checks after the loop to find.
    const Case cases[] = {
        // The document used to try an empty viewer path, and to drop a text file silently when
        // the text compare program was not there.
        {"image.bin", FakeProgram("tabrith"), QString(), QStringLiteral("Tolvery name is empty.")},
        {"image.bin", FakeProgram("tabrith"), missing, QStringLiteral("Tolvery %1 doesn't exist.").arg(missing)},
        {"text.txt", QString(), FakeProgram("tolvery"), QStringLiteral("Tabrith name is empty.")},
        {"text.txt", missing, FakeProgram("tolvery"), QStringLiteral("Tabrith %1 doesn't exist.").arg(missing)},
    };
    for (const Case& c : cases) {
        const qsizetype before = answers.seen().size();
        model.m_strTabrithPath = c.tabrith;
        model.m_strTolveryPath = c.tolvery;
        EXPECT_FALSE(doc.OnOpenDocument(left.path(c.file))) << c.file;
        EXPECT_EQ(Boxes().mid(before), QStringList({c.box})) << c.file;
        EXPECT_EQ(doc.GetRootFolders().m_nNextFile, 0) << "a file fills no root";
    }
    EXPECT_FALSE(QFile::exists(dir.file("tabrith.args"))) << "the other program is not started instead";
    EXPECT_FALSE(QFile::exists(dir.file("tolvery.args")));
}

// The first open reports success yet fills no root. The second takes the same path and loads it,
// which shows that the skipped call cleared the flag itself.
TEST_F(Doc, TheArmedSkipSwallowsOneOpen)
{
    doc.m_bSkipNextOpen = true;
    EXPECT_TRUE(doc.OnOpenDocument(left.root()));
    EXPECT_TRUE(doc.GetRootFolders().m_strFiles[0].isEmpty());
    EXPECT_TRUE(doc.OnOpenDocument(left.root()));
    EXPECT_EQ(doc.GetRootFolders().m_strFiles[0], left.root());
}

// Normalizing lower-cases the list, turns runs of commas, spaces and semicolons into single
// semicolons and puts one at each end. With both ends marked, cp in the list cannot pass for a
// part of cpp.
TEST(DisplayFilterRules, Extensions)
{
    EXPECT_EQ(NormalizeFilterExtensions("cpp, h"), ";cpp;h;");
    EXPECT_EQ(NormalizeFilterExtensions(" JPG,Jpeg ;png"), ";jpg;jpeg;png;");
    EXPECT_EQ(NormalizeFilterExtensions(""), "");
    struct Case {
        quint32 flags;
        const char* list;
        const char* name;
        bool passes;
        const char* why;
    };
    // In the low digit 1 means all extensions, 2 only the listed ones and 4 all but the listed
    // ones. With cpp in the list, 0x102 keeps A.CPP and drops a.h, while 0x104 drops a.cpp and
    // keeps a.h.
    const Case cases[] = {
        {0x102, ";cpp;", "A.CPP", true, "the extension is lower-cased"},
        {0x102, ";cpp;", "a.h", false, "not in the inclusion list"},
        {0x102, ";cpp;", "Makefile", true, "no extension: never filtered"},
        {0x102, ";cp;", "a.cpp", false, "only whole extensions match"},
        {0x102, ";gz;", "a.tar.gz", true, "the text after the last dot"},
        {0x104, ";cpp;", "a.cpp", false, "excluded"},
        {0x104, ";cpp;", "a.h", true, "not excluded"},
        {0x100, ";cpp;", "a.cpp", false, "no extension flag counts as exclusion"},
        {0x101, ";cpp;", "a.h", true, "all extensions"},
        {0x002, ";cpp;", "a.h", true, "filter off"},
    };
    for (const Case& c : cases) {
        DisplayFilter filter;
        filter.m_nFilterFlags = c.flags;
        // Derived from the same flags, so the row 0x002, which has neither 0x100 nor 0x200, runs
        // with the filter off.
        filter.m_bFilterOn = IsFilterOnFlags(c.flags);
        filter.m_strFilterExt = QString::fromLatin1(c.list);
        EXPECT_EQ(PassesExtensionFilter(filter, QString::fromLatin1(c.name)), c.passes) << c.why;
    }
    // Reading the whole tree needs three things together: the filter on, its expand-all setting,
    // and both roots, passed as the second argument.
    DisplayFilter on;
    on.m_bFilterOn = true;
    on.m_bExpandAll = true;
    EXPECT_TRUE(ShouldReadWholeTree(on, true));
    EXPECT_FALSE(ShouldReadWholeTree(on, false));
    on.m_bFilterOn = false;
    EXPECT_FALSE(ShouldReadWholeTree(on, true));
}

TEST(DisplayFilterRules, StatusRuleAndDifferencePredicates)
{
    struct Case {
        int type;
        int status;
        bool keptBoth;    // 0x100
        bool keptAny;     // 0x200
        bool different;
        bool anyDiff;
        bool anyDiffWithFolders;
    };
    // Type 1 is a file and type 0 a folder. A file with status 0 is dropped by both status
    // filters, one with status 1 is kept by both, and statuses 2 to 4 pass only with 0x200.
    // Folders pass either way.
    const Case cases[] = {
        {1, 0, false, false, false, false, false},
        {1, 1, true, true, true, true, true},
        {1, 2, false, true, false, true, true},
        {1, 3, false, true, false, true, true},
        {1, 4, false, true, false, true, true},
        {0, 0, true, true, false, false, true},
        {0, 1, true, true, false, false, true},
        {0, 2, true, true, false, false, false},
    };
    std::vector<struct_TreeItem*> rows;
    // Keeps the items alive until the counts after the loop; growing this vector moves the
    // unique_ptr and not the items, so the bare pointers in rows stay valid.
    std::vector<std::unique_ptr<struct_TreeItem>> owned;
    for (const Case& c : cases) {
        owned.push_back(std::make_unique<struct_TreeItem>());
        struct_TreeItem* item = owned.back().get();
        item->nType = c.type;
        item->nStatus = c.status;
        rows.push_back(item);
        DisplayFilter both, any;
        both.m_bFilterOn = any.m_bFilterOn = true;
        both.m_nFilterFlags = 0x101;
        any.m_nFilterFlags = 0x201;
        EXPECT_EQ(PassesStatusFilter(both, item), c.keptBoth) << c.type << "/" << c.status;
        EXPECT_EQ(PassesStatusFilter(any, item), c.keptAny) << c.type << "/" << c.status;
        EXPECT_EQ(IsDifferentFileItem(item), c.different) << c.type << "/" << c.status;
        EXPECT_EQ(IsAnyDiffItem(item, false), c.anyDiff) << c.type << "/" << c.status;
        EXPECT_EQ(IsAnyDiffItem(item, true), c.anyDiffWithFolders) << c.type << "/" << c.status;
    }
    EXPECT_EQ(CountDifferentFiles(rows), 1);
    EXPECT_EQ(CountSameFiles(rows), 1);
    // The files with status 1 to 4 make four; counting folders adds those with status 0 and 1,
    // which makes six.
    EXPECT_EQ(CountAnyDiffItems(rows, false), 4);
    EXPECT_EQ(CountAnyDiffItems(rows, true), 6);
}

} // namespace
} // namespace modeltest
