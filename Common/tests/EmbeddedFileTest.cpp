/*
 * Checks ExtractEmbeddedFile, which writes the first bytes of a named piece of embedded data to a
 * target path. Each test registers a small resource bundle, built in memory in Qt's binary layout,
 * so the code under test finds its data as it would in a program. The fixture also holds a
 * temporary folder, whose listing shows whether a call left anything beside the target. A target
 * that already holds bytes counts as done, so a test that expects a write has to start without one
 * or with an empty one.
 */
#include "Common/files/EmbeddedFile.h"

#include "Common/log/ProgramLog.h"
#include "Common/tests/CommonTestUtil.h"
#include "platform/PathEncoding.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QHashFunctions>
#include <QtCore/QResource>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sys/stat.h>

namespace {

// Highest byte first, the order the bundle format uses for its numbers: 20 becomes 00 00 00 14.
void put32(QByteArray& out, quint32 v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char((v >> shift) & 0xff));
}

void put16(QByteArray& out, quint16 v)
{
    out.append(char(v >> 8));
    out.append(char(v & 0xff));
}

// A resource bundle in the resource compiler's binary form (version 1) holding the given
// files under ":/rcdata/", as a program carries its embedded data.
QByteArray makeResourceBundle(const std::map<QString, QByteArray>& files)
{
    // childCount and firstChild matter only for folders, data only for files. firstChild is an
    // index into the node list, not a byte offset.
    struct Node {
        QString name;
        bool folder;
        quint32 childCount = 0, firstChild = 0;
        QByteArray data;
    };
    std::vector<std::pair<QString, QByteArray>> sorted(files.begin(), files.end());
    // The reader looks children up by name hash, so they stand in hash order.
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return qt_hash(a.first) < qt_hash(b.first); });
    // Node 0 is the nameless root, whose one child is node 1. The children of "rcdata" start at
    // index 2, so the files have to be appended right after these two, in sorted order and with
    // nothing between.
    std::vector<Node> nodes = {{QString(), true, 1, 1, {}},
                               {QStringLiteral("rcdata"), true, quint32(sorted.size()), 2, {}}};
    for (const auto& [name, data] : sorted)
        nodes.push_back({name, false, 0, 0, data});

    QByteArray tree, names, payload;
    for (const Node& node : nodes) {
        // Taken before the name is appended, so it points at the start of this node's record. The
        // root writes no record and shares offset 0 with "rcdata", whose record takes 2 + 4 + 6 *
        // 2 = 18 bytes; the next name starts at 18.
        const quint32 nameOffset = quint32(names.size());
        if (!node.name.isEmpty()) {
            put16(names, quint16(node.name.size()));
            put32(names, qt_hash(node.name));
            for (const QChar c : node.name)
                put16(names, c.unicode());
        }
        // Both branches bring an entry to 14 bytes (4+2+4+4 or 4+2+2+2+4). The reader finds a node
        // by multiplying its index by that size, so the two must stay equally long.
        put32(tree, nameOffset);
        if (node.folder) {
            put16(tree, 2);   // a folder
            put32(tree, node.childCount);
            put32(tree, node.firstChild);
        } else {
            put16(tree, 0);
            put16(tree, 0);   // any territory
            put16(tree, 1);   // the C locale
            // The offset is recorded before the data goes in and leads to the 4-byte length in
            // front of the bytes.
            put32(tree, quint32(payload.size()));
            put32(payload, quint32(node.data.size()));
            payload += node.data;
        }
    }
    QByteArray bundle("qres");
    put32(bundle, 1);
    // The magic, the version and three offsets take 4 + 4 + 12 = 20 bytes. The offsets are those
    // of tree, payload and names, in the order the parts are joined below. With two files the tree
    // has 4 * 14 = 56 bytes, so the payload starts at 76.
    const quint32 header = 20;
    put32(bundle, header);
    put32(bundle, header + quint32(tree.size()));
    put32(bundle, header + quint32(tree.size() + payload.size()));
    return bundle + tree + payload + names;
}

// Embedded data of the test's own for as long as it lives.
class EmbeddedData {
public:
    explicit EmbeddedData(const std::map<QString, QByteArray>& files) : m_bundle(makeResourceBundle(files))
    {
        // QResource keeps using these bytes and makes no copy, so m_bundle must neither change nor
        // go away while it is registered.
        m_registered = QResource::registerResource(reinterpret_cast<const uchar*>(m_bundle.constData()));
    }
    ~EmbeddedData()
    {
        if (m_registered)
            QResource::unregisterResource(reinterpret_cast<const uchar*>(m_bundle.constData()));
    }
    bool registered() const { return m_registered; }

private:
    QByteArray m_bundle;
    bool m_registered = false;
};

