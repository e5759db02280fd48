// The font program embedded for a TrueType face: only the glyphs used (with the parts of
// composite glyphs), glyph numbers kept, a well-formed font file; malformed tables give nothing
// rather than a crash or a broken font.
#include "zandrel/report/TrueTypeSubset.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace {

// Reads a big-endian 16-bit value. The casts to quint8 keep a byte such as 0xFF from being
// sign-extended as a negative char. The caller must keep at + 1 inside data.
quint32 Read16(const QByteArray& data, qsizetype at)
{
    return quint32(quint8(data[at])) << 8 | quint8(data[at + 1]);
}

quint32 Read32(const QByteArray& data, qsizetype at)
{
    return Read16(data, at) << 16 | Read16(data, at + 2);
}

// Writes the high byte first, as font tables store numbers. Bits above the lowest sixteen are
// dropped, and 0xFFFF comes out as the two bytes of a signed -1.
void Append16(QByteArray& data, quint32 value)
{
    data.append(char(value >> 8));
    data.append(char(value));
}

/// A face of five glyphs: 0, 1 and 3 simple outlines (their bytes tell them apart), 2 a
/// composite of 1 and 3, 4 empty; short loca offsets.
struct Face {
    std::map<std::uint32_t, QByteArray> tables;

    static QByteArray Simple(char mark)
    {
        // numberOfContours 1, a bounding box, then bytes standing for the outline.
        QByteArray glyph;
        // Two bytes of count, eight of box and ten of mark make 20, an even length, so the halved
        // offsets of a short loca can express where the next glyph starts.
        Append16(glyph, 1);
        glyph.append(QByteArray(8, '\0'));
        glyph.append(QByteArray(10, mark));
        return glyph;
    }

    Face()
    {
        QByteArray composite;
        Append16(composite, 0xFFFF);   // numberOfContours -1
        composite.append(QByteArray(8, '\0'));
        Append16(composite, 0x0020);   // more components, byte arguments
        Append16(composite, 1);
        Append16(composite, 0);
        Append16(composite, 0x0001);   // word arguments, the last component
        Append16(composite, 3);
        composite.append(QByteArray(4, '\0'));
        const QByteArray glyphs[] = {Simple('a'), Simple('b'), composite, Simple('d'), QByteArray()};
        QByteArray glyf;
        QByteArray loca;
        for (const QByteArray& glyph : glyphs) {
            // Short offsets are stored halved. The glyphs are 20, 20, 24, 20 and 0 bytes long, so
            // the entries are 0, 10, 20, 32 and 42, and the closing one repeats 42, which makes
            // glyph 4 empty.
            Append16(loca, quint32(glyf.size() / 2));
            glyf.append(glyph);
        }
        Append16(loca, quint32(glyf.size() / 2));
        QByteArray head(54, '\0');
        head[50] = 0;   // short offsets
        QByteArray maxp(6, '\0');
        maxp[5] = 5;
        tables[TrueTypeTag('h', 'e', 'a', 'd')] = head;
        tables[TrueTypeTag('m', 'a', 'x', 'p')] = maxp;
        tables[TrueTypeTag('l', 'o', 'c', 'a')] = loca;
        tables[TrueTypeTag('g', 'l', 'y', 'f')] = glyf;
        tables[TrueTypeTag('h', 'h', 'e', 'a')] = QByteArray(36, '\1');
        tables[TrueTypeTag('h', 'm', 't', 'x')] = QByteArray(20, '\2');
        tables[TrueTypeTag('n', 'a', 'm', 'e')] = QByteArray(8, '\3');
    }

    TrueTypeTableReader Reader() const
    {
        // The table is looked up when the reader is called, through a pointer to this face, so the
        // face must outlive the reader. A missing tag reads as an empty array, the same as a table
        // that is there but empty.
        return [this](std::uint32_t tag) {
            const auto found = tables.find(tag);
            return found == tables.end() ? QByteArray() : found->second;
        };
    }
};

