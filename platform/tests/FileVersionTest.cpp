/*
 * Tests the version resource reader on PE images put together in memory, so no sample program is
 * needed. Small writers lay down little-endian numbers and UTF-16 text, nested blocks form the
 * version resource, and buildImage wraps it in headers and a resource section while noting the
 * offset of each part. The tests read such an image whole, overwrite single fields at the noted
 * offsets, or cut it short, and check what the reader still reports.
 */
#include "platform/FileVersion.h"
#include "platform/PathEncoding.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include <QtCore/QtEndian>
#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

namespace {

// Overwrites two bytes in place and does not grow the array: at + 2 must lie within its size.
void put16(QByteArray& bytes, qsizetype at, quint16 value)
{
    qToLittleEndian(value, bytes.data() + at);
}

void put32(QByteArray& bytes, qsizetype at, quint32 value)
{
    qToLittleEndian(value, bytes.data() + at);
}

QByteArray le32(quint32 value)
{
    QByteArray bytes(4, '\0');
    put32(bytes, 0, value);
    return bytes;
}

// Low byte first, closed by a 16-bit zero: "ab" becomes 61 00 62 00 00 00.
QByteArray utf16z(const QString& text)
{
    QByteArray bytes;
    for (QChar c : text) {
        bytes += char(c.unicode() & 0xFF);
        bytes += char(c.unicode() >> 8);
    }
    return bytes + QByteArray(2, '\0');
}

// Counts from the start of the given array. Nested blocks still line up, because a child is
// appended only at a multiple of 4.
void pad4(QByteArray& bytes)
{
    while (bytes.size() % 4)
        bytes += '\0';
}

/// A block of the version resource: length, value length, type, key, value, children.
QByteArray versionBlock(const QString& key, const QByteArray& value, quint16 valueLength, quint16 type,
                        const QList<QByteArray>& children = {})
{
    // Room for the three 16-bit header fields. They are written last, since the length is known
    // only when the children are in.
    QByteArray block(6, '\0');
    block += utf16z(key);
    pad4(block);
    block += value;
    for (const QByteArray& child : children) {
        // Padding goes in front of a child and not behind the last one, so the block's length does
        // not count trailing zeros.
        pad4(block);
        block += child;
    }
    put16(block, 0, quint16(block.size()));
    // Taken from the caller because its unit depends on the block: 16-bit characters for text,
    // bytes for binary values.
    put16(block, 2, valueLength);
    put16(block, 4, type);
    return block;
}

QByteArray stringBlock(const QString& name, const QString& value)
{
    return versionBlock(name, utf16z(value), quint16(value.size() + 1), 1);
}

QByteArray fixedInfo(quint32 fileMS, quint32 fileLS, quint32 productMS, quint32 productLS)
{
    QByteArray value;
    // Thirteen words of 4 bytes make the 52 bytes that sampleVersionResource gives as the value
    // length. The first word is the signature that one of the damage cases breaks.
    for (quint32 word : {0xFEEF04BDu, 0x00010000u, fileMS, fileLS, productMS, productLS, 0x3Fu, 0u, 0x40004u,
                         1u, 0u, 0u, 0u})
        value += le32(word);
    return value;
}

/// VS_VERSIONINFO for file version 1.2.3.4, product version 5.6.7.8, US English / Unicode.
QByteArray sampleVersionResource()
{
    // The key of a string table is its language and code page in hexadecimal, 0409 and 04b0. The
    // translation below holds the same pair as two numbers.
    const QByteArray table = versionBlock(QStringLiteral("040904b0"), {}, 0, 1,
        {stringBlock(QStringLiteral("CompanyName"), QStringLiteral("Varrick")),
         stringBlock(QStringLiteral("FileVersion"), QStringLiteral("1.2.3.4 (release)")),
         stringBlock(QStringLiteral("Comments"), QString())});
    const QByteArray strings = versionBlock(QStringLiteral("StringFileInfo"), {}, 0, 1, {table});
    QByteArray translation(4, '\0');
    put16(translation, 0, 0x0409);
    put16(translation, 2, 0x04b0);
    const QByteArray vars = versionBlock(QStringLiteral("VarFileInfo"), {}, 0, 1,
        {versionBlock(QStringLiteral("Translation"), translation, 4, 0)});
    // Each word packs two parts of a version: 0x00010002 is 1.2 and 0x00030004 is 3.4. The strings
    // come before the translation, and a damage case relies on them being the first child.
    return versionBlock(QStringLiteral("VS_VERSION_INFO"), fixedInfo(0x00010002, 0x00030004, 0x00050006, 0x00070008),
                        52, 0, {strings, vars});
}

/// A minimal PE image with one .rsrc section holding the resource tree
/// RT_VERSION (16) → 1 → language 0x409 → the version resource.
struct TestImage {
    QByteArray bytes;
    qsizetype peAt = 0x80;
    qsizetype optionalAt = 0;
    qsizetype sectionAt = 0;
    qsizetype rsrcAt = 0x400;       // file offset of the section
    // Differs from the file offset 0x400 on purpose of the test: an address in the section only
    // leads to its bytes after 0x1C00 is subtracted.
    quint32 rsrcRva = 0x2000;
    qsizetype rootDirAt = 0;        // file offsets of the directories and the data entry
    qsizetype nameDirAt = 0;
    qsizetype languageDirAt = 0;
    qsizetype dataEntryAt = 0;
    qsizetype resourceAt = 0;
    qsizetype resourceEnd = 0;
};

// The section is built first, because its size decides the size of the file. The headers then go
// into a zeroed array, so fields not written here are 0.
TestImage buildImage(const QByteArray& resource, bool pe32Plus = false)
{
    TestImage image;
    const quint16 optionalSize = pe32Plus ? 240 : 224;
    // The signature takes 4 bytes and the file header 20, which puts the optional header at 0x98.
    // The section header follows at 0x178 for PE32 and 0x188 for PE32+; its 40 bytes end well
    // before 0x400.
    image.optionalAt = image.peAt + 24;
    image.sectionAt = image.optionalAt + optionalSize;

    // The resource section: three directories of one entry each, the data entry, the data.
    QByteArray rsrc(0x58, '\0');
    // A directory is a 16-byte header, with the number of entries that go by id at offset 14, and
    // then 8 bytes per entry. One entry makes 0x18 bytes, so the three directories start at 0x00,
    // 0x18 and 0x30 and the data entry at 0x48.
    auto directory = [&rsrc](qsizetype at, quint32 id, quint32 target) {
        put16(rsrc, at + 14, 1);
        put32(rsrc, at + 16, id);
        put32(rsrc, at + 20, target);
    };
    // The top bit marks a target that is another directory; the rest is its offset from the start
    // of the section. The third level leaves the bit out, as 0x48 is the data entry.
    directory(0x00, 16, 0x80000000u | 0x18);
    directory(0x18, 1, 0x80000000u | 0x30);
    directory(0x30, 0x409, 0x48);
    // Unlike the targets above, this is an address in the loaded image: 0x2000 + 0x58 = 0x2058.
    put32(rsrc, 0x48, image.rsrcRva + 0x58);
    put32(rsrc, 0x4C, quint32(resource.size()));
    rsrc += resource;
    // Rounds up to a multiple of 512: 700 bytes would take 1024.
    const quint32 rawSize = quint32((rsrc.size() + 0x1FF) & ~0x1FF);

    image.bytes = QByteArray(image.rsrcAt + rawSize, '\0');
    QByteArray& b = image.bytes;
    b[0] = 'M';
    b[1] = 'Z';
    put32(b, 0x3C, quint32(image.peAt));
    // The length is given because the signature contains zeros; read as a plain C string it would
    // end after "PE".
    b.replace(image.peAt, 4, QByteArray("PE\0\0", 4));
    put16(b, image.peAt + 4, pe32Plus ? 0x8664 : 0x14C);
    put16(b, image.peAt + 6, 1);
    put16(b, image.peAt + 20, optionalSize);
    put16(b, image.peAt + 22, 0x2102);
    put16(b, image.optionalAt, pe32Plus ? 0x20B : 0x10B);
    // The table of data directories starts later in PE32+, whose header has wider fields. The
    // number of directories is stored in the 4 bytes before it.
    const qsizetype directories = image.optionalAt + (pe32Plus ? 112 : 96);
    put32(b, directories - 4, 16);
    // Entries have 8 bytes each, so + 16 is the third one, for resources: its address, then its
    // size.
    put32(b, directories + 16, image.rsrcRva);
    put32(b, directories + 20, quint32(rsrc.size()));
    b.replace(image.sectionAt, 8, QByteArray(".rsrc\0\0\0", 8));
    put32(b, image.sectionAt + 8, quint32(rsrc.size()));
    put32(b, image.sectionAt + 12, image.rsrcRva);
    put32(b, image.sectionAt + 16, rawSize);
    put32(b, image.sectionAt + 20, quint32(image.rsrcAt));
    put32(b, image.sectionAt + 36, 0x40000040);
    b.replace(image.rsrcAt, rsrc.size(), rsrc);

    image.rootDirAt = image.rsrcAt;
    image.nameDirAt = image.rsrcAt + 0x18;
    image.languageDirAt = image.rsrcAt + 0x30;
    image.dataEntryAt = image.rsrcAt + 0x48;
    image.resourceAt = image.rsrcAt + 0x58;
    // Ends before the padding of the section, so it is the shortest length at which the resource
    // is still complete.
    image.resourceEnd = image.resourceAt + resource.size();
    return image;
}

using testsupport::writeFile;

} // namespace

