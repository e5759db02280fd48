/*
 * Builds a reduced TrueType font file in memory. The face's tables come through a callback; a
 * worklist gathers the outlines to keep and grows as composite glyphs name their parts. The loca
 * and glyf tables are then rebuilt under the old glyph numbers, and a directory and the padded
 * tables are joined into one byte string. The read and overwrite helpers check no bounds, so sizes
 * must be tested before they are called. The whole-file checksum is patched in last, because it
 * covers everything else.
 */
#include "zandrel/report/TrueTypeSubset.h"

#include <algorithm>
#include <map>

namespace {

constexpr std::uint32_t kHead = TrueTypeTag('h', 'e', 'a', 'd');
constexpr std::uint32_t kMaxp = TrueTypeTag('m', 'a', 'x', 'p');
constexpr std::uint32_t kLoca = TrueTypeTag('l', 'o', 'c', 'a');
constexpr std::uint32_t kGlyf = TrueTypeTag('g', 'l', 'y', 'f');

/// Offset of indexToLocFormat and of checkSumAdjustment in head.
constexpr int kLocFormatOffset = 50;
constexpr int kCheckSumAdjustmentOffset = 8;
constexpr int kHeadSize = 54;

// Big-endian, as numbers in a TrueType file are. Reading through unsigned char keeps bytes from
// 0x80 up from being sign-extended: 80 01 gives 0x8001.
quint32 Read16(const QByteArray& data, qsizetype at)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.constData());
    return quint32(bytes[at]) << 8 | bytes[at + 1];
}

quint32 Read32(const QByteArray& data, qsizetype at)
{
    return Read16(data, at) << 16 | Read16(data, at + 2);
}

void Put16(QByteArray& data, qsizetype at, quint32 value)
{
    data[at] = char(value >> 8);
    data[at + 1] = char(value);
}

void Put32(QByteArray& data, qsizetype at, quint32 value)
{
    Put16(data, at, value >> 16);
    Put16(data, at + 2, value & 0xFFFF);
}

void Append16(QByteArray& data, quint32 value)
{
    data.append(char(value >> 8));
    data.append(char(value));
}

void Append32(QByteArray& data, quint32 value)
{
    Append16(data, value >> 16);
    Append16(data, value & 0xFFFF);
}

/// The sum of the table as 32-bit numbers, the last one padded with zeros.
quint32 CheckSum(const QByteArray& data)
{
    quint32 sum = 0;
    QByteArray padded = data;
    // The outer % 4 turns a padding of 4 into 0: 54 bytes get 2 zeros, 56 get none.
    padded.append(QByteArray((4 - padded.size() % 4) % 4, '\0'));
    for (qsizetype at = 0; at < padded.size(); at += 4)
        sum += Read32(padded, at);
    return sum;
}

/// The glyphs a composite glyph is made of; false when its record runs past its end.
bool Components(const QByteArray& glyph, std::vector<quint32>& parts)
{
    constexpr quint32 kWords = 0x0001;
    constexpr quint32 kScale = 0x0008;
    constexpr quint32 kMore = 0x0020;
    constexpr quint32 kXYScale = 0x0040;
    constexpr quint32 kTwoByTwo = 0x0080;
    qsizetype at = 10;
    for (;;) {
        if (at + 4 > glyph.size())
            return false;
        const quint32 flags = Read16(glyph, at);
        parts.push_back(Read16(glyph, at + 2));
        // The arguments are two words or two bytes, then an optional scale. Flags 0x0029 (words,
        // scale, more) put the next record 4 + 4 + 2 = 10 bytes on.
        at += 4 + ((flags & kWords) ? 4 : 2);
        if (flags & kScale)
            at += 2;
        else if (flags & kXYScale)
            at += 4;
        else if (flags & kTwoByTwo)
            at += 8;
        // The check at the top covers only the four bytes of a record's start, so the last
        // record's arguments and scale are checked here. Bytes left over, such as instructions,
        // are allowed.
        if (!(flags & kMore))
            return at <= glyph.size();
    }
}

} // namespace

