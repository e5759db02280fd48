/*
 * Edits a side of an open document, saves or closes it, and compares the files on disk with the
 * exact bytes expected. Questions the save asks are answered from a script prepared before the
 * call, and a check for unused answers proves that each expected question came up. Many tests also
 * list the folder, so a leftover temporary file fails them. Two results have to be kept apart: the
 * return value of TrySaveSide is 1 even when the user declines, while its outcome tells a written
 * file from a cancelled save. A save that does not happen must leave the buffer marked as
 * modified.
 */
#include "DocTestUtil.h"

#include "platform/FileInfo.h"
#include "platform/PathEncoding.h"
#include "platform/UniqueFd.h"
#include "testsupport/PartFileLookAlikes.h"
#include "testsupport/SmallFileSystem.h"
#include "testsupport/TreeBuilder.h"
#include "testsupport/TreeContents.h"

#include <QtCore/QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using SaveTest = DocFixture;

// The bytes serve as input and as expected output, since the edit is undone before the save.
struct RoundTrip {
    const char* why;
    QByteArray bytes;
};

// The two-byte encodings give their length explicitly, because a byte array built from a plain
// literal ends at the first NUL. Ten bytes are the mark of two plus four characters of two each.
// The literal is split behind the mark so that the letter a is not read as another hex digit of
// the escape.
const RoundTrip kRoundTrips[] = {
    {"CR LF", "a\r\nb\r\nc\r\n"},
    {"LF, last line without line end", "a\nb\nc"},
    {"lone CR", "a\rb\rc\r"},
    {"mixed, last line without line end", "a\r\nb\nc\rd"},
    {"mixed, ends with CR LF", "one\ntwo\r\nthree\r\n"},
    {"empty", ""},
    {"one line end only", "\n"},
    {"UTF-8 with mark", "\xEF\xBB\xBFh\xC3\xA9\r\nx\n"},
    {"UTF-8 without mark", "h\xC3\xA9llo\nw\xC3\xB6rld"},
    {"UCS-2 LE with mark", QByteArray("\xFF\xFE" "a\0\r\0\n\0b\0", 10)},
    {"UCS-2 BE with mark, LF", QByteArray("\xFE\xFF\0a\0\n\0b\0\n", 10)},
};

TEST_F(SaveTest, EditUndoSaveGivesTheSameBytes)
{
    for (const RoundTrip& c : kRoundTrips) {
        SCOPED_TRACE(c.why);
        const QString path = write("side.txt", c.bytes);
        CTabrithDoc doc;
        open(doc, path, write("other.txt", "something else\n"));
        int endLine = 0, endChar = 0;
        // The insert adds a whole line with a line end of its own, so the undo has to restore the
        // line structure and not just some characters.
        ASSERT_TRUE(doc.GetBuffer(true).InsertText(nullptr, 0, 0, QStringLiteral("edit\n"), endLine, endChar));
        ASSERT_TRUE(doc.Undo());
        doc.RescanAndRefresh(false);
        int outcome = 0;
        // Saves even though the text equals the file again. The bytes can then come out wrong only
        // through the line ends, the encoding or its mark, which is what the cases vary.
        EXPECT_EQ(doc.TrySaveSide(path, outcome, true), 1);
        EXPECT_EQ(outcome, 1);
        EXPECT_EQ(read(path), c.bytes);
        EXPECT_EQ(entries(), (QStringList{"other.txt", "side.txt"})) << "no file left behind";
    }
}

