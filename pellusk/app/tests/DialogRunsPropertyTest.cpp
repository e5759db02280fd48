// Many runs in one search window, on random trees, with random texts and options typed and
// ticked as a user does: every run searches (or replaces) exactly what the window shows when
// its button is pressed. After each run every file of the tree (the backups included) holds
// what a model of the run says, byte for byte; the rows and the closing status count exactly
// the matches found or the replacements made; the window still shows what was typed.
// ZANDREL_PELLUSK_SEQUENCES=<n> runs more sequences, ZANDREL_PELLUSK_SEED=<n> one of them alone.
#include "pellusk/app/PelluskDlg.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "Common/ui/DropCombo.h"
#include "platform/Registry.h"
#include "testsupport/DialogAnswers.h"
#include "testsupport/TempDir.h"
#include "testsupport/TempRegistry.h"
#include "testsupport/TreeBuilder.h"
#include "testsupport/TreeContents.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QRandomGenerator>
#include <QtCore/QRegularExpression>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtTest/QTest>
#include <gtest/gtest.h>


namespace pellusk {
namespace {

// The model expects this folder directly below the searched root, with each backup at its file's
// relative path.
const QString kBackups = QStringLiteral("_$pelluskbackup");

// What the window shows when the button is pressed.
struct Shown {
    QString text;
    bool replace = false;
    QString replacement;
    bool matchCase = false, wholeWords = false, regex = false, backup = false;
};

bool wordCharacter(char c)
{
    // The casts matter: isalnum is undefined for negative values, which a plain char above 0x7F
    // can have.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || static_cast<unsigned char>(c) > 0x7F;
}

// The non-overlapping matches of the run's text in one line (ASCII), left to right.
std::vector<std::pair<qsizetype, qsizetype>> matchesIn(const QByteArray& line, const Shown& run)
{
    std::vector<std::pair<qsizetype, qsizetype>> found;
    if (run.regex) {
        // Only patterns whose meaning is the same in both syntaxes are drawn (no "{", "|", "!",
        // "\", anchors), none of which can match the empty text.
        const QRegularExpression pattern(run.text, run.matchCase ? QRegularExpression::NoPatternOption
                                                                 : QRegularExpression::CaseInsensitiveOption);
        // Latin-1 gives one character per byte, so the captured positions serve as byte offsets in
        // the line.
        auto it = pattern.globalMatch(QString::fromLatin1(line));
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            found.emplace_back(match.capturedStart(), match.capturedLength());
        }
        return found;
    }
    const QByteArray text = run.matchCase ? line : line.toLower();
    const QByteArray key = run.matchCase ? run.text.toLatin1() : run.text.toLatin1().toLower();
    // The key must not be empty, or the search would stay at the same place forever. For whole
    // words "ab" in "xab ab", the hit at 1 fails because of the "x", the search goes on at 2, and
    // the hit at 4 counts.
    for (qsizetype from = 0;;) {
        const qsizetype hit = text.indexOf(key, from);
        if (hit < 0)
            break;
        const qsizetype after = hit + key.size();
        if (run.wholeWords && ((hit > 0 && wordCharacter(text[hit - 1])) || (after < text.size() && wordCharacter(text[after])))) {
            from = hit + 1;
            continue;
        }
        found.emplace_back(hit, key.size());
        from = after;
    }
    return found;
}

// Applies the run to one file's bytes: the count, and the bytes afterwards.
int runOnFile(const QByteArray& before, const Shown& run, QByteArray& after)
{
    after.clear();
    int count = 0;
    // Each round handles one line: end lies behind its "\n", textEnd before the line ending. For
    // "ab\r\n" they are 4 and 2, so the ending is copied unchanged and a match cannot reach into
    // it. A last line without "\n" ends with the file.
    for (qsizetype start = 0; start < before.size();) {
        qsizetype end = before.indexOf('\n', start);
        end = end < 0 ? before.size() : end + 1;
        qsizetype textEnd = end;
        if (textEnd > start && before[textEnd - 1] == '\n')
            --textEnd;
        if (textEnd > start && before[textEnd - 1] == '\r')
            --textEnd;
        const QByteArray line = before.mid(start, textEnd - start);
        // Marks how much of the line is already in after. Replacing "ab" by "Z" in "xab ab" copies
        // "x", adds "Z", copies the blank, adds "Z", and gives "xZ Z".
        qsizetype copied = 0;
        for (const auto& [position, length] : matchesIn(line, run)) {
            ++count;
            after += line.mid(copied, position - copied) + run.replacement.toLatin1();
            copied = position + length;
        }
        after += line.mid(copied) + before.mid(textEnd, end - textEnd);
        start = end;
    }
    return count;
}

// One sequence of runs on its own tree. Files, options and texts are all drawn from the one seeded
// generator, so the same seed repeats the same sequence. Adding or moving a draw changes what
// every seed produces.
class DialogRuns {
public:
    DialogRuns(quint32 seed) : m_random(seed), m_tree(m_dir.path()) {}