class EmbeddedFileTest : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running. Without it the tests that expect a
    // failure would pass merely because the bundle was not there.
    void SetUp() override
    {
        ASSERT_TRUE(m_data.registered());
        ASSERT_TRUE(QFileInfo::exists(EmbeddedDataPath("tool.bin")));
    }
    // Hidden entries are listed as well, so a leftover with a leading dot counts too.
    bool onlyTargetIn(const QString& name) const
    {
        return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot) == QStringList{name};
    }

    // The explicit size is needed because the literal holds a NUL, where a plain conversion would
    // stop. It also fixes the 22 bytes the cases count on. m_data is built from this member, so it
    // has to be declared first.
    const QByteArray m_payload = QByteArray("MZ\0\x01payload of the tool", 22);
    EmbeddedData m_data{{{QStringLiteral("tool.bin"), m_payload}, {QStringLiteral("other"), QByteArray("x")}}};
    testsupport::TempDir m_dir;
    testsupport::TreeBuilder m_tree{m_dir.path()};
};

} // namespace

TEST_F(EmbeddedFileTest, WritesTheAskedBytesInOneGo)
{
    struct Case {
        qint64 length;
        QByteArray expected;
        const char* why;
    };
    const Case cases[] = {
        {22, m_payload, "the whole data"},
        {4, m_payload.left(4), "its first bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const QString target = m_dir.file(QStringLiteral("tool.exe"));
        // The first case leaves 22 bytes here, and a target with content is not written again, so
        // the 4-byte case would otherwise find the old file.
        QFile::remove(target);
        EXPECT_TRUE(ExtractEmbeddedFile(target, "tool.bin", c.length));
        EXPECT_EQ(m_tree.read(QStringLiteral("tool.exe")), c.expected);
        EXPECT_TRUE(onlyTargetIn(QStringLiteral("tool.exe"))) << "no part file left beside it";
    }
    struct stat st;
    ASSERT_EQ(::stat(plat::encodePath(m_dir.file(QStringLiteral("tool.exe"))).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0600, 0600u);
}

TEST_F(EmbeddedFileTest, AnExistingTargetIsLeftAsItIs)
{
    m_tree.file(QStringLiteral("tool.exe"), "mine");
    EXPECT_TRUE(ExtractEmbeddedFile(m_dir.file(QStringLiteral("tool.exe")), "tool.bin", 22));
    EXPECT_EQ(m_tree.read(QStringLiteral("tool.exe")), QByteArray("mine"));
    // "missing" would fail if it were looked up, so true shows that the target is judged before
    // the data.
    EXPECT_TRUE(ExtractEmbeddedFile(m_dir.file(QStringLiteral("tool.exe")), "missing", 22)) << "not even looked up";
}

TEST_F(EmbeddedFileTest, AnEmptyTargetIsNoExtractedFile)
{
    m_tree.file(QStringLiteral("tool.exe"), "");
    EXPECT_TRUE(ExtractEmbeddedFile(m_dir.file(QStringLiteral("tool.exe")), "tool.bin", 22));
    EXPECT_EQ(m_tree.read(QStringLiteral("tool.exe")), m_payload);
}

TEST_F(EmbeddedFileTest, FailuresLeaveNothingThatLooksDone)
{
    struct Case {
        QByteArray name;
        qint64 length;
        const char* why;
    };
    // The data has 22 bytes, so 23 is the smallest length that asks for too much.
    const Case cases[] = {
        {"missing", 10, "no such data"},
        {"tool.bin", 23, "more bytes asked than the data holds"},
        {"tool.bin", qint64(1) << 40, "far more asked than memory holds: no attempt to read that much"},
        {"tool.bin", 0, "nothing asked"},
    };
    const QString target = m_dir.file(QStringLiteral("tool.exe"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_FALSE(ExtractEmbeddedFile(target, c.name, c.length));
        EXPECT_FALSE(QFileInfo::exists(target));
        // A target left by the first call would count as an existing file and turn this second
        // call into a success.
        EXPECT_FALSE(ExtractEmbeddedFile(target, c.name, c.length)) << "and a second call does not call it done";
        EXPECT_TRUE(QDir(m_dir.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }
    EXPECT_FALSE(ExtractEmbeddedFile(QString(), "tool.bin", 22));
    EXPECT_FALSE(ExtractEmbeddedFile(m_dir.file(QStringLiteral("no/such/folder/t.exe")), "tool.bin", 22));
}

TEST_F(EmbeddedFileTest, MissingDataIsLogged)
{
    testsupport::TempDir logDir;
    // Declared after logDir, so the log is closed before its folder is removed. That folder is
    // separate from m_dir.
    commontest::ScopedLog log(logDir.file(QStringLiteral("embedded.log")), false);
    EXPECT_FALSE(ExtractEmbeddedFile(m_dir.file(QStringLiteral("t.exe")), "missing", 3));
    EXPECT_TRUE(log.bytes().startsWith("ExtractEmbeddedFile\tErrorCode: [2]="));
}