TEST_F(SaveTest, EditedLineTakesTheSidesLineEnd)
{
    // With mixed line ends not allowed, the save writes the side's own style; with them allowed,
    // each line keeps what it has.
    struct Case {
        const char* why;
        QByteArray bytes;
        bool allowMixed;
        QByteArray expected;
    } cases[] = {
        {"LF file", "a\nb", false, "Xa\nb"},
        {"CR LF file, an LF typed in", "a\r\nb\r\n", false, "X\r\na\r\nb\r\n"},
        {"mixed kept line by line", "a\r\nb\n", true, "X\na\r\nb\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Set before the document opens and in each case anew, because the option object is shared
        // by the cases.
        theOptions.StoreBool(OPT::ALLOW_MIXED_EOL, c.allowMixed);
        const QString path = write("side.txt", c.bytes);
        CTabrithDoc doc;
        open(doc, path, write("other.txt", "zzz\n"));
        int endLine = 0, endChar = 0;
        // The typed text follows from the expected bytes: where these begin with X on a line of
        // its own, X and a bare LF are typed, otherwise X alone. The LF is typed even for the CR
        // LF file, so the CR in the result must come from the document.
        const QString typed = c.expected.startsWith("X\n") || c.expected.startsWith("X\r\n") ? "X\n" : "X";
        ASSERT_TRUE(doc.GetBuffer(true).InsertText(nullptr, 0, 0, typed, endLine, endChar));
        int outcome = 0;
        doc.TrySaveSide(path, outcome, true);
        EXPECT_EQ(read(path), c.expected);
    }
}

TEST_F(SaveTest, TextTypedIntoAnEmptyFileGetsNoLineEndWhateverFacesIt)
{
    // An empty file ends without a line end; a word typed into it at the top leaves it so,
    // on either side and whatever the other side holds.
    for (const char* other : {"", "a", "a\n", "a\r\nb\r\n"}) {
        for (const bool left : {true, false}) {
            SCOPED_TRACE(std::string(left ? "left" : "right") + " empty, facing " + other);
            const QString path = write("empty.txt", "");
            const QString facing = write("other.txt", other);
            CTabrithDoc doc;
            // Puts the empty file on the side under test and the varying one opposite; the save
            // below names the same side through the same flag.
            open(doc, left ? path : facing, left ? facing : path);
            int endLine = 0, endChar = 0;
            ASSERT_TRUE(doc.GetBuffer(left).InsertText(nullptr, 0, 0, QStringLiteral("X"), endLine, endChar));
            int outcome = 0;
            EXPECT_EQ(doc.TrySaveSide(path, outcome, left), 1);
            EXPECT_EQ(read(path), QByteArray("X"));
            // The facing file must not be written along with the saved side, nor have its line
            // ends changed.
            EXPECT_EQ(read(facing), QByteArray(other));
        }
    }
}

TEST_F(SaveTest, NewEncodingGetsItsMark)
{
    const QString path = write("side.txt", "ab\n");
    CTabrithDoc doc;
    open(doc, path, write("other.txt", "zz\n"));
    const QString target = dir.file("saved.txt");
    // Takes the place of the file dialog: it fills in the chosen name, and returning true accepts
    // it. The encoding pointer may be null, so it is checked before use.
    doc.SetSaveNamePrompt([&](const QString& title, QString& chosen, int* encoding) {
        EXPECT_EQ(title, QStringLiteral("Save Left File As"));
        chosen = target;
        if (encoding)
            *encoding = kEncodingUcs2LE;
        return true;
    });
    int outcome = 0;
    doc.SaveAs(path, outcome, true, true);
    EXPECT_EQ(outcome, 1);
    // Eight bytes: the mark of two, then a, b and the line end with two bytes each. The source had
    // neither mark nor wide characters, so both come from the chosen encoding.
    EXPECT_EQ(read(target), QByteArray("\xFF\xFE" "a\0b\0\n\0", 8));
    // After saving under a new name the document belongs to the new file.
    EXPECT_EQ(doc.GetPaths().GetLeft(), target);
    EXPECT_EQ(read(path), QByteArray("ab\n")) << "the old file stays";
}

// The running number makes each line different, so a truncated or shifted file cannot pass for the
// original.
QByteArray manyLines(int count, const char* text)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes += QByteArray(text) + QByteArray::number(i) + '\n';
    return bytes;
}

/// The reason the save-failure question gives for a system error.
QString reason(int error)
{
    // Built with strerror at run time, so the comparison does not depend on the wording or
    // language of the system's messages.
    return QStringLiteral("REASON: ") + QString::fromLocal8Bit(std::strerror(error));
}

TEST_F(SaveTest, FailedWriteLeavesTheTargetIntactAndReportsIt)
{
    const QByteArray original = manyLines(400, "original line ");
    const QString path = write("side.txt", original);
    const QString other = write("other.txt", "x\n");
    CTabrithDoc doc;
    open(doc, path, other);
    int endLine = 0, endChar = 0;
    // Twice as long: the save needs more room than the original takes.
    ASSERT_TRUE(doc.GetBuffer(true).InsertText(nullptr, 0, 0, QString::fromLatin1(original), endLine, endChar));
    // Cancelling ends the attempt; the test wants to see the failure reported, not another name
    // tried.
    answers.answer(IDCANCEL, kBoxKind, QStringLiteral("Saving file failed"));
    {
        // The original has 7090 bytes and the edited text twice that, 14180. A limit of 7190 thus
        // stops the save midway. It applies to the whole process, so the block ends before the
        // checks read files and print.
        FileSizeLimit limit(original.size() + 100);
        EXPECT_FALSE(doc.OnFileSaveLeft());
    }
    EXPECT_EQ(answers.unusedAnswers(), 0);
    ASSERT_FALSE(answers.seen().isEmpty());
    // The message must carry the cause from the failed write itself, not a general text or an
    // error left by later cleanup.
    EXPECT_TRUE(answers.seen().last().text.contains(reason(EFBIG))) << qPrintable(answers.seen().last().text);
    EXPECT_EQ(read(path), original);
    EXPECT_EQ(entries(), (QStringList{"other.txt", "side.txt"})) << "no half-written file stays";
    // The edits exist nowhere but in the buffer now, so it must still count as modified or closing
    // would drop them without a question.
    EXPECT_TRUE(doc.GetBuffer(true).IsModified());
}