TEST(FileVersion, ReadsTheFixedVersionsOfPe32AndPe32Plus)
{
    testsupport::TempDir dir;
    for (bool pe32Plus : {false, true}) {
        SCOPED_TRACE(pe32Plus ? "PE32+" : "PE32");
        const QString path = dir.file(pe32Plus ? QStringLiteral("lib64.dll") : QStringLiteral("prog.exe"));
        writeFile(path, buildImage(sampleVersionResource(), pe32Plus).bytes);

        quint32 ms = 0;
        quint32 ls = 0;
        ASSERT_TRUE(plat::readFileVersion(path, ms, ls));
        EXPECT_EQ(ms, 0x00010002u);
        EXPECT_EQ(ls, 0x00030004u);
        // Writes into the same two variables. All eight version parts differ, so values left from
        // the file version would be noticed.
        ASSERT_TRUE(plat::readProductVersion(path, ms, ls));
        EXPECT_EQ(ms, 0x00050006u);
        EXPECT_EQ(ls, 0x00070008u);
    }
}

TEST(FileVersion, ReadsStringTablesAndTranslations)
{
    plat::FileVersionInfo info;
    ASSERT_TRUE(plat::parseFileVersionInfo(buildImage(sampleVersionResource()).bytes, info));
    ASSERT_EQ(info.translations.size(), 1);
    EXPECT_EQ(info.translations[0].language, 0x0409);
    EXPECT_EQ(info.translations[0].codePage, 0x04b0);

    QString value;
    EXPECT_TRUE(info.stringValue(0x0409, 0x04b0, QStringLiteral("FileVersion"), value));
    EXPECT_EQ(value, QStringLiteral("1.2.3.4 (release)"));
    EXPECT_TRUE(info.stringValue(0x0409, 0x04B0, QStringLiteral("companyname"), value)) << "without regard to case";
    EXPECT_EQ(value, QStringLiteral("Varrick"));
    // A string that is present but empty is found and replaces the "Varrick" left in value; a name
    // that is not in the table gives false.
    EXPECT_TRUE(info.stringValue(0x0409, 0x04b0, QStringLiteral("Comments"), value));
    EXPECT_EQ(value, QString());
    EXPECT_FALSE(info.stringValue(0x0409, 0x04b0, QStringLiteral("ProductName"), value));
    EXPECT_FALSE(info.stringValue(0x0407, 0x04b0, QStringLiteral("FileVersion"), value));
}