QByteArray TrueTypeSubset(const TrueTypeTableReader& table, const std::vector<std::uint32_t>& glyphs)
{
    QByteArray head = table(kHead);
    const QByteArray maxp = table(kMaxp);
    const QByteArray loca = table(kLoca);
    const QByteArray glyf = table(kGlyf);
    if (head.size() < kHeadSize || maxp.size() < 6 || glyf.isEmpty())
        return {};
    const quint32 count = Read16(maxp, 4);
    const bool longOffsets = Read16(head, kLocFormatOffset) != 0;
    const qsizetype entry = longOffsets ? 4 : 2;
    // loca has one entry more than there are glyphs, so that the last outline has an end too: 100
    // glyphs need 202 bytes in the short format.
    if (count == 0 || loca.size() < qsizetype(count + 1) * entry)
        return {};
    const auto offset = [&](quint32 glyph) -> qsizetype {
        // Short entries hold half the real offset.
        return longOffsets ? qsizetype(Read32(loca, glyph * 4)) : qsizetype(Read16(loca, glyph * 2)) * 2;
    };
    const auto outline = [&](quint32 glyph, QByteArray& data) {
        const qsizetype from = offset(glyph);
        const qsizetype to = offset(glyph + 1);
        // Equal offsets are no error: they mean a glyph without an outline, such as a space.
        if (from > to || to > glyf.size())
            return false;
        data = glyf.mid(from, to - from);
        return true;
    };

    // The glyphs kept: those asked for, glyph 0 and every component of a kept composite.
    std::map<quint32, QByteArray> kept;
    std::vector<quint32> pending(glyphs.begin(), glyphs.end());
    pending.push_back(0);
    while (!pending.empty()) {
        const quint32 glyph = pending.back();
        pending.pop_back();
        // The kept test also ends the loop for composites that name each other. The count test
        // must come before outline, which reads the loca entry after the glyph's own.
        if (glyph >= count || kept.count(glyph))
            continue;
        QByteArray data;
        if (!outline(glyph, data))
            return {};
        // A negative contour count marks a composite. Its parts go onto pending, so nested
        // composites are followed without recursion.
        if (data.size() >= 10 && qint16(Read16(data, 0)) < 0 && !Components(data, pending))
            return {};
        kept.emplace(glyph, std::move(data));
    }

    QByteArray newGlyf;
    QByteArray newLoca;
    auto next = kept.begin();
    // Runs one past the last glyph to write the closing offset. With 4 glyphs, of which 0 (10
    // bytes) and 2 (20 bytes) are kept, the offsets are 0, 12, 12, 32, 32.
    for (quint32 glyph = 0; glyph <= count; ++glyph) {
        Append32(newLoca, quint32(newGlyf.size()));
        if (glyph < count && next != kept.end() && next->first == glyph) {
            newGlyf.append(next->second);
            // Each outline starts on a four-byte boundary, as some readers expect.
            newGlyf.append(QByteArray((4 - newGlyf.size() % 4) % 4, '\0'));
            ++next;
        }
    }
    Put16(head, kLocFormatOffset, 1);
    // Both the checksum of head and that of the whole file are taken with this field at zero.
    Put32(head, kCheckSumAdjustmentOffset, 0);

    // The map's ascending keys give the tag order that the table directory requires.
    std::map<quint32, QByteArray> tables{{kHead, head}, {kMaxp, maxp}, {kLoca, newLoca}, {kGlyf, newGlyf}};
    for (const std::uint32_t tag : {TrueTypeTag('h', 'h', 'e', 'a'), TrueTypeTag('h', 'm', 't', 'x'),
                                    TrueTypeTag('c', 'v', 't', ' '), TrueTypeTag('f', 'p', 'g', 'm'),
                                    TrueTypeTag('p', 'r', 'e', 'p')}) {
        const QByteArray data = table(tag);
        if (!data.isEmpty())
            tables.emplace(tag, data);
    }

    const quint32 numTables = quint32(tables.size());
    quint32 power = 1;
    quint32 log2 = 0;
    // Finds the largest power of two not above numTables for the directory's search fields: nine
    // tables give 8 and 3, so the fields are 128, 3 and 16.
    while (power * 2 <= numTables) {
        power *= 2;
        ++log2;
    }
    QByteArray font;
    Append32(font, 0x00010000);
    Append16(font, numTables);
    Append16(font, power * 16);
    Append16(font, log2);
    Append16(font, numTables * 16 - power * 16);
    quint32 at = 12 + 16 * numTables;
    qsizetype headAt = 0;
    for (const auto& [tag, data] : tables) {
        Append32(font, tag);
        Append32(font, CheckSum(data));
        Append32(font, at);
        Append32(font, quint32(data.size()));
        if (tag == kHead)
            headAt = at;
        // Offsets advance by the padded length while the directory records the real one; this must
        // match the padding written in the next loop.
        at += quint32((data.size() + 3) / 4 * 4);
    }
    for (const auto& [tag, data] : tables) {
        font.append(data);
        font.append(QByteArray((4 - data.size() % 4) % 4, '\0'));
    }
    Put32(font, headAt + kCheckSumAdjustmentOffset, 0xB1B0AFBAu - CheckSum(font));
    return font;
}