/// The tables of a font file by tag; empty when its directory is malformed.
std::map<std::uint32_t, QByteArray> Tables(const QByteArray& font)
{
    std::map<std::uint32_t, QByteArray> tables;
    if (font.size() < 12)
        return tables;
    // The directory follows a 12-byte header, with 16 bytes a record: tag, checksum, offset,
    // length. Record 1 thus starts at byte 28 and its offset is read at byte 36.
    const quint32 count = Read16(font, 4);
    for (quint32 i = 0; i < count; ++i) {
        const qsizetype record = 12 + 16 * qsizetype(i);
        const quint32 offset = Read32(font, record + 8);
        const quint32 length = Read32(font, record + 12);
        EXPECT_EQ(offset % 4, 0u) << "tables start on four-byte boundaries";
        if (qsizetype(offset) + length > font.size())
            return {};
        tables[Read32(font, record)] = font.mid(offset, length);
    }
    return tables;
}

quint32 CheckSum(QByteArray data)
{
    // The sum needs whole four-byte words, so a copy is padded with zeros. 54 bytes get two of
    // them; for 84 the outer remainder turns 4 into 0 and nothing is added.
    data.append(QByteArray((4 - data.size() % 4) % 4, '\0'));
    quint32 sum = 0;
    for (qsizetype at = 0; at < data.size(); at += 4)
        sum += Read32(data, at);
    return sum;
}

TEST(TrueTypeSubsetTest, KeepsTheGlyphsUsedWithTheirPartsAndTheirNumbers)
{
    const Face face;
    // Asks for the composite 2, which must bring in glyphs 1 and 3, and for 99, which a face of
    // five glyphs doesn't have and which must not make the call fail.
    const QByteArray font = TrueTypeSubset(face.Reader(), {2, 99});
    ASSERT_FALSE(font.isEmpty());
    const auto tables = Tables(font);
    ASSERT_TRUE(tables.count(TrueTypeTag('g', 'l', 'y', 'f')));
    ASSERT_TRUE(tables.count(TrueTypeTag('l', 'o', 'c', 'a')));
    EXPECT_EQ(tables.count(TrueTypeTag('n', 'a', 'm', 'e')), 0u) << "only the tables the PDF's font needs";
    EXPECT_EQ(tables.at(TrueTypeTag('h', 'm', 't', 'x')), face.tables.at(TrueTypeTag('h', 'm', 't', 'x')));
    const QByteArray head = tables.at(TrueTypeTag('h', 'e', 'a', 'd'));
    EXPECT_EQ(Read16(head, 50), 1u) << "long loca offsets";

    const QByteArray loca = tables.at(TrueTypeTag('l', 'o', 'c', 'a'));
    const QByteArray glyf = tables.at(TrueTypeTag('g', 'l', 'y', 'f'));
    ASSERT_EQ(loca.size(), 6 * 4) << "an entry per glyph and one after the last";
    // A glyph's bytes run from its own loca entry to the next one, in whole bytes rather than
    // halves because the subset uses long offsets.
    const auto outline = [&](int glyph) {
        return glyf.mid(Read32(loca, glyph * 4), Read32(loca, glyph * 4 + 4) - Read32(loca, glyph * 4));
    };
    const QByteArray oldGlyf = face.tables.at(TrueTypeTag('g', 'l', 'y', 'f'));
    EXPECT_EQ(outline(0), Face::Simple('a')) << "glyph 0 is always kept";
    EXPECT_EQ(outline(1), Face::Simple('b')) << "a part of the composite";
    EXPECT_TRUE(outline(2).startsWith(QByteArray("\xFF\xFF", 2))) << "the glyph asked for";
    EXPECT_EQ(outline(3), Face::Simple('d')) << "the composite's last part";
    EXPECT_TRUE(outline(4).isEmpty());

    // Every table's checksum in the directory (head's taken with its adjustment zero), and the
    // whole file's adjustment in head.
    const quint32 count = Read16(font, 4);
    for (quint32 i = 0; i < count; ++i) {
        const qsizetype record = 12 + 16 * qsizetype(i);
        QByteArray table = tables.at(Read32(font, record));
        if (Read32(font, record) == TrueTypeTag('h', 'e', 'a', 'd'))
            table.replace(8, 4, QByteArray(4, '\0'));
        EXPECT_EQ(Read32(font, record + 4), CheckSum(table));
    }
    // The adjustment in head is chosen so that the words of the whole file, added modulo 2^32,
    // give this constant of the TrueType format.
    EXPECT_EQ(CheckSum(font), 0xB1B0AFBAu);
}

