/*
 * Checks the tree listing and the report of files that only one of two trees has, including their
 * exact wording and order. A recording sink collects the progress texts and scripted dialog
 * answers collect the message boxes, so what a user would see can be compared as plain strings.
 * The last test runs all of this twice, with and without the string table, and requires equal
 * results. Wording changed in the table must therefore be changed in the built-in texts too.
 */
#include "Common/files/FolderListing.h"

#include "Common/feedback/Messages.h"
#include "Common/feedback/ProgressSink.h"
#include "Common/text/StringTable.h"
#include "testsupport/DialogAnswers.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <list>

namespace {

// Records the step texts a listing shows.
class RecordingSink : public ProgressSink {
public:
    QStringList steps;
    void SetRange(qint64, qint64, quint32) override {}
    qint64 SetPos(qint64) override { return 0; }
    bool SetText(const QString&) override { return true; }
    bool StepIt(const QString& text, qint64) override
    {
        steps << text;
        return true;   // a pressed Cancel: the listings go on regardless
    }
    void PumpMessages(bool) override {}
    // Claims to be cancelled from the start, so a complete list from a call that was given this
    // sink shows that cancelling does not shorten it.
    bool IsCancelled() const override { return true; }
};

// Upper and lower case are mixed so that the order tells the comparison used: by character code
// "Sub" would come before "b.txt", without case it comes last. The link points to Sub, so
// following it would list that folder's files twice.
void buildSample(testsupport::TreeBuilder& tree)
{
    tree.file(QStringLiteral("b.txt"))
        .file(QStringLiteral("A.txt"))
        .file(QStringLiteral(".hidden"))
        .file(QStringLiteral("Sub/x.txt"))
        .file(QStringLiteral("Sub/deep/y.txt"))
        .folder(QStringLiteral(".git"))
        .file(QStringLiteral(".git/config"))
        .folder(QStringLiteral("empty"))
        .symlink(QStringLiteral("link"), QStringLiteral("Sub"));
}

} // namespace