TEST_F(SaveTest, SaveOntoAFullTmpfsLeavesTheOriginal)
{
    const QString mountPoint = dir.file("small");
    QDir(dir.path()).mkdir("small");
    // The figures matter: the original takes 31890 bytes and the edited text 63780. Either fits
    // into 65536 alone, but both together do not. The save fails because the new file is written
    // beside the old one, which must survive until the new one is complete.
    testsupport::SmallFileSystem small(mountPoint, 64 << 10);
    // Mounting may not be permitted where the tests run; that is a reason to skip, not a failure.
    if (!small.Mounted())
        GTEST_SKIP() << "no tmpfs can be mounted here";

    const QByteArray original = manyLines(1500, "line of the file ");   // about 30 KB
    const QString path = mountPoint + QStringLiteral("/side.txt");
    {
        // The block closes the file, so its buffered content is on disk before the document loads
        // it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(original), original.size());
    }
    CTabrithDoc doc;
    open(doc, path, write("other.txt", "x\n"));
    int endLine = 0, endChar = 0;
    ASSERT_TRUE(doc.GetBuffer(true).InsertText(nullptr, 0, 0, QString::fromLatin1(original), endLine, endChar));
    answers.answer(IDCANCEL, kBoxKind, QStringLiteral("REASON"));
    EXPECT_FALSE(doc.OnFileSaveLeft());
    EXPECT_EQ(answers.unusedAnswers(), 0);
    ASSERT_FALSE(answers.seen().isEmpty());
    EXPECT_TRUE(answers.seen().last().text.contains(reason(ENOSPC))) << qPrintable(answers.seen().last().text);
    EXPECT_EQ(read(path), original);
    // The unfinished file must be removed as well; on so small a file system it would go on taking
    // the space a second attempt needs.
    EXPECT_EQ(QDir(mountPoint).entryList(QDir::Files | QDir::Hidden), QStringList{"side.txt"});
}

TEST_F(SaveTest, TheNewFileIsOpenedOnceWhenItIsCreatedAndNeverAgainByName)
{
    // Between its creation and the rename, the name of the new file could be made to lead
    // elsewhere by anyone who may write into the folder: every step goes through the one
    // descriptor the exclusive creation gave.
    const QString path = write("side.txt", "a\n");
    CTabrithDoc doc;
    open(doc, path, write("other.txt", "b\n"));
    int endLine = 0, endChar = 0;
    doc.GetBuffer(true).InsertText(nullptr, 0, 0, QStringLiteral("x"), endLine, endChar);

    // The watch starts after loading and editing, so the opens done by the load are not counted.
    // It does not block: once the queue is empty, read returns an error and the loop below ends
    // instead of waiting.
    const plat::UniqueFd watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    // The closes are watched too: two opens in a row would come as one event.
    ASSERT_GE(::inotify_add_watch(watch.get(), plat::encodePath(dir.path()).constData(), IN_CREATE | IN_OPEN | IN_CLOSE),
              0);
    EXPECT_TRUE(doc.OnFileSaveLeft());
    EXPECT_EQ(read(path), "xa\n");

    QMap<QString, int> created, opened;
    // Aligned for the event header, because the raw bytes are read through a pointer to that
    // structure.
    alignas(inotify_event) char events[16384];
    for (ssize_t got; (got = ::read(watch.get(), events, sizeof events)) > 0;) {
        for (char* at = events; at < events + got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            // The length is 0 for events on the folder itself, which have no name. Otherwise the
            // name is padded with NULs, so it is read as a C string and not by its length.
            const QString name = event->len ? plat::decodePath(event->name) : QString();
            if (event->mask & IN_CREATE)
                ++created[name];
            if (event->mask & IN_OPEN)
                ++opened[name];
            // Events differ in size: a fixed header plus the padded name. Stepping by the header
            // size alone would land in the middle of a name.
            at += sizeof(inotify_event) + event->len;
        }
    }
    // A rename is not reported as a creation, so side.txt itself does not count, and the single
    // entry is the file the save wrote first.
    ASSERT_EQ(created.size(), 1) << "one new file";
    const QString made = created.firstKey();
    EXPECT_FALSE(plat::pathExists(dir.file(made))) << "renamed into place";
    // The exclusive creation counts as one open. A second one would mean that the file was reached
    // again through its name.
    EXPECT_EQ(opened.value(made), 1);
}