TEST(TrueTypeSubsetTest, GlyphsLeftOutAreEmpty)
{
    const Face face;
    const auto tables = Tables(TrueTypeSubset(face.Reader(), {3}));
    const QByteArray loca = tables.at(TrueTypeTag('l', 'o', 'c', 'a'));
    EXPECT_EQ(Read32(loca, 4), Read32(loca, 8)) << "glyph 1 left out";
    EXPECT_EQ(Read32(loca, 8), Read32(loca, 12)) << "glyph 2 left out";
    EXPECT_LT(Read32(loca, 12), Read32(loca, 16)) << "glyph 3 kept";
}

TEST(TrueTypeSubsetTest, FacesWithoutTrueTypeOutlinesOrWithBrokenTablesGiveNothing)
{
    struct Case {
        const char* why;
        std::uint32_t tag;
        QByteArray table;
    };
    QByteArray loca = Face().tables.at(TrueTypeTag('l', 'o', 'c', 'a'));
    QByteArray backwards = loca;
    // Byte 3 is the low half of entry 1, so the entry goes from 10 to 127: glyph 1 would start at
    // byte 254 and end at 40, in a glyf of 84 bytes.
    backwards[3] = char(0x7F);   // glyph 1 starts far past its end
    QByteArray badComposite = Face().tables.at(TrueTypeTag('g', 'l', 'y', 'f'));
    // Leaves 44 of 84 bytes. Glyph 2 starts at byte 40, so four bytes of the composite remain,
    // less than its header.
    badComposite.truncate(badComposite.size() - 40);
    const Case cases[] = {
        {"no glyf table (PostScript outlines)", TrueTypeTag('g', 'l', 'y', 'f'), QByteArray()},
        {"a head too short", TrueTypeTag('h', 'e', 'a', 'd'), QByteArray(20, '\0')},
        {"a loca shorter than the glyph count", TrueTypeTag('l', 'o', 'c', 'a'), loca.left(6)},
        {"an outline past the end of glyf", TrueTypeTag('l', 'o', 'c', 'a'), backwards},
        {"a composite cut short", TrueTypeTag('g', 'l', 'y', 'f'), badComposite},
    };
    for (const Case& c : cases) {
        Face face;
        face.tables[c.tag] = c.table;
        EXPECT_TRUE(TrueTypeSubset(face.Reader(), {1, 2, 3}).isEmpty()) << c.why;
    }
}

TEST(TrueTypeSubsetTest, RandomlyDamagedTablesNeverGiveAFontThatReadsPastItsEnd)
{
    // The seed differs from run to run; the trace prints it with a failure, so that the same
    // damage can be produced again.
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    const std::uint32_t tags[] = {TrueTypeTag('h', 'e', 'a', 'd'), TrueTypeTag('m', 'a', 'x', 'p'),
                                  TrueTypeTag('l', 'o', 'c', 'a'), TrueTypeTag('g', 'l', 'y', 'f')};
    for (int round = 0; round < 2000; ++round) {
        Face face;
        QByteArray& table = face.tables[tags[random() % 4]];
        const int damage = 1 + int(random() % 4);
        // Truncation can leave the table empty, and the remainder by its size would then divide by
        // zero, so the loop stops there.
        for (int i = 0; i < damage && !table.isEmpty(); ++i) {
            if (random() % 3 == 0)
                table.truncate(qsizetype(random() % quint32(table.size())));
            else if (!table.isEmpty())
                table[qsizetype(random() % quint32(table.size()))] = char(random());
        }
        const QByteArray font = TrueTypeSubset(face.Reader(), {quint32(random() % 6), 2});
        // No font is an accepted answer to damage; the checks below apply to a font that was made.
        if (font.isEmpty())
            continue;
        const auto tables = Tables(font);
        ASSERT_FALSE(tables.empty()) << "round " << round;
        const QByteArray loca = tables.at(TrueTypeTag('l', 'o', 'c', 'a'));
        const QByteArray glyf = tables.at(TrueTypeTag('g', 'l', 'y', 'f'));
        for (qsizetype at = 0; at + 4 <= loca.size(); at += 4)
            EXPECT_LE(qsizetype(Read32(loca, at)), glyf.size()) << "round " << round;
    }
}

} // namespace
