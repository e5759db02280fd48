#pragma once
// The font program a PDF embeds for a TrueType face of which a document shows a few glyphs:
// the face's own tables with the outlines of those glyphs only. Glyph numbers are kept (the
// glyphs left out become empty), so that text written with the face's glyph numbers, as a CID
// font with the identity map reads it, needs no renumbering.
//
// Kept: head (its loca format set to long offsets), hhea, maxp, hmtx, cvt, fpgm and prep as they
// are, loca and glyf rebuilt. A composite glyph keeps the glyphs it is made of, and glyph 0 (the
// one shown for a missing character) is always kept.
#include <QtCore/QByteArray>

#include <cstdint>
#include <functional>
#include <vector>

/// A table of the face by its tag (as 'glyf' reads in the file); empty when it has none.
using TrueTypeTableReader = std::function<QByteArray(std::uint32_t tag)>;

/// The tag of a table from its four letters.
constexpr std::uint32_t TrueTypeTag(char a, char b, char c, char d)
{
    return (std::uint32_t(std::uint8_t(a)) << 24) | (std::uint32_t(std::uint8_t(b)) << 16)
           | (std::uint32_t(std::uint8_t(c)) << 8) | std::uint32_t(std::uint8_t(d));
}

/// The font file of the face with the outlines of glyphs (numbers past the face's last glyph are
/// ignored); empty when the face has no TrueType outlines (as a face with PostScript outlines) or
/// when its head, maxp, loca or glyf table is malformed.
QByteArray TrueTypeSubset(const TrueTypeTableReader& table, const std::vector<std::uint32_t>& glyphs);
