// Replace in the selected results on random trees with injected faults: files that cannot be
// read, folders that cannot be written, links and binary files. Whatever happens, a file either
// holds its old content or exactly the replaced one, nothing outside the selection changes, and
// the totals count what was really changed. ZANDREL_PELLUSK_SEQUENCES=<n> runs more trees,
// ZANDREL_PELLUSK_SEED=<n> one of them alone.
#include "pellusk/app/FilesReplace.h"

#include "pellusk/core/match/ContentMatch.h"
#include "platform/PathEncoding.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"
#include "testsupport/WithoutRootFileAccess.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRandomGenerator>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace pellusk {
namespace {

struct Planned {
    QString path;
    QByteArray before;
    bool selected = false;
    bool changeable = true;   // a readable regular text file in a writable folder
};

void RunSequence(quint32 seed)
{
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    QRandomGenerator random(seed);
    testsupport::TempDir dir;
    testsupport::TreeBuilder tree(dir.path());
    static const char* const words[] = {"ab", "cd", "ab ab", "xab", "AB", "\t"};
    std::vector<Planned> files;
    const int count = 3 + int(random.bounded(8));
    for (int i = 0; i < count; ++i) {
        const bool locked = random.bounded(5) == 0;   // its folder cannot be written
        const QString folder = locked ? QStringLiteral("locked%1").arg(i) : QStringLiteral("open");
        QByteArray content;
        for (int line = int(random.bounded(6)); line > 0; --line) {
            for (int w = 1 + int(random.bounded(4)); w > 0; --w)
                content += words[random.bounded(6)];
            content += random.bounded(3) == 0 ? "\r\n" : "\n";
        }
        const bool binary = random.bounded(8) == 0;
        if (binary)
            content += QByteArray("\0\0\1ab\0", 6);
        Planned file{dir.file(folder + QStringLiteral("/f%1.txt").arg(i)), content};
        tree.file(folder + QStringLiteral("/f%1.txt").arg(i), content);
        file.selected = random.bounded(3) != 0;
        file.changeable = !binary && !locked;
        if (random.bounded(7) == 0) {   // unreadable
            ::chmod(plat::encodePath(file.path).constData(), 0200);
            file.changeable = false;
        }
        if (locked)
            ::chmod(plat::encodePath(dir.file(folder)).constData(), 0555);
        files.push_back(file);
    }
    // A link to a file is never replaced, and the file it leads to stays as it is.
    tree.file("outside/target.txt", "ab\n");
    tree.symlink("open/link.txt", dir.file("outside/target.txt"));

    QStringList selection;
    for (const Planned& file : files) {
        if (file.selected)
            selection << file.path;
    }
    selection << dir.file("open/link.txt") << dir.file("open/missing.txt");

    int changedFiles = 0, replacements = 0;
    {
        testsupport::WithoutRootFileAccess asUser;
        replacements = ReplaceInSelectedFiles(selection, QStringLiteral("ab"), QStringLiteral("zzz"), kSearchMatchCase,
                                              changedFiles);
    }
    int expectFiles = 0, expectReplacements = 0;
    for (const Planned& file : files) {
        ::chmod(plat::encodePath(file.path).constData(), 0644);
        ::chmod(plat::encodePath(file.path.left(file.path.lastIndexOf(u'/'))).constData(), 0755);
        const QByteArray after = testsupport::readFile(file.path);
        const int hits = int(file.before.count("ab"));
        if (file.selected && file.changeable && hits > 0) {
            QByteArray expected = file.before;
            expected.replace("ab", "zzz");
            EXPECT_EQ(after, expected) << file.path.toStdString();
            ++expectFiles;
            expectReplacements += hits;
        } else {
            EXPECT_EQ(after, file.before) << file.path.toStdString();
        }
    }
    EXPECT_EQ(testsupport::readFile(dir.file("outside/target.txt")), "ab\n");
    EXPECT_EQ(changedFiles, expectFiles);
    EXPECT_EQ(replacements, expectReplacements);
    // No temporary file is left beside the files.
    for (const QString& folder : QDir(dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        for (const QString& name : QDir(dir.file(folder)).entryList(QDir::Files | QDir::Hidden | QDir::System))
            EXPECT_TRUE(name.startsWith(u'f') || name == u"link.txt" || name == u"target.txt") << name.toStdString();
    }
}

TEST(ReplaceSelectedPropertyTest, AFileHoldsItsOldOrExactlyItsNewContent)
{
    bool ok = false;
    const int single = qEnvironmentVariableIntValue("ZANDREL_PELLUSK_SEED", &ok);
    if (ok) {
        RunSequence(quint32(single));
        return;
    }
    const int sequences = qEnvironmentVariableIsSet("ZANDREL_PELLUSK_SEQUENCES")
                              ? qEnvironmentVariableIntValue("ZANDREL_PELLUSK_SEQUENCES")
                              : 40;
    for (int seed = 1; seed <= sequences && !HasFailure(); ++seed)
        RunSequence(quint32(seed));
}

} // namespace
} // namespace pellusk