TEST_F(SaveTest, ReadOnlyTargetAsksBeforeItIsMadeWritable)
{
    for (const int answer : {IDNO, IDYES}) {
        // Both rounds use the same file; each ends by giving the write permission back, so that
        // the next can fill it again.
        const QString path = write("ro.txt", "a\n");
        ::chmod(plat::encodePath(path).constData(), 0444);
        CTabrithDoc doc;
        open(doc, path, write("other.txt", "b\n"));
        int endLine = 0, endChar = 0;
        doc.GetBuffer(true).InsertText(nullptr, 0, 0, QStringLiteral("new "), endLine, endChar);
        answers.answer(answer, kBoxKind, QStringLiteral("read-only attribute"));
        // A no to the first question makes the save fail, which brings up a second box. It needs
        // its own answer, and cancelling it ends the attempt.
        if (answer == IDNO)
            answers.answer(IDCANCEL, kBoxKind, QStringLiteral("Please ensure it is not read-only"));
        const bool saved = doc.OnFileSaveLeft();
        EXPECT_EQ(answers.unusedAnswers(), 0);
        EXPECT_EQ(saved, answer == IDYES);
        EXPECT_EQ(read(path), answer == IDYES ? QByteArray("new a\n") : QByteArray("a\n"));
        // Declining must leave the permissions alone too, not just the content; after a yes the
        // owner may write to the saved file.
        EXPECT_EQ(QFileInfo(path).permissions().testFlag(QFileDevice::WriteOwner), answer == IDYES);
        ::chmod(plat::encodePath(path).constData(), 0644);
    }
}

TEST_F(SaveTest, FileChangedOnDiskIsOverwrittenOnlyAfterYes)
{
    const QString path = write("side.txt", "a\n");
    CTabrithDoc doc;
    open(doc, path, write("other.txt", "b\n"));
    // Changes the file after the load, so what the document remembers of it no longer matches when
    // the save looks.
    write("side.txt", "changed by another program\n");
    int endLine = 0, endChar = 0;
    doc.GetBuffer(true).InsertText(nullptr, 0, 0, QStringLiteral("x"), endLine, endChar);
    answers.answer(IDNO, kBoxKind, QStringLiteral("since Tabrith loaded it"));
    int outcome = 0;
    // The result is 1 although nothing was written: declining is an answered question, not a
    // failure. Callers must look at the outcome to learn whether the file was saved.
    EXPECT_EQ(doc.TrySaveSide(path, outcome, true), 1);
    EXPECT_EQ(outcome, SAVE_CANCELLED);
    EXPECT_EQ(read(path), QByteArray("changed by another program\n"));
    EXPECT_TRUE(doc.GetBuffer(true).IsModified());
}

TEST_F(SaveTest, EveryKindOfSaveLeavesTheUsersFilesNamedLikeTemporaryFiles)
{
    for (const bool saveAs : {false, true}) {
        SCOPED_TRACE(saveAs ? "Save As" : "Save");
        // A folder of its own for each round, so that the files planted for one kind of save
        // cannot influence the other.
        testsupport::TempDir folder;
        const QString path = folder.file("side.txt");
        testsupport::writeFile(path, "a\n");
        // Set up before the document opens and checked after the save, so the whole load and save
        // runs with these files lying around.
        const testsupport::PartFileLookAlikes lookAlikes(folder.path());
        CTabrithDoc doc;
        open(doc, path, write("other.txt", "b\n"));
        int endLine = 0, endChar = 0;
        doc.GetBuffer(true).InsertText(nullptr, 0, 0, QStringLiteral("x"), endLine, endChar);
        const QString target = saveAs ? folder.file("saved.txt") : path;
        // Installed in both rounds, though the plain save already has its name; in the Save As
        // round it supplies the new one.
        doc.SetSaveNamePrompt([&](const QString&, QString& chosen, int*) {
            chosen = target;
            return true;
        });
        int outcome = 0;
        saveAs ? doc.SaveAs(path, outcome, true, false) : doc.TrySaveSide(path, outcome, true);
        EXPECT_EQ(outcome, 1);
        EXPECT_EQ(read(target), QByteArray("xa\n"));
        // The cleanup of a save may remove what killed writers left behind, but must keep files of
        // the user that merely have a similar name.
        lookAlikes.ExpectOnlyTheKilledWritersGone();
    }
}