TEST(FileVersion, OtherFilesHaveNoVersion)
{
    testsupport::TempDir dir;
    writeFile(dir.file(QStringLiteral("a.txt")), "MZ but not really a program\n");
    writeFile(dir.file(QStringLiteral("empty.dll")), QByteArray());
    // Nobody writes to this pipe, so a reader that opened it in the ordinary blocking way would
    // hang the test.
    ASSERT_EQ(::mkfifo(plat::encodePath(dir.file(QStringLiteral("pipe.exe"))).constData(), 0600), 0);

    // A program without resources at all.
    TestImage bare = buildImage(sampleVersionResource());
    // The image is PE32, where the directories start at 96; this clears the address of the
    // resource directory.
    put32(bare.bytes, bare.optionalAt + 96 + 16, 0);
    writeFile(dir.file(QStringLiteral("bare.exe")), bare.bytes);

    for (const char* name : {"a.txt", "empty.dll", "missing.exe", "pipe.exe", "bare.exe", ""}) {
        SCOPED_TRACE(name);
        quint32 ms = 7;
        quint32 ls = 7;
        EXPECT_FALSE(plat::readFileVersion(dir.file(QString::fromLatin1(name)), ms, ls));
        plat::FileVersionInfo info;
        EXPECT_FALSE(plat::readFileVersionInfo(dir.file(QString::fromLatin1(name)), info));
    }
}