    void Run()
    {
        // The words overlap on purpose: "xab" and "abc" hold "ab" but fail as whole words, and
        // "AB" and "Cd" tell the case rules apart.
        static const char* const words[] = {"ab", "cd", "abc", "a b", "AB", "xab", "bcd", "Cd"};
        // Gives 2 to 7 files of 0 to 4 lines with 0 to 3 words each, so empty files and empty
        // lines occur too.
        const int files = 2 + int(m_random.bounded(6));
        for (int i = 0; i < files; ++i) {
            QByteArray content;
            for (int line = int(m_random.bounded(5)); line > 0; --line) {
                // About one word in three gets no blank behind it, so neighbours can join, as "ab"
                // and "cd" to "abcd", and form matches across words.
                for (int w = int(m_random.bounded(4)); w > 0; --w)
                    content += QByteArray(words[m_random.bounded(8)]) + (m_random.bounded(3) == 0 ? "" : " ");
                content += m_random.bounded(3) == 0 ? "\r\n" : "\n";
            }
            // Files 0, 3 and 6 go into a subfolder, so the runs depend on the search being
            // recursive.
            const QString name = (i % 3 == 0 ? QStringLiteral("s/") : QString()) + QStringLiteral("f%1.txt").arg(i);
            m_tree.file(name, content);
        }
        // All six runs share this dialog and tree. Options, replaced text and backups of one run
        // are the starting point of the next, which a fresh dialog per run would not test.
        CPelluskDlg dlg;
        dlg.OnInitDialog();
        dlg.m_pFolder->setEditText(m_dir.path());
        dlg.m_pFileSpec->setEditText(QStringLiteral("*.txt"));
        for (int run = 0; run < 6 && !testing::Test::HasFailure(); ++run) {
            SCOPED_TRACE(testing::Message() << "run " << run);
            OneRun(dlg);
        }
    }

private:
    void Tick(QCheckBox* box)
    {
        if (m_random.bounded(3) == 0)
            box->click();   // a box that is disabled stays as it is, as for a user
    }

    void OneRun(CPelluskDlg& dlg)
    {
        static const char* const plain[] = {"ab", "cd", "a b", "AB", "bc", "b"};
        static const char* const patterns[] = {"a[bc]", "b+", "[a-c]d", "c?d", "x?ab"};
        // Options first (they enable one another), then the texts.
        Tick(dlg.m_pRegex);
        Tick(dlg.m_pMatchCase);
        Tick(dlg.m_pWholeWords);
        Tick(dlg.m_pReplace);
        // Read after the ticks, since patterns may be typed just when the regex box is on. The
        // plain texts hold no special characters and are used in both modes.
        const bool regex = dlg.m_pRegex->isChecked();
        const QString typed = QString::fromLatin1(regex && m_random.bounded(2) == 0 ? patterns[m_random.bounded(5)]
                                                                                  : plain[m_random.bounded(6)]);
        QLineEdit* search = dlg.m_pSearch->lineEdit();
        // Typing replaces the selection; without it the new text would be added to that of the
        // previous run.
        search->selectAll();
        QTest::keyClicks(search, typed);
        static const char* const replacements[] = {"", "Z", "zz", "ab", "a b"};
        // Now and then the replacement is filled in although Replace is off. Such a run must still
        // leave the files alone.
        if (dlg.m_pReplace->isChecked() || m_random.bounded(2) == 0)
            dlg.m_pReplaceText->setEditText(QString::fromLatin1(replacements[m_random.bounded(5)]));
        // Asks whether the box would show if the dialog did. The test does not show the dialog
        // itself, so isVisible would not serve.
        if (dlg.m_pBackup->isVisibleTo(&dlg))
            Tick(dlg.m_pBackup);

        Shown run;
        // The run is read back from the window, not from the drawn values, because the window's
        // content is what the search has to follow. Whole words is dropped when regex is on, and
        // backup counts just for a replacement.
        run.text = dlg.m_pSearch->currentText();
        run.replace = dlg.m_pReplace->isChecked();
        run.replacement = run.replace ? dlg.m_pReplaceText->currentText() : QString();
        run.matchCase = dlg.m_pMatchCase->isChecked();
        run.wholeWords = dlg.m_pWholeWords->isChecked() && !dlg.m_pRegex->isChecked();
        run.regex = dlg.m_pRegex->isChecked();
        run.backup = run.replace && dlg.m_pBackup->isChecked();
        // A failed assertion leaves just this method; the loop in Run then stops because it checks
        // for failures.
        ASSERT_TRUE(!run.regex || QRegularExpression(run.text).isValid()) << "every text drawn is a pattern of both syntaxes";

        // The model: every .txt file of the tree, but the backups while backups are made.
        const QMap<QString, QByteArray> before = testsupport::treeContents(m_dir.path());
        QMap<QString, QByteArray> expected = before;
        QStringList rows;
        int total = 0, files = 0;
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            const QString& relative = it.key();
            const QByteArray& bytes = it.value();
            // With backup off, the copies in the backup folder are ordinary .txt files: they are
            // searched, counted and even replaced.
            if (!relative.endsWith(u".txt") || (run.backup && relative.startsWith(u'/' + kBackups + u'/')))
                continue;
            QByteArray after;
            // In a plain search the resulting bytes are ignored and just the count is used. A file
            // without a match gets no row, no change and no backup.
            const int count = runOnFile(bytes, run, after);
            if (count == 0)
                continue;
            ++files;
            total += count;
            rows << relative + u'|' + QString::number(count);
            if (!run.replace)
                continue;
            expected[relative] = after;
            const QString backup = u'/' + kBackups + relative;
            // An existing backup keeps its older content, so a second replacement in the same file
            // must not overwrite it with text that was already changed.
            if (run.backup && !before.contains(backup)) {
                // For "/_$pelluskbackup/s/f0.txt" the loop adds the entries "/_$pelluskbackup" and
                // "/_$pelluskbackup/s". It starts at index 1 to pass over the leading slash.
                expected[backup] = bytes;
                // The folders the backup needs.
                for (qsizetype slash = backup.indexOf(u'/', 1); slash > 0; slash = backup.indexOf(u'/', slash + 1))
                    expected[backup.left(slash)] = "<dir>";
            }
        }
        // Both sides are sorted before comparing, so the order in which files are found does not
        // matter.
        rows.sort();