TEST_F(SaveTest, TheQuestionAboutAChangedFileNamesTheFileASaveWouldWrite)
{
    // A save replaces the file a link leads to: once the name leads elsewhere, the question
    // says where, and only a yes writes there.
    struct Case {
        const char* why;
        bool loadThroughLink;    // the side was loaded through a link to real.txt
        const char* plant;       // what the name leads to at the save: "outside", "nowhere", "rewritten"
        int answer;
        const char* question;    // a piece of the question
        const char* written;     // the file a yes writes, relative to the folder
    } cases[] = {
        {"a link to an outside file planted, no", false, "outside", IDNO, "has become a link to\n", nullptr},
        {"a link to an outside file planted, yes", false, "outside", IDYES, "has become a link to\n", "outside/secret"},
        {"a link that leads nowhere planted, yes", false, "nowhere", IDYES, "has become a link to\n", "work/side.txt"},
        {"loaded through a link, its file rewritten", true, "rewritten", IDYES, "since Tabrith loaded it", "real.txt"},
        {"loaded through a link, the link turned outside", true, "outside", IDNO, "has become a link to\n", nullptr},
    };
    // Each case goes the same way: build the tree, load, change what the name leads to, record the
    // tree, save with one answer, then compare the whole tree with the record.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        testsupport::TempDir sub;
        testsupport::TreeBuilder tree(sub.path());
        tree.file("work/side.txt", "a\n").file("outside/secret", "secret\n").file("real.txt", "a\n");
        const QString path = tree.path("work/side.txt");
        const QString outside = tree.path("outside/secret");
        // The side is a link from the start here, so a link at this name is not by itself news to
        // the save; the question depends on whether it still leads to real.txt.
        if (c.loadThroughLink) {
            ::unlink(plat::encodePath(path).constData());
            tree.symlink("work/side.txt", tree.path("real.txt"));
        }
        CTabrithDoc doc;
        open(doc, path, write("other.txt", "b\n"));
        int endLine = 0, endChar = 0;
        doc.GetBuffer(true).InsertText(nullptr, 0, 0, QStringLiteral("x"), endLine, endChar);

        const QString plant = QString::fromLatin1(c.plant);
        if (plant == u"rewritten") {
            tree.file("real.txt", "rewritten\n");
        } else {
            // Moves the old entry aside instead of deleting it, so it stays in the recorded tree
            // and an unexpected write to it would show. In the case loaded through a link, the
            // link itself is moved, not real.txt.
            ASSERT_EQ(::rename(plat::encodePath(path).constData(), plat::encodePath(path + ".moved").constData()), 0);
            tree.symlink("work/side.txt", plant == u"outside" ? outside : outside + ".none");
        }
        // Recorded after the change and before the save, so a difference found later can come from
        // the save alone.
        const auto before = testsupport::treeContents(sub.path());
        // The list of seen questions goes on growing over the cases, so the count is compared with
        // its value before this save.
        const qsizetype asksBefore = answers.seen().size();
        answers.answer(c.answer, kBoxKind, QString::fromLatin1(c.question));
        int outcome = 0;
        EXPECT_EQ(doc.TrySaveSide(path, outcome, true), 1);
        EXPECT_EQ(answers.unusedAnswers(), 0);
        ASSERT_EQ(answers.seen().size(), asksBefore + 1);
        const QString asked = answers.seen().last().text;
        if (plant != u"rewritten") {
            const QString leadsTo = plant == u"outside" ? outside : outside + ".none";
            EXPECT_TRUE(asked.contains(path + " has become a link to\n" + leadsTo + ".\n")) << qPrintable(asked);
            EXPECT_TRUE(asked.endsWith("Do you want to save anyway?")) << qPrintable(asked);
        }

        // The name reads what it leads to: after a yes, the file written.
        auto expected = before;
        // For the yes to outside, both outside/secret and the link work/side.txt must read as the
        // new text. For the link that led nowhere, both inserts hit the same entry, because the
        // save puts a plain file there. After a no the recorded tree must be unchanged.
        if (c.written) {
            expected.insert(u'/' + QString::fromLatin1(c.written), "xa\n");
            expected.insert(QStringLiteral("/work/side.txt"), "xa\n");
        }
        EXPECT_EQ(testsupport::treeContents(sub.path()), expected);
        EXPECT_EQ(outcome, c.written ? 1 : SAVE_CANCELLED);
        EXPECT_EQ(doc.GetBuffer(true).IsModified(), c.written == nullptr);
        EXPECT_EQ(plat::isSymlink(path), plant != u"nowhere" || !c.written) << "only a dangling link is replaced";
    }
}

