// A merge of a file with itself gives the file back byte for byte after the merge's head: the
// lines outside the entries, the line ends and the encoding are kept; key lines come back as
// the key, the delimiter and the value.
#include "rondavy/core/RcsEngine.h"
#include "rondavy/core/tests/RcsTestUtil.h"

#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include <QtCore/QStringEncoder>
#include <gtest/gtest.h>

namespace {

using namespace rcstest;

QString GoldenFile(const char* name)
{
    return QStringLiteral(RONDAVY_GOLDEN_DIR "/") + QString::fromLatin1(name);
}

struct RoundTrip {
    const char* name;
    QByteArray bytes;
    int headLines;   // the lines of the merge's head in front of the file
    // The file as the merge gives it back, when not byte for byte: key lines are written as
    // the key, the delimiter and the value.
    QByteArray back = {};
};

QByteArray Utf16Le(const QByteArray& utf8)
{
    QStringEncoder encoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    return encoder(QString::fromUtf8(utf8));
}

TEST(RoundTripTest, MergeWithItselfGivesTheFileBack)
{
    const RoundTrip cases[] = {
        {"en.mc", testsupport::readFile(GoldenFile("en.mc")), 5},
        {"de.mc", testsupport::readFile(GoldenFile("de.mc")), 5},
        {"en.mtx", testsupport::readFile(GoldenFile("en.mtx")), 5},
        {"en.ini", testsupport::readFile(GoldenFile("en.ini")), 5,
         testsupport::readFile(GoldenFile("en.ini")).replace("Greeting = Hello", "Greeting= Hello")},
        {"de.ini", testsupport::readFile(GoldenFile("de.ini")), 5,
         testsupport::readFile(GoldenFile("de.ini")).replace("Greeting = Hallo", "Greeting= Hallo")},
        // Indentation, blanks around the delimiter, empty values, unknown extension with its
        // own delimiter, LF line ends.
        {"odd.ips", "  ; indented comment\n[S]\n  k  =  v  x\nempty=\n\n[T]\nz=1\n", 5,
         "  ; indented comment\n[S]\nk=  v  x\nempty=\n\n[T]\nz=1\n"},
        // UTF-16 with its byte-order mark stays UTF-16.
        {"wide.ini", Utf16Le("; wide\r\n[S]\r\nk=Wert \xc3\xa4\r\n"), 5},
        // A string table in the merge's own layout.
        {"table.rc", CrLf("STRINGTABLE\nBEGIN\n    IDS_A                     \"a\"\n    IDS_B                     "
                          "\"b \"\"q\"\"\"\nEND\n"),
         25},
    };
    for (const RoundTrip& c : cases) {
        testsupport::TempDir dir;
        const QString path = dir.file(c.name);
        testsupport::writeFile(path, c.bytes);
        const QString output = dir.file("out.txt");
        const int result = MergeResourceFiles(path, path, ";", "=", output, RcsOptMerge | RcsOptRcs1Extras | 0xC00);
        EXPECT_EQ(result, 1) << c.name;
        const QByteArray out = testsupport::readFile(output);
        const bool wide = c.bytes.startsWith("\xff\xfe");
        QByteArray body = c.back.isEmpty() ? c.bytes : c.back;
        if (wide) {
            // The output starts with the mark, then the head; the file's mark is not repeated.
            body = body.mid(2);
            EXPECT_TRUE(out.startsWith("\xff\xfe")) << c.name;
        }
        const bool rc = QString(c.name).endsWith(".rc");
        const QByteArray lineEnd = c.bytes.contains("\r\n") || wide ? "\r\n" : "\n";
        const QByteArray closing = rc ? QByteArray() : (wide ? QByteArray("\r\0\n\0", 4) : lineEnd);
        EXPECT_TRUE(out.endsWith(body + closing)) << c.name << "\n" << out.toStdString();
        const QByteArray head = out.left(out.size() - body.size() - closing.size());
        const QByteArray lf = wide ? QByteArray("\n\0", 2) : QByteArray("\n");
        EXPECT_EQ(head.count(lf), c.headLines) << c.name;
    }
}

TEST(RoundTripTest, ResxSortedCopyAndMergeKeepACanonicalFile)
{
    testsupport::TempDir dir;
    // The sorted copy of a file in the sorted form is the file itself.
    const QByteArray canonical = CrLf("<root>\n  <resheader name=\"version\">\n    <value>2.0</value>\n  </resheader>\n")
                                 + "  <data name=\"a\" xml:space=\"preserve\">\r\n    <value>x</value>\r\n  </data>\r\n"
                                   "  <data name=\"b\">\r\n    <value />\r\n    <comment>c</comment>\r\n  </data>\r\n"
                                   "</root>\r\n";
    const QString path = dir.file("c.resx");
    testsupport::writeFile(path, canonical);
    const QString output = dir.file("out.resx");
    // Nothing changes: the merge says so and writes nothing.
    EXPECT_EQ(MergeResourceFiles(path, path, ";", "=", output, RcsOptMerge | 0xC00), 0);
    EXPECT_EQ(testsupport::readFile(dir.file("c_utf8.resx")), canonical);
    // One translated value: the reference comes back with that value alone changed.
    QByteArray translated = canonical;
    translated.replace("<value>x</value>", "<value>y</value>");
    const QString target = dir.file("t.resx");
    testsupport::writeFile(target, translated);
    EXPECT_EQ(MergeResourceFiles(path, target, ";", "=", output, RcsOptMerge | 0xC00), 1);
    EXPECT_EQ(testsupport::readFile(output), translated);
}

} // namespace