        const bool pressable = dlg.m_pFind->isEnabled();
        ASSERT_TRUE(pressable);
        dlg.m_pFind->click();
        // The tree and the list are complete just after this wait, so it has to come before the
        // checks.
        dlg.WaitForSearch();

        // Comparing whole trees also catches a file or folder that should not exist, beyond wrong
        // bytes in the expected ones.
        EXPECT_EQ(testsupport::treeContents(m_dir.path()), expected) << "every replaced byte, and only those";
        QStringList listed;
        // Cutting the root's length off the full path leaves the leading "/", which gives the same
        // "path|count" form as the model's rows.
        for (int i = 0; i < dlg.m_pFileList->topLevelItemCount(); ++i)
            listed << dlg.m_pFileList->RowPath(i).mid(m_dir.path().size()) + u'|' + dlg.m_pFileList->Text(i, 1);
        listed.sort();
        EXPECT_EQ(listed, rows);
        const QString status = run.replace
                                   ? QStringLiteral("\"Replace all\" complete (%1 matches in %2 files)").arg(total).arg(files)
                                   : QStringLiteral("Searching complete (%1 matches in %2 files found)").arg(total).arg(files);
        EXPECT_EQ(dlg.m_pStatus->text(), status);
        EXPECT_EQ(dlg.m_pSearch->currentText(), run.text);
        EXPECT_EQ(dlg.m_pReplace->isChecked(), run.replace);
        EXPECT_EQ(dlg.m_pRegex->isChecked(), run.regex);
        EXPECT_EQ(dlg.m_pMatchCase->isChecked(), run.matchCase);
        // In a plain search run.replacement was left empty although the field may hold text, so
        // comparing would fail without reason.
        if (run.replace) {
            EXPECT_EQ(dlg.m_pReplaceText->currentText(), run.replacement);
        }
    }

    QRandomGenerator m_random;
    // Must stay before m_tree, whose initializer uses this directory's path; members are built in
    // the order of their declaration.
    testsupport::TempDir m_dir;
    testsupport::TreeBuilder m_tree;
};

class DialogRunsPropertyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Varrick"));
        QCoreApplication::setApplicationName(QStringLiteral("Pellusk"));
        // Values cached by an earlier test would otherwise hide the temporary registry. TearDown
        // drops the cache again, while the registry member still exists.
        plat::Registry::resetCache();
        // Standing answers for questions a run can raise, so that no run waits for a user. The
        // empty replacement among the drawn texts is one cause.
        answers.always(IDOK, QStringLiteral("CMessageBoxDialog"), QStringLiteral("The backup file(s) in "));
        answers.always(IDYES, QStringLiteral("CMessageBoxDialog"), QStringLiteral("The value of \"Replace with:\" is empty."));
        answers.always(IDYES, QStringLiteral("CMessageBoxDialog"), QStringLiteral("already exists."));
    }
    void TearDown() override { plat::Registry::resetCache(); }

    testsupport::TempRegistry registry;
    testsupport::DialogAnswers answers;
};

TEST_F(DialogRunsPropertyTest, EveryRunDoesExactlyWhatTheWindowShows)
{
    bool ok = false;
    const int single = qEnvironmentVariableIntValue("ZANDREL_PELLUSK_SEED", &ok);
    // ok is true just when the variable holds a number; then that one seed runs and the sequence
    // count is ignored.
    if (ok) {
        DialogRuns(quint32(single)).Run();
        return;
    }
    const int sequences = qEnvironmentVariableIsSet("ZANDREL_PELLUSK_SEQUENCES")
                              ? qEnvironmentVariableIntValue("ZANDREL_PELLUSK_SEQUENCES")
                              : 25;
    // Seeds count from 1, so a normal run repeats the same sequences each time. The number in the
    // trace of a failure can be given as the single seed. The loop ends at the first failing one.
    for (int seed = 1; seed <= sequences && !HasFailure(); ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        DialogRuns(quint32(seed)).Run();
    }
}

} // namespace
} // namespace pellusk