TEST_F(SaveTest, AYesReplacesOnlyTheFileItsQuestionNamed)
{
    // While the question waits, the link is turned to another outside file: the yes was given
    // for the first, so nothing is written and the question comes again, naming the second.
    testsupport::TempDir sub;
    testsupport::TreeBuilder tree(sub.path());
    tree.file("work/side.txt", "a\n").file("outside/one", "one\n").file("outside/two", "two\n");
    const QString path = tree.path("work/side.txt");
    CTabrithDoc doc;
    open(doc, path, write("other.txt", "b\n"));
    int endLine = 0, endChar = 0;
    doc.GetBuffer(true).InsertText(nullptr, 0, 0, QStringLiteral("x"), endLine, endChar);
    ASSERT_EQ(::unlink(plat::encodePath(path).constData()), 0);
    tree.symlink("work/side.txt", tree.path("outside/one"));

    struct Step {
        const char* names;   // the file the question must name
        int answer;
        bool turnLink;       // the link is turned to outside/two before the answer
    };
    // The order of the rounds matters: the no comes first and leaves the buffer modified and both
    // outside files as they were, so the same document can be saved again in the second round.
    for (const bool finalYes : {false, true}) {
        SCOPED_TRACE(finalYes ? "the second question answered yes" : "the second question answered no");
        ::unlink(plat::encodePath(path).constData());
        tree.symlink("work/side.txt", tree.path("outside/one"));
        // The first yes is given for outside/one, but by then the link leads to outside/two. The
        // second question must name that file, and its answer alone decides.
        const Step steps[] = {{"outside/one", IDYES, true}, {"outside/two", finalYes ? IDYES : IDNO, false}};
        QStringList asked;
        int step = 0;
        // Takes over from the scripted answers, which cannot act while a question is open. The
        // former hook is put back right after the save, since this one refers to local variables.
        const plat::DialogAnswerHook previous = plat::setDialogAnswerHook([&](const plat::DialogRequest& request) -> std::optional<int> {
            asked << request.text;
            // A third question is answered no, so a save that kept asking would still end and then
            // fail the count of two.
            if (step >= 2)
                return IDNO;
            const Step& now = steps[step++];
            EXPECT_TRUE(request.text.contains("has become a link to\n" + tree.path(now.names))) << qPrintable(request.text);
            // Runs before the answer is returned, so the save receives a yes for a target that has
            // changed since it asked.
            if (now.turnLink) {
                ::unlink(plat::encodePath(path).constData());
                ::symlink(plat::encodePath(tree.path("outside/two")).constData(), plat::encodePath(path).constData());
            }
            return now.answer;
        });
        int outcome = 0;
        doc.TrySaveSide(path, outcome, true);
        plat::setDialogAnswerHook(previous);
        EXPECT_EQ(asked.size(), 2) << qPrintable(asked.join("\n--\n"));
        EXPECT_EQ(tree.read("outside/one"), "one\n") << "its yes was taken back by the change";
        // After the second yes the text goes to the file the link now leads to, and the link
        // itself remains.
        EXPECT_EQ(tree.read("outside/two"), finalYes ? "xa\n" : "two\n");
        EXPECT_EQ(outcome, finalYes ? 1 : SAVE_CANCELLED);
        EXPECT_TRUE(plat::isSymlink(path));
    }
}