TEST(FileVersion, DamagedImagesGiveNoVersion)
{
    using Change = std::function<void(TestImage&)>;
    struct Case {
        const char* why;
        Change change;
        // Apart from hasFixedInfo, because a resource with the right key can still give its
        // strings when its fixed information is unusable.
        bool parses;
        bool hasFixedInfo;
        // Zero also fits the case with a value length of 40: the children would then start at
        // offset 80 of the resource, on a zero word of the fixed information, and a child of
        // length 0 ends the list.
        qsizetype stringTables = 0;
    };
    // The images are PE32: optionalAt + 92 is the number of data directories and + 96 + 16 the
    // resource entry. Within the resource, the key starts at 6 and takes 32 bytes with its zero;
    // after 2 bytes of padding the fixed information starts at 40, and its 52 bytes put the first
    // child at 92.
    const Case cases[] = {
        {"no MZ", [](TestImage& t) { t.bytes[0] = 'X'; }, false, false},
        {"PE header past the end", [](TestImage& t) { put32(t.bytes, 0x3C, 0x7FFFFFF0); }, false, false},
        {"PE header offset at the top of the range", [](TestImage& t) { put32(t.bytes, 0x3C, 0xFFFFFFFF); }, false, false},
        {"no PE signature", [](TestImage& t) { t.bytes[t.peAt + 1] = 'X'; }, false, false},
        {"unknown optional header", [](TestImage& t) { put16(t.bytes, t.optionalAt, 0x107); }, false, false},
        {"optional header too short for the resource directory",
         [](TestImage& t) { put16(t.bytes, t.peAt + 20, 0x60); }, false, false},
        {"too few data directories", [](TestImage& t) { put32(t.bytes, t.optionalAt + 92, 2); }, false, false},
        {"resources outside every section",
         [](TestImage& t) { put32(t.bytes, t.optionalAt + 96 + 16, 0x9000); }, false, false},
        {"no sections", [](TestImage& t) { put16(t.bytes, t.peAt + 6, 0); }, false, false},
        {"65535 sections", [](TestImage& t) { put16(t.bytes, t.peAt + 6, 0xFFFF); }, false, false},
        {"section data past the end",
         [](TestImage& t) { put32(t.bytes, t.sectionAt + 20, 0x7FFFFF00); }, false, false},
        {"section claims 4 GiB: reads are still bounded by the file",
         [](TestImage& t) { put32(t.bytes, t.sectionAt + 16, 0xFFFFFFFF); }, true, true, 1},
        {"65535 root entries", [](TestImage& t) { put16(t.bytes, t.rootDirAt + 14, 0xFFFF); }, false, false},
        {"no version type", [](TestImage& t) { put32(t.bytes, t.rootDirAt + 16, 3); }, false, false},
        {"type entry is not a directory",
         [](TestImage& t) { put32(t.bytes, t.rootDirAt + 20, 0x18); }, false, false},
        {"name directory points back at the root",
         [](TestImage& t) { put32(t.bytes, t.nameDirAt + 20, 0x80000000u); }, false, false},
        {"directory offset past the end",
         [](TestImage& t) { put32(t.bytes, t.nameDirAt + 20, 0xFFFFFFFFu); }, false, false},
        {"language entry is a directory",
         [](TestImage& t) { put32(t.bytes, t.languageDirAt + 20, 0x80000000u); }, false, false},
        {"data outside every section", [](TestImage& t) { put32(t.bytes, t.dataEntryAt, 0x50000); }, false, false},
        {"data of length 0", [](TestImage& t) { put32(t.bytes, t.dataEntryAt + 4, 0); }, false, false},
        {"data claims 4 GiB", [](TestImage& t) { put32(t.bytes, t.dataEntryAt + 4, 0xFFFFFFFF); }, false, false},
        {"data cut inside the key", [](TestImage& t) { put32(t.bytes, t.dataEntryAt + 4, 20); }, false, false},
        {"block length 0", [](TestImage& t) { put16(t.bytes, t.resourceAt, 0); }, false, false},
        {"block length past the data is cut to it",
         [](TestImage& t) { put16(t.bytes, t.resourceAt, 0xFFFF); }, true, true, 1},
        {"another key", [](TestImage& t) { t.bytes[t.resourceAt + 6] = 'X'; }, false, false},
        {"fixed information without its signature",
         [](TestImage& t) { t.bytes[t.resourceAt + 40] = 0; }, true, false, 1},
        {"fixed information shorter than its structure",
         [](TestImage& t) { put16(t.bytes, t.resourceAt + 2, 40); }, true, false},
        {"child of length 0 ends the children",
         [](TestImage& t) { put16(t.bytes, t.resourceAt + 92, 0); }, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // A new image for each case, so that one change does not add to another.
        TestImage image = buildImage(sampleVersionResource());
        c.change(image);
        plat::FileVersionInfo info;
        EXPECT_EQ(plat::parseFileVersionInfo(image.bytes, info), c.parses);
        // Checked after a failed parse as well: it must leave neither fixed information nor string
        // tables behind.
        EXPECT_EQ(info.hasFixedInfo, c.hasFixedInfo);
        EXPECT_EQ(info.stringTables.size(), c.stringTables);
        if (c.hasFixedInfo) {
            EXPECT_EQ(info.fileVersionMS, 0x00010002u);
        }
    }
}

TEST(FileVersion, EveryTruncationGivesNoVersion)
{
    const TestImage image = buildImage(sampleVersionResource());
    // Stops at the end of the resource and not of the file, since what follows is only padding.
    // The last cut takes a single byte, which already makes the size in the data entry too large.
    for (qsizetype size = 0; size < image.resourceEnd; ++size) {
        plat::FileVersionInfo info;
        // ASSERT ends the test at the first wrong size; a fault could otherwise repeat for a long
        // run of sizes.
        ASSERT_FALSE(plat::parseFileVersionInfo(image.bytes.left(size), info)) << "cut at " << size;
    }
    plat::FileVersionInfo info;
    EXPECT_TRUE(plat::parseFileVersionInfo(image.bytes.left(image.resourceEnd), info));
}