TEST(FolderListingTest, TreeListingByFlags)
{
    testsupport::TempDir dir;
    testsupport::TreeBuilder tree(dir.path());
    buildSample(tree);
    struct Case {
        QString relative;
        bool folders, lower, recursive;
        QStringList expected;
        const char* why;
    };
    // Folders are recognised by their trailing slash, and the link has none. The first argument of
    // a case is the folder to start from, and its name stays in front of the results, as in
    // "Sub/x.txt".
    const Case cases[] = {
        {QString(), false, false, false,
         {QStringLiteral(".hidden"), QStringLiteral("A.txt"), QStringLiteral("b.txt"), QStringLiteral("link")},
         "files of the top only, name order without case; a link is an entry, never followed"},
        {QString(), true, false, true,
         {QStringLiteral(".git/"), QStringLiteral(".git/config"), QStringLiteral(".hidden"), QStringLiteral("A.txt"),
          QStringLiteral("b.txt"), QStringLiteral("empty/"), QStringLiteral("link"), QStringLiteral("Sub/"),
          QStringLiteral("Sub/deep/"), QStringLiteral("Sub/deep/y.txt"), QStringLiteral("Sub/x.txt")},
         "everything, each folder followed at once by its entries; dot-folders included"},
        {QStringLiteral("Sub"), false, true, true, {QStringLiteral("sub/deep/y.txt"), QStringLiteral("sub/x.txt")},
         "below a relative folder, lower-cased"},
        {QStringLiteral("Sub"), true, false, false, {QStringLiteral("Sub/deep/"), QStringLiteral("Sub/x.txt")},
         "one level"},
        {QStringLiteral("missing"), true, false, true, {}, "a missing folder lists nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The list starts with an entry of its own, which must still be first afterwards: the
        // function appends and does not clear, even when the folder is missing.
        QStringList list = {QStringLiteral("kept")};
        ListFolderTree(dir.path(), c.relative, list, c.folders, c.lower, c.recursive, nullptr);
        EXPECT_EQ(list, QStringList{QStringLiteral("kept")} + c.expected);
    }
}

TEST(FolderListingTest, ListingStepsTheProgressWindowPerFile)
{
    testsupport::TempDir dir;
    testsupport::TreeBuilder(dir.path()).file(QStringLiteral("a")).file(QStringLiteral("d/b"));
    RecordingSink sink;
    QStringList list;
    ListFolderTree(dir.path(), QString(), list, true, false, true, &sink);
    EXPECT_EQ(list, (QStringList{QStringLiteral("a"), QStringLiteral("d/"), QStringLiteral("d/b")}));
    // The folder d causes no step, and the file below it is shown by its bare name "b" while the
    // list holds "d/b".
    EXPECT_EQ(sink.steps, (QStringList{QStringLiteral("Processing \na..."), QStringLiteral("Processing \nb...")}));
}

TEST(FolderListingTest, ReportOfExtraFiles)
{
    testsupport::TempDir dir;
    testsupport::TreeBuilder tree(dir.path());
    const QString left = dir.file(QStringLiteral("left")), right = dir.file(QStringLiteral("right"));
    tree.file(QStringLiteral("left/same.txt"))
        .file(QStringLiteral("left/sub/same.txt"))
        .file(QStringLiteral("right/same.txt"))
        .file(QStringLiteral("right/sub/same.txt"))
        .folder(QStringLiteral("right/only-folder"));
    // Starts at -1 so that the 0 expected below must have been written by the call.
    int count = -1;
    EXPECT_EQ(ReportExtraFiles(left, right, count, 100, nullptr), QStringLiteral("There is no missing file!"))
        << "equal trees; an empty folder is no file";
    EXPECT_EQ(count, 0);

    // Adds two files on the left and one on the right, which makes the count of 3 in all cases
    // below.
    tree.file(QStringLiteral("left/sub/l1.txt")).file(QStringLiteral("left/l2.txt")).file(QStringLiteral("right/Same.txt"));
    struct Case {
        int maximum;
        QString report;
        int count;
        const char* why;
    };
    const QString leftHead = QStringLiteral("\nAdditional Files in ") + left + QStringLiteral(":\n\n");
    const QString rightHead = QStringLiteral("\nAdditional Files in ") + right + QStringLiteral(":\n\n");
    // The maximum is shared by both trees. With 1, l2.txt uses it up, sub/l1.txt becomes a dot,
    // and Same.txt becomes a dot under the second heading. The count stays 3 because it also
    // covers the entries shown as dots.
    const Case cases[] = {
        {10, leftHead + QStringLiteral("l2.txt\nsub/l1.txt\n") + rightHead + QStringLiteral("Same.txt\n"), 3,
         "names compare exactly: Same.txt is another file than same.txt"},
        {2, leftHead + QStringLiteral("l2.txt\nsub/l1.txt\n") + rightHead + QStringLiteral(".\n"), 3,
         "the maximum counts entries: two listed, then a dot per further entry"},
        {1, leftHead + QStringLiteral("l2.txt\n.\n") + rightHead + QStringLiteral(".\n"), 3, "dots start afresh per tree"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The same variable goes into each call with the previous result still in it. A function
        // that added to it would give 6 in the second case.
        EXPECT_EQ(ReportExtraFiles(left, right, count, c.maximum, nullptr), c.report);
        EXPECT_EQ(count, c.count);
    }
}

TEST(FolderListingTest, ReportDotsStopAfterFortyNine)
{
    testsupport::TempDir dir;
    testsupport::TreeBuilder tree(dir.path());
    // The right folder must exist, even though it is empty, since a report is only made for two
    // folders.
    tree.folder(QStringLiteral("right"));
    // Padding to two digits makes the name order equal the number order, f00 to f59; without it
    // f10 would sort before f2.
    for (int i = 0; i < 60; ++i)
        tree.file(QStringLiteral("left/f%1").arg(i, 2, 10, QChar(u'0')));
    int count = 0;
    const QString report = ReportExtraFiles(dir.file(QStringLiteral("left")), dir.file(QStringLiteral("right")), count, 5, nullptr);
    EXPECT_EQ(count, 60);
    // With a maximum of 5 the names f00 to f04 are listed and 55 files remain, but only 49 dots
    // follow. The report ends there, so a tree without extra files gets no heading.
    EXPECT_TRUE(report.endsWith(QStringLiteral("f04\n") + QString(49, u'.') + u'\n')) << report.toStdString();
}

TEST(FolderListingTest, ReportNeedsTwoFolders)
{
    testsupport::TempDir dir;
    testsupport::TreeBuilder(dir.path()).file(QStringLiteral("file"));
    // Must exist before the report is asked for, because it answers the message box and keeps its
    // text and style for the checks.
    testsupport::DialogAnswers answers;
    answers.always(IDOK);
    int count = 7;
    EXPECT_EQ(ReportExtraFiles(dir.path(), dir.file(QStringLiteral("file")), count, 10, nullptr), QString());
    ASSERT_EQ(answers.seen().size(), 1);
    // Both paths are named, although the first is a proper folder and only the second is at fault.
    EXPECT_EQ(answers.seen().first().text,
              QStringLiteral("One or more directory below is not a directory\nor does not exist:\n") + dir.path() + u'\n'
                  + dir.file(QStringLiteral("file")));
    // The style also carries other flags, such as the buttons, so only the icon bits are compared.
    EXPECT_EQ(answers.seen().first().style & MB_ICONMASK, MB_ICONERROR);
}

TEST(FolderListingTest, TextsAreTheSameWithoutTheStringTable)
{
    // The listings' built-in wording and the string table must say the same: every step, box
    // and report is compared with the table's texts hidden.
    testsupport::TempDir dir;
    testsupport::TreeBuilder(dir.path())
        .file(QStringLiteral("left/both"))
        .file(QStringLiteral("left/only-left"))
        .file(QStringLiteral("right/both"))
        .file(QStringLiteral("file"));
    const QString left = dir.file(QStringLiteral("left")), right = dir.file(QStringLiteral("right"));
    // Collects the texts of one full run: a tree listing, a report with an extra file, a report of
    // a tree against itself, and a report refused because one side is a file. The sink and the
    // answers are created anew on each call, so the two runs don't mix.
    const auto texts = [&] {
        RecordingSink sink;
            testsupport::DialogAnswers answers;
        answers.always(IDOK);
        QStringList list, shown;
        int count = 0;
        ListFolderTree(dir.path(), QString(), list, true, false, true, &sink);
        shown << ReportExtraFiles(left, right, count, 10, &sink) << ReportExtraFiles(left, left, count, 10, &sink)
              << ReportExtraFiles(left, dir.file(QStringLiteral("file")), count, 10, &sink);
        for (const plat::DialogRequest& box : answers.seen())
            shown << box.text;
        return shown + sink.steps;
    };
    const QStringList withTable = texts();
    // Makes sure that each kind of text really occurs in the first run. Otherwise the final
    // comparison could succeed without having covered one of them.
    for (const char* start : {"Processing \n", "One or more directory below", "There is no missing file!",
                              "\nAdditional Files in ", "Reporting\n"}) {
        EXPECT_TRUE(std::any_of(withTable.begin(), withTable.end(),
                                [&](const QString& text) { return text.startsWith(QLatin1String(start)); }))
            << "no text begins " << start;
    }

    // The overrides must stay in force until the second run is done, so they are held here to the
    // end of the test. A list builds each one in place and doesn't move it when more are added.
    std::list<ScopedStringOverride> hidden;
    for (const int id : {7001, 7022, 7023, 7024, 7025}) {
        // Checked before hiding: for an id that the table lacks, hiding would change nothing and
        // the comparison would prove nothing.
        EXPECT_TRUE(HasResString(id)) << id;
        hidden.emplace_back(id, std::nullopt);
    }
    // With the five texts hidden the lambda runs again on the unchanged tree, so any difference
    // comes from the built-in wording.
    EXPECT_EQ(texts(), withTable);
}