// Both texts are two bytes long and all times lie in the same second. The first case differs by
// 100 nanoseconds, from 100 to 200. In the second even those agree, so the change must be noticed
// by something else that belongs to the file, such as its inode number.
TEST_F(SaveTest, ARewriteWithinTheSameSecondAndOfTheSameSizeCountsAsAChange)
{
    // Whole seconds and the size alone do not tell these files apart from the one loaded.
    const timespec loaded[2] = {{1600000000, 100}, {1600000000, 100}};
    struct Case {
        const char* why;
        bool replaced;          // another file renamed over it, else rewritten in place
        long nanoseconds;       // of the new modification time, within the same second
    } cases[] = {
        {"rewritten in place, later in the same second", false, 200},
        {"replaced by a file with the very same times", true, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const QString path = write("side.txt", "a\n");
        // Stamped before the load, because the document must remember exactly these times for the
        // comparison to be a close one.
        ASSERT_EQ(::utimensat(AT_FDCWD, plat::encodePath(path).constData(), loaded, 0), 0);
        CTabrithDoc doc;
        open(doc, path, write("other.txt", "b\n"));
        int endLine = 0, endChar = 0;
        doc.GetBuffer(true).InsertText(nullptr, 0, 0, QStringLiteral("x"), endLine, endChar);

        const QString changed = c.replaced ? write("new.txt", "c\n") : write("side.txt", "c\n");
        const timespec times[2] = {{1600000000, c.nanoseconds}, {1600000000, c.nanoseconds}};
        // The times are set before the rename, which carries them along to the final name. Here
        // the file that takes the place of the old one looks just like it by size and modification
        // time.
        ASSERT_EQ(::utimensat(AT_FDCWD, plat::encodePath(changed).constData(), times, 0), 0);
        if (c.replaced) {
            ASSERT_EQ(::rename(plat::encodePath(changed).constData(), plat::encodePath(path).constData()), 0);
        }

        answers.answer(IDNO, kBoxKind, QStringLiteral("since Tabrith loaded it"));
        int outcome = 0;
        EXPECT_EQ(doc.TrySaveSide(path, outcome, true), 1);
        EXPECT_EQ(answers.unusedAnswers(), 0);
        EXPECT_EQ(outcome, SAVE_CANCELLED);
        EXPECT_EQ(read(path), QByteArray("c\n"));
        EXPECT_TRUE(doc.GetBuffer(true).IsModified());
    }
}

TEST_F(SaveTest, BackupKeepsThePreviousContent)
{
    // Must be on before the save; the backup is expected next to the file, with .bak added to its
    // full name.
    theOptions.StoreBool(OPT::CREATE_BACKUP, true);
    const QString path = write("side.txt", "old\n");
    CTabrithDoc doc;
    open(doc, path, write("other.txt", "b\n"));
    int endLine = 0, endChar = 0;
    doc.GetBuffer(true).InsertText(nullptr, 0, 0, QStringLiteral("new "), endLine, endChar);
    EXPECT_TRUE(doc.OnFileSaveLeft());
    EXPECT_EQ(read(path + ".bak"), QByteArray("old\n"));
    EXPECT_EQ(read(path), QByteArray("new old\n"));
}

TEST_F(SaveTest, AFileNamedWithABadUtf8ByteIsSavedUnderItsOwnName)
{
    // The byte FE cannot occur in valid UTF-8, so an ordinary conversion to a string and back
    // would lose it. The test relies on decodePath and encodePath giving the same byte back.
    const QString name = plat::decodePath("q\xFE.txt");
    struct Case {
        const char* why;
        bool backup;
        bool throughLink;   // the side is a link of that name to a file of another name
    } cases[] = {
        {"plain", false, false},
        {"with a backup", true, false},
        {"through a link", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        testsupport::TempDir sub;
        theOptions.StoreBool(OPT::CREATE_BACKUP, c.backup);
        const QString path = sub.file(name);
        // Through a link, the target has a different bad byte in its name, so a save that mixes up
        // the two names is noticed.
        const QString file = c.throughLink ? sub.file(plat::decodePath("t\xFF.txt")) : path;
        testsupport::writeFile(file, "old\n");
        if (c.throughLink) {
            ASSERT_EQ(::symlink(plat::encodePath(file).constData(), plat::encodePath(path).constData()), 0);
        }
        const QString other = write("other.txt", "b\n");
        CTabrithDoc doc;
        open(doc, path, other);
        int endLine = 0, endChar = 0;
        doc.GetBuffer(true).InsertText(nullptr, 0, 0, QStringLiteral("new "), endLine, endChar);
        EXPECT_TRUE(doc.OnFileSaveLeft());

        // Describes the whole folder: a file under a mangled name, a stray temporary file or an
        // unasked backup would be an extra entry and fail the comparison. A link is listed with
        // the content of its target, so both names read as the new text.
        QMap<QString, QByteArray> expected{{u'/' + name, "new old\n"}};
        if (c.backup)
            expected.insert(u'/' + name + QStringLiteral(".bak"), "old\n");
        if (c.throughLink)
            expected.insert(QStringLiteral("/") + plat::decodePath("t\xFF.txt"), "new old\n");
        EXPECT_EQ(testsupport::treeContents(sub.path()), expected);
        EXPECT_EQ(plat::isSymlink(path), c.throughLink) << "a link stays a link";
    }
}

TEST_F(SaveTest, SaveCommandsAreEnabledByModifiedAndReadOnlyState)
{
    // The first four flags set up the document, the last three are the expected states of the save
    // commands. The general command is enabled when at least one side is both modified and
    // writable, so in the third row the right side alone is enough.
    struct Case {
        const char* why;
        bool editLeft, editRight, leftReadOnly, rightReadOnly;
        bool save, saveLeft, saveRight;
    } cases[] = {
        {"nothing modified", false, false, false, false, false, false, false},
        {"left modified", true, false, false, false, true, true, false},
        {"right modified, left read-only", false, true, true, false, true, false, true},
        {"both read-only", true, true, true, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        CTabrithDoc doc;
        ASSERT_EQ(doc.OpenDocuments(write("l.txt", "a\n"), write("r.txt", "b\n"), c.leftReadOnly, c.rightReadOnly, 0,
                                    0),
                  0);
        int endLine = 0, endChar = 0;
        // Edits made before the sides turn read-only, so that a modified read-only side exists.
        for (const bool left : {true, false}) {
            if (left ? c.editLeft : c.editRight) {
                CDiffTextBuffer& buffer = doc.GetBuffer(left);
                const bool readOnly = buffer.GetReadOnly();
                // Lifted for the edit and put back to what it was, so the commands see a side that
                // is modified and read-only at once.
                buffer.SetReadOnly(false);
                buffer.InsertText(nullptr, 0, 0, QStringLiteral("x"), endLine, endChar);
                buffer.SetReadOnly(readOnly);
            }
        }
        EXPECT_EQ(doc.IsSaveCommandEnabled(ID_FILE_SAVE), c.save);
        EXPECT_EQ(doc.IsSaveCommandEnabled(ID_FILE_SAVE_LEFT), c.saveLeft);
        EXPECT_EQ(doc.IsSaveCommandEnabled(ID_FILE_SAVE_RIGHT), c.saveRight);
        // Saving under another name does not touch the opened file, so it stays available without
        // edits and for a read-only side.
        EXPECT_TRUE(doc.IsSaveCommandEnabled(ID_FILE_SAVE_LEFT_AS));
        EXPECT_TRUE(doc.IsSaveCommandEnabled(ID_FILE_SAVE_RIGHT_ENCODING));
    }
}

using ExitTest = DocFixture;

TEST_F(ExitTest, CancelOrAFailedSaveKeepsTheProgramOpenWithTheEdits)
{
    // The expected value says whether the program may exit. A yes alone is not enough: if the save
    // fails and is given up, the answer must be false, or the edits would be lost.
    struct Case {
        const char* why;
        int promptAnswer;
        bool removeFolder;  // the save then fails
        bool expected;
    } cases[] = {
        {"cancel", IDCANCEL, false, false},
        {"yes, save fails, cancelled", IDYES, true, false},
        {"yes, saved", IDYES, false, true},
        {"no: edits dropped on purpose", IDNO, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // A separate folder, so that removing it makes the save of this side impossible without
        // taking the other file along.
        testsupport::TempDir sub;
        const QString path = sub.file("side.txt");
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("a\n");
        }
        CTabrithDoc doc;
        open(doc, path, write("other.txt", "b\n"));
        int endLine = 0, endChar = 0;
        doc.GetBuffer(true).InsertText(nullptr, 0, 0, QStringLiteral("x"), endLine, endChar);
        if (c.removeFolder) {
            QDir(sub.path()).removeRecursively();
            // A file that has disappeared counts as changed, so the save first asks about that.
            // After the yes the write fails for want of the folder, the failure box is confirmed,
            // and the prompt for another name is declined, which ends the save.
            answers.answer(IDYES, kBoxKind, QStringLiteral("since Tabrith loaded it"));
            answers.answer(IDOK, kBoxKind, QStringLiteral("Saving file failed"));
            doc.SetSaveNamePrompt([](const QString&, QString&, int*) { return false; });
        }
        answers.answer(c.promptAnswer, kBoxKind, QStringLiteral("Do you want to save?"));
        EXPECT_EQ(doc.SaveAllBeforeExit(), c.expected);
        EXPECT_EQ(answers.unusedAnswers(), 0);
        // Staying open is of use only if the edits are still there and will be asked about next
        // time. Where the exit is allowed, the state of the buffer is left unchecked.
        if (!c.expected) {
            EXPECT_TRUE(doc.GetBuffer(true).IsModified());
        }
    }
}

TEST_F(ExitTest, ClosingTheWindowAsksFirst)
{
    CTabrithDoc doc;
    open(doc, write("side.txt", "a\n"), write("other.txt", "b\n"));
    EXPECT_TRUE(doc.CanCloseFrame()) << "nothing to ask without edits";
    // Opens the pair anew, so the second half starts from a freshly loaded document whatever the
    // granted close did to the first.
    open(doc, write("side.txt", "a\n"), write("other.txt", "b\n"));
    int endLine = 0, endChar = 0;
    doc.GetBuffer(false).InsertText(nullptr, 0, 0, QStringLiteral("x"), endLine, endChar);
    // The edit is on the right side, so the question has to name that side's file and not the
    // first of the pair.
    answers.answer(IDCANCEL, kBoxKind, QStringLiteral("other.txt"));
    EXPECT_FALSE(doc.CanCloseFrame());
    EXPECT_EQ(answers.unusedAnswers(), 0);
    EXPECT_TRUE(doc.GetBuffer(false).IsModified());
}

TEST_F(ExitTest, OpeningNewFilesKeepsAModifiedSideOnCancel)
{
    const QString path = write("side.txt", "a\n");
    CTabrithDoc doc;
    open(doc, path, write("other.txt", "b\n"));
    int endLine = 0, endChar = 0;
    doc.GetBuffer(true).InsertText(nullptr, 0, 0, QStringLiteral("x"), endLine, endChar);
    // The question must contain the full path. Cancelling keeps the side, its path and the edit,
    // so the same question can come up again below.
    answers.answer(IDCANCEL, kBoxKind, path);
    EXPECT_FALSE(doc.SaveAndClearSides(1));
    EXPECT_EQ(doc.GetPaths().GetLeft(), path);
    answers.answer(IDNO, kBoxKind, path);
    // Side 1 is the left one. A no gives the edit up, so the side may be cleared, which the empty
    // path confirms.
    EXPECT_TRUE(doc.SaveAndClearSides(1));
    EXPECT_TRUE(doc.GetPaths().GetLeft().isEmpty());
}

} // namespace
