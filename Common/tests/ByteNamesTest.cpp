// Each file operation acts on exactly the file it names, whether the name is valid UTF-8 or
// holds bytes that are not, and however little it differs from its neighbours.
#include "Common/files/DirEntries.h"
#include "Common/files/FileHelpers.h"
#include "Common/files/FolderTree.h"
#include "platform/PathEncoding.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

namespace {

// Neighbours in one folder: two differ only in a byte that is not UTF-8, one holds a real
// U+FFFD (what a lossy decoding turns those bytes into), one is valid non-ASCII.
const QByteArray kNames[] = {"a\xe9", "a\xe8", "a\xef\xbf\xbd", "\xc3\xa9t\xc3\xa9"};

// Puts the name's bytes in hex into the content, so each name gets a text of its own in plain
// ASCII: "a\xe9" gives "content of 61e9". A file read or overwritten under a neighbour's name then
// shows up as wrong content.
QByteArray contentOf(const QByteArray& name)
{
    return "content of " + name.toHex();
}

// Runs each of the four operations on each of the four names, every time in a fresh folder that
// holds all four files. It then compares the whole folder with a map of what should be there, so
// damage to a neighbour fails the test just as a missed target does.
TEST(ByteNames, EachOperationActsOnTheNamedFileAlone)
{
    struct Case {
        const char* why;
        std::function<bool(const QString& folder, const QString& name)> act;
        // What the folder holds afterwards: name (bytes) -> content; missing: gone.
        std::function<void(const QString& folder, const QString& name, std::map<QByteArray, QByteArray>&)> expect;
    };
    // The copy is expected under a plain ASCII name with the target's content, and the target
    // itself stays in the map.
    const auto copied = [](const QString&, const QString& name, std::map<QByteArray, QByteArray>& files) {
        files["copy"] = contentOf(plat::encodePath(name));
    };
    const auto gone = [](const QString&, const QString& name, std::map<QByteArray, QByteArray>& files) {
        files.erase(plat::encodePath(name));
    };
    const auto moved = [](const QString&, const QString& name, std::map<QByteArray, QByteArray>& files) {
        // The maps are keyed by the encoded bytes, so the name goes back from QString to bytes
        // before the lookup. This relies on decodePath and encodePath being exact inverses for
        // names that are not UTF-8 too.
        const QByteArray bytes = plat::encodePath(name);
        // Has to come before the erase: operator[] on a missing key would insert an empty content
        // and give "moved" that instead.
        files["moved"] = files[bytes];
        files.erase(bytes);
    };
    const Case cases[] = {
        {"copied", [](const QString& f, const QString& n) { return CopyFileEx2(f + u'/' + n, f + QStringLiteral("/copy")); },
         copied},
        {"moved", [](const QString& f, const QString& n) { return MoveFileReplace(f + u'/' + n, f + QStringLiteral("/moved")); },
         moved},
        {"deleted", [](const QString& f, const QString& n) { return DeleteFileForce(f + u'/' + n); }, gone},
        {"measured", [](const QString& f, const QString& n) {
             // The expected size is 11 bytes of fixed text plus two hex digits for each byte of
             // the name, so 15 for "a\xe9". Measuring changes nothing, hence the empty expectation
             // that follows.
             return GetFileSize64(f + u'/' + n) == contentOf(plat::encodePath(n)).size();
         },
         [](const QString&, const QString&, std::map<QByteArray, QByteArray>&) {}},
    };
    for (const Case& c : cases) {
        for (const QByteArray& target : kNames) {
            SCOPED_TRACE(std::string(c.why) + " " + target.toHex().toStdString());
            testsupport::TempDir dir;
            testsupport::TreeBuilder tree(dir.path());
            std::map<QByteArray, QByteArray> expected;
            for (const QByteArray& name : kNames) {
                tree.file(plat::decodePath(name), contentOf(name));
                expected[name] = contentOf(name);
            }
            const QString name = plat::decodePath(target);
            EXPECT_TRUE(c.act(dir.path(), name));
            c.expect(dir.path(), name, expected);

            std::map<QByteArray, QByteArray> found;
            // Entries are keyed by the raw bytes the listing reports and decoded just to open the
            // file. A name that was altered on its way to the disk appears here as an unexpected
            // key.
            for (const DirEntry& entry : ReadDirEntries(plat::encodePath(dir.path()), false))
                found[entry.name] = testsupport::readFile(dir.path() + u'/' + plat::decodePath(entry.name));
            EXPECT_EQ(found, expected);
        }
    }
}

// The same check for folders: each name is a folder with one file "inner", whose content tells
// which folder it came from.
TEST(ByteNames, FoldersWithSuchNamesAreCopiedMovedAndDeletedAlone)
{
    for (const QByteArray& target : kNames) {
        SCOPED_TRACE(target.toHex().toStdString());
        testsupport::TempDir dir;
        testsupport::TreeBuilder tree(dir.path());
        for (const QByteArray& name : kNames)
            tree.file(plat::decodePath(name) + QStringLiteral("/inner"), contentOf(name));
        const QString folder = dir.file(plat::decodePath(target));
        QString errors;
        // The source stays in place through the copy and the move of that copy; it goes in the
        // delete below, so every step has its input from the one before.
        EXPECT_EQ(CopyDirectory(folder, dir.file(QStringLiteral("copy")), errors, false, nullptr, false), COPYDIR_ALL);
        EXPECT_EQ(tree.read(QStringLiteral("copy/inner")), contentOf(target));
        EXPECT_TRUE(MoveDirectory(dir.file(QStringLiteral("copy")), dir.file(QStringLiteral("moved"))));
        EXPECT_EQ(tree.read(QStringLiteral("moved/inner")), contentOf(target));
        EXPECT_TRUE(DeleteDirectory(folder));
        for (const QByteArray& name : kNames) {
            if (name != target) {
                EXPECT_EQ(tree.read(plat::decodePath(name) + QStringLiteral("/inner")), contentOf(name)) << name.toHex().constData();
            }
        }
        EXPECT_FALSE(PathExists(folder));
    }
}

} // namespace
