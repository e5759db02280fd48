/*
 * Writes a PDF of lines, rectangles, images and text to an output device, page by page. Drawing
 * calls append operators to the open page's stream, and text is placed from glyphs measured once
 * per font, or from Qt's shaping of the whole string where single glyphs won't do. Fonts and
 * images collect what the pages use under object numbers reserved ahead, so their objects can be
 * written only after the last page. Finish does that, adds the page tree and cross-reference
 * table, and must be the last call. A failed write stops further output and makes Finish return
 * false.
 */
#include "zandrel/report/ui/ListPdfWriter.h"

#include "zandrel/report/TrueTypeSubset.h"

#include <QtCore/QBuffer>
#include <QtCore/QDateTime>
#include <QtCore/QIODevice>
#include <QtGui/QGlyphRun>
#include <QtGui/QPainterPath>
#include <QtGui/QPdfWriter>
#include <QtGui/QTextLayout>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include <zlib.h>

namespace {

/// Compression of the page streams: the fastest level; the pages are repetitive enough that
/// higher levels gain little.
constexpr int kCompression = 1;
/// Glyphs of one Type 3 font (single-byte codes).
constexpr int kType3Glyphs = 256;

// The longest 64-bit number takes 20 characters with its sign, so the buffer can't be too small
// and the result's error code needs no look. to_chars also keeps the locale out of the output.
void AppendInt(std::string& out, qint64 value)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr - buffer);
}

/// value with up to three decimals, without trailing zeros.
void AppendReal(std::string& out, qreal value)
{
    // Rounding comes first and the rest is integer work, so no exponent can appear, which PDF
    // numbers don't allow. 0.24 becomes 240 and is written as 0.24; -0.0004 becomes 0 and is
    // written without a sign.
    const qint64 thousandths = std::llround(value * 1000.0);
    if (thousandths % 1000 == 0) {
        AppendInt(out, thousandths / 1000);
        return;
    }
    // The sign is written apart because the whole part may be zero: -0.5 is -500 thousandths, and
    // -500 / 1000 alone would lose the minus.
    if (thousandths < 0)
        out.push_back('-');
    const qint64 magnitude = thousandths < 0 ? -thousandths : thousandths;
    AppendInt(out, magnitude / 1000);
    out.push_back('.');
    int fraction = int(magnitude % 1000);
    char digits[3] = {char('0' + fraction / 100), char('0' + fraction / 10 % 10), char('0' + fraction % 10)};
    int length = 3;
    // The fraction isn't zero here, so a digit other than zero stops the loop: 250 is cut to 25,
    // and 5 stays 005.
    while (length > 1 && digits[length - 1] == '0')
        --length;
    out.append(digits, length);
}

// Writes exactly the given number of digits, padding with zeros and dropping higher bits: 0x41
// with four digits gives 0041.
void AppendHex(std::string& out, quint32 value, int digits)
{
    static const char hex[] = "0123456789ABCDEF";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out.push_back(hex[(value >> shift) & 0xF]);
}

/// A byte of a literal string: the delimiters, the escape and line ends escaped.
void AppendStringByte(std::string& out, quint32 byte)
{
    // An unescaped parenthesis could end the string early, and a PDF reader takes a raw carriage
    // return for a line feed. Either would change the glyph codes that these strings carry.
    switch (byte) {
    case '(':
    case ')':
    case '\\':
        out.push_back('\\');
        out.push_back(char(byte));
        break;
    case '\r':
        out.append("\\r");
        break;
    case '\n':
        out.append("\\n");
        break;
    default:
        out.push_back(char(byte));
        break;
    }
}

/// A colour as three fractions for rg or RG.
void AppendColor(std::string& out, QRgb rgb)
{
    AppendReal(out, qRed(rgb) / 255.0);
    out.push_back(' ');
    AppendReal(out, qGreen(rgb) / 255.0);
    out.push_back(' ');
    AppendReal(out, qBlue(rgb) / 255.0);
}

/// A text string of the document (its information, actual texts) in UTF-16 with its mark.
std::string TextString(const QString& text)
{
    // Hexadecimal needs no escaping, whatever the text holds. A character outside the basic plane
    // comes out as its two surrogates, as UTF-16 wants; "A" gives <FEFF0041>.
    std::string out("<FEFF");
    for (const QChar c : text)
        AppendHex(out, c.unicode(), 4);
    out.push_back('>');
    return out;
}

/// A name of the document made of letters and digits only.
std::string PdfName(const QString& text)
{
    // Other characters are dropped because a space or a slash would end the name in the file. A
    // family name with none of the accepted characters gives Font, so the name is never empty.
    std::string name;
    for (const QChar c : text) {
        if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-')
            name.push_back(char(c.unicode()));
    }
    return name.empty() ? std::string("Font") : name;
}

/// Scripts whose characters are drawn one glyph each, left to right, without shaping beyond
/// the kerning of pairs.
bool IsPlainScript(QChar::Script script)
{
    // A script that isn't listed goes to Qt's shaping, so leaving one out costs time but not
    // correctness. Common holds the digits, the space and much punctuation, which appear among
    // letters of the other scripts.
    switch (script) {
    case QChar::Script_Common:
    case QChar::Script_Latin:
    case QChar::Script_Greek:
    case QChar::Script_Cyrillic:
    case QChar::Script_Armenian:
    case QChar::Script_Georgian:
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Bopomofo:
        return true;
    default:
        return false;
    }
}

// Tells whether a character can be placed without regard to its neighbours. Marks, format
// characters and right-to-left characters depend on the text around them, and a lone surrogate
// isn't a character, so these are refused before the script is looked at.
bool IsPlainCharacter(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format:
    case QChar::Other_Control:
    case QChar::Other_Surrogate:
    case QChar::Other_NotAssigned:
        return false;
    default:
        break;
    }
    switch (QChar::direction(c)) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirRLI:
    case QChar::DirLRE:
    case QChar::DirLRO:
    case QChar::DirLRI:
    case QChar::DirFSI:
    case QChar::DirPDF:
    case QChar::DirPDI:
    case QChar::DirNSM:
        return false;
    default:
        break;
    }
    return IsPlainScript(QChar::script(c));
}

QTextOption LayoutOption()
{
    // As QPainter::drawText lays out a single line: trailing blanks count in its width.
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    return option;
}

/// A single-line layout of text in font on device.
struct LineLayout {
    QTextLayout layout;
    QTextLine line;

    LineLayout(const QString& text, const QFont& font, const QPaintDevice* device) : layout(text, font, device)
    {
        layout.setTextOption(LayoutOption());
        // Without the cache Qt may drop most of the layout's data at endLayout, while the glyph
        // runs are read after it.
        layout.setCacheEnabled(true);
        layout.beginLayout();
        line = layout.createLine();
        // The width of 16777216 units gives the line no reason to end early. The line is a handle
        // into the layout, so both live in this struct and must be used while it exists.
        if (line.isValid())
            line.setLineWidth(0x01000000);
        layout.endLayout();
    }
};

} // namespace

// What one character comes to in one font, filled in by CharInfo. Where plain is set, face is
// valid and the resource, code, width and ink below are filled in; where it isn't, they keep their
// defaults and mustn't be used.
struct CListPdfWriter::CharGlyph {
    int face = -1;
    quint32 glyph = 0;
    qreal advance = 0;
    /// Drawn with the cache; otherwise a text holding it is shaped whole.
    bool plain = false;
    // Tells a measured cell of the table from one still at its defaults. A character in the hash
    // needs no such mark, since being there says it.
    bool known = false;
    /// The PDF font and code of the glyph and its width there (for a plain character).
    int resource = 0;
    // The glyph number for a TrueType face, or the glyph's position in its Type 3 font.
    quint32 code = 0;
    qreal width = 0;
    /// Where its ink lies from its origin on the baseline (y downwards).
    QRectF ink;
};

/// Characters below this are looked up in a table rather than a hash (as are pairs of them).
constexpr char32_t kTableChars = 256;
// The table has 128 x 128 cells for each font, indexed by first * 128 + second, so A followed by V
// is cell 65 * 128 + 86 = 8406. Raising the limit grows it by the square.
constexpr char32_t kTablePairChars = 128;
/// A pair in the table not measured yet.
constexpr qreal kUnknownPair = std::numeric_limits<qreal>::infinity();
/// The texts shaped whole that a font keeps laid out; past this many it starts again.
constexpr qsizetype kMaxShapedTexts = 2048;

// A font as the caller asks for it, with what has been measured in it. One font may draw from
// several faces, since Qt takes characters that the font lacks from others.
struct CListPdfWriter::Font {
    QFont font;
    CharGlyph table[kTableChars];
    QHash<char32_t, CharGlyph> chars;
    /// Kerning of a pair by (first << 32 | second); NaN when the pair needs shaping.
    QHash<quint64, qreal> pairs;
    // A cell holds infinity until the pair is measured, then its kerning, or NaN when the pair
    // needs shaping.
    std::vector<qreal> pairTable = std::vector<qreal>(kTablePairChars * kTablePairChars, kUnknownPair);
    // The face that draws X, looked up at the first text placed glyph by glyph; -1 until then. It
    // sets the least height of a line.
    int primaryFace = -1;
    /// Texts Qt shapes whole, by text: a name is measured for its column and drawn on either
    /// side, and each of those would lay it out again.
    QHash<QString, ShapedText> shaped;
};

// One actual font behind the requested ones, shared by each Font that draws from it. It gathers
// the glyphs used while pages are made, and WriteFonts reads them at the end.
struct CListPdfWriter::Face {
    QRawFont raw;
    bool trueType = false;
    /// Has tables that can change the glyphs or positions of a pair of characters.
    bool pairFeatures = false;
    qreal ascent = 0;
    qreal descent = 0;
    qreal size = 0;
    /// The characters of each glyph used and its advance in device units.
    std::map<quint32, QString> characters;
    // The first advance noted for a glyph stays. The keys also serve as the list of glyphs that go
    // into the embedded font.
    std::map<quint32, qreal> advances;
    /// The CID font of a TrueType face; for other faces the Type 3 font and code of each glyph.
    int cidResource = -1;
    // The pair is the index into m_pdfFonts and the code within that font.
    std::map<quint32, std::pair<int, quint32>> type3Codes;
};

// A resolution below 1 is raised to 1, because the scale of a page divides by it.
CListPdfWriter::CListPdfWriter(QIODevice& out, const QPageLayout& layout, int resolution)
    : m_out(out), m_layout(layout), m_resolution(std::max(1, resolution))
{
    const QRect paint = m_layout.paintRectPixels(m_resolution);
    m_width = paint.width();
    m_height = paint.height();
    // Entry 0 belongs to the head of the free list in the cross-reference table, so an object's
    // number is also its index here.
    m_offsets.push_back(0);
    // These two numbers are reserved at once because each page refers to them, though the objects
    // themselves are written by Finish.
    m_pagesObject = NewObject();
    m_resourcesObject = NewObject();
}

// Defined here, where Font and Face are complete types, as the owning pointers need them to be for
// deletion.
CListPdfWriter::~CListPdfWriter() = default;

const QPaintDevice& CListPdfWriter::MeasuringDevice() const
{
    if (!m_measure) {
        // Never painted on: it gives the fonts the metrics a PDF page of this resolution has.
        auto* writer = new QPdfWriter(static_cast<QIODevice*>(nullptr));
        writer->setResolution(m_resolution);
        writer->setPageLayout(m_layout);
        const_cast<CListPdfWriter*>(this)->m_measure.reset(writer);
    }
    return *m_measure;
}

// Only reserves the number; BeginObject fills in the offset later. An object reserved but not
// begun would stand in the cross-reference table with offset 0, so each one reserved has to be
// written before the table.
int CListPdfWriter::NewObject()
{
    m_offsets.push_back(0);
    return int(m_offsets.size()) - 1;
}

// Notes where the object starts, for the cross-reference table. The caller writes the body and
// endobj before it begins another object, since objects can't nest.
void CListPdfWriter::BeginObject(int object)
{
    if (m_written == 0) {
        // The header goes out with the first object: until then the page layout may change.
        Write("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    }
    m_offsets[size_t(object)] = m_written;
    std::string head;
    AppendInt(head, object);
    head.append(" 0 obj\n");
    Write(head);
}

// After the first short write nothing more goes out. m_written grows only by complete writes and
// counts from the first byte written here, so it can serve as the offset of the next object.
void CListPdfWriter::Write(std::string_view bytes)
{
    if (m_failed)
        return;
    const qint64 written = m_out.write(bytes.data(), qint64(bytes.size()));
    if (written != qint64(bytes.size())) {
        m_failed = true;
        return;
    }
    m_written += written;
}

// Writes a whole stream object. The dictionary holds entries without the enclosing brackets;
// filter and length are added here. Compression comes before BeginObject because the length stands
// ahead of the data, and so that a failure leaves no object half written.
void CListPdfWriter::WriteStream(int object, std::string_view dictionary, std::string_view data)
{
    std::string& compressed = m_compressed;
    // compressBound gives the most that zlib can need for this input, so compress2 can't run out
    // of room. The member buffer keeps its capacity from one stream to the next.
    compressed.resize(compressBound(uLong(data.size())));
    uLongf length = uLongf(compressed.size());
    if (compress2(reinterpret_cast<Bytef*>(compressed.data()), &length, reinterpret_cast<const Bytef*>(data.data()),
                  uLong(data.size()), kCompression)
        != Z_OK) {
        m_failed = true;
        return;
    }
    compressed.resize(length);
    BeginObject(object);
    std::string head("<<");
    head.append(dictionary);
    head.append(" /Filter /FlateDecode /Length ");
    AppendInt(head, compressed.size());
    head.append(">>\nstream\n");
    Write(head);
    Write(compressed);
    Write("\nendstream\nendobj\n");
}

// Opens a page if none is open; the drawing methods call it before they append, so a page begins
// with its first content.
void CListPdfWriter::EnsurePage()
{
    if (m_pageOpen)
        return;
    m_pageOpen = true;
    m_page.clear();
    m_page.reserve(1 << 20);
    // A page's content starts from PDF's default colours and no font, whatever the page before had
    // set. Without this reset the first operators setting them would be left out.
    m_strokeSet = false;
    m_fillSet = false;
    m_textResource = -1;
    // Device units from the paint rectangle's top left, y downwards, as a QPdfWriter lays them.
    // Where the paint rectangle starts, as QPdfWriter places it: its device pixels in points.
    const qreal scale = 72.0 / m_resolution;
    const QPoint origin = m_layout.paintRectPixels(m_resolution).topLeft();
    // The matrix turns device units into points and flips y. At 300 dots per inch the scale is
    // 0.24; on a page 842 points high with the paint rectangle starting 100 pixels down, y = 0
    // lands at 842 - 24 = 818.
    AppendReal(m_page, scale);
    m_page.append(" 0 0 ");
    AppendReal(m_page, -scale);
    m_page.push_back(' ');
    AppendReal(m_page, origin.x() * scale);
    m_page.push_back(' ');
    AppendReal(m_page, m_layout.fullRectPoints().height() - origin.y() * scale);
    // Line width 0 means the thinnest line the output device can draw; the caps are square and the
    // joins bevelled.
    m_page.append(" cm\n0 w 2 J 2 j\n");
}

// Compresses and writes the page at once, so that only the open page's content is held in memory.
// Does nothing when no page is open.
void CListPdfWriter::EndPage()
{
    if (!m_pageOpen)
        return;
    m_pageOpen = false;
    const int content = NewObject();
    WriteStream(content, {}, m_page);
    m_page.clear();
    const int page = NewObject();
    // The order in this list is the order of the pages in the document.
    m_pageObjects.push_back(page);
    BeginObject(page);
    const QRectF full = m_layout.fullRectPoints();
    std::string dictionary("<</Type /Page /Parent ");
    AppendInt(dictionary, m_pagesObject);
    dictionary.append(" 0 R /Resources ");
    AppendInt(dictionary, m_resourcesObject);
    dictionary.append(" 0 R /MediaBox [0 0 ");
    AppendReal(dictionary, full.width());
    dictionary.push_back(' ');
    AppendReal(dictionary, full.height());
    dictionary.append("] /Contents ");
    AppendInt(dictionary, content);
    dictionary.append(" 0 R>>\nendobj\n");
    Write(dictionary);
}

// The first call makes a page on which nothing was drawn come out blank instead of vanishing. The
// last one opens the next page at once, so calling this after the final page adds a blank one.
void CListPdfWriter::NewPage()
{
    EnsurePage();
    EndPage();
    EnsurePage();
}

void CListPdfWriter::DrawLine(const QColor& color, int x1, int y1, int x2, int y2)
{
    EnsurePage();
    const QRgb rgb = color.rgb();
    // The colour is written only when it differs from the one in force on this page. DrawRect
    // shares this state, so whoever writes RG must update both members.
    if (!m_strokeSet || rgb != m_strokeColor) {
        AppendColor(m_page, rgb);
        m_page.append(" RG\n");
        m_strokeColor = rgb;
        m_strokeSet = true;
    }
    AppendInt(m_page, x1);
    m_page.push_back(' ');
    AppendInt(m_page, y1);
    m_page.append(" m ");
    AppendInt(m_page, x2);
    m_page.push_back(' ');
    AppendInt(m_page, y2);
    m_page.append(" l S\n");
}

void CListPdfWriter::DrawRect(const QColor& color, const QRect& rect)
{
    EnsurePage();
    const QRgb rgb = color.rgb();
    if (!m_strokeSet || rgb != m_strokeColor) {
        AppendColor(m_page, rgb);
        m_page.append(" RG\n");
        m_strokeColor = rgb;
        m_strokeSet = true;
    }
    // The outline runs from x to x + width, so a rectangle at 10 with width 5 has its right side
    // at 15, one past what QRect::right() returns.
    AppendInt(m_page, rect.x());
    m_page.push_back(' ');
    AppendInt(m_page, rect.y());
    m_page.push_back(' ');
    AppendInt(m_page, rect.width());
    m_page.push_back(' ');
    AppendInt(m_page, rect.height());
    m_page.append(" re S\n");
}

void CListPdfWriter::FillRect(const QRect& rect, const QColor& color)
{
    EnsurePage();
    const QRgb rgb = color.rgb();
    // The fill colour also paints text, so this state is shared with DrawText.
    if (!m_fillSet || rgb != m_fillColor) {
        AppendColor(m_page, rgb);
        m_page.append(" rg\n");
        m_fillColor = rgb;
        m_fillSet = true;
    }
    AppendInt(m_page, rect.x());
    m_page.push_back(' ');
    AppendInt(m_page, rect.y());
    m_page.push_back(' ');
    AppendInt(m_page, rect.width());
    m_page.push_back(' ');
    AppendInt(m_page, rect.height());
    m_page.append(" re f\n");
}

// The key stands for the picture: the first image drawn under a key is kept, and later calls with
// that key refer to it without looking at their own image. Its data is written once, by
// WriteImages.
void CListPdfWriter::DrawImage(const QRect& target, const QImage& image, qint64 key)
{
    if (image.isNull() || target.isEmpty())
        return;
    EnsurePage();
    auto found = m_imageByKey.find(key);
    if (found == m_imageByKey.end()) {
        // WriteImages reads the rows as QRgb values, which relies on this conversion.
        m_images.push_back({NewObject(), image.convertToFormat(QImage::Format_ARGB32)});
        found = m_imageByKey.insert(key, int(m_images.size()) - 1);
    }
    // The image space is the unit square with y upwards; our y runs down.
    m_page.append("q ");
    // For a target at 10, 20 of size 30 x 40 this gives 30 0 0 -40 10 60: the image's bottom edge
    // goes to y = 60 and its top to 60 - 40 = 20.
    AppendInt(m_page, target.width());
    m_page.append(" 0 0 ");
    AppendInt(m_page, -target.height());
    m_page.push_back(' ');
    AppendInt(m_page, target.x());
    m_page.push_back(' ');
    AppendInt(m_page, target.y() + target.height());
    m_page.append(" cm /Im");
    AppendInt(m_page, found.value());
    m_page.append(" Do Q\n");
}

// Equal fonts get the same index and so share their measurements. Fonts are held by pointer and
// not removed, so an index stays good and a reference to a font survives the list's growth.
int CListPdfWriter::AddFont(const QFont& font)
{
    for (size_t index = 0; index < m_fonts.size(); ++index) {
        if (m_fonts[index]->font == font)
            return int(index);
    }
    auto made = std::make_unique<Font>();
    made->font = font;
    m_fonts.push_back(std::move(made));
    return int(m_fonts.size()) - 1;
}

int CListPdfWriter::FaceOf(const QRawFont& raw)
{
    for (size_t index = 0; index < m_faces.size(); ++index) {
        if (m_faces[index]->raw == raw)
            return int(index);
    }
    auto face = std::make_unique<Face>();
    face->raw = raw;
    // Embedding as TrueType needs both outlines and their offsets; a face lacking either becomes
    // Type 3 fonts.
    face->trueType = !raw.fontTable("glyf").isEmpty() && !raw.fontTable("loca").isEmpty();
    // Without these tables nothing in the face can move or replace glyphs by pair, and the
    // measuring of pairs is skipped altogether.
    face->pairFeatures = !raw.fontTable("GPOS").isEmpty() || !raw.fontTable("GSUB").isEmpty()
                         || !raw.fontTable("kern").isEmpty() || !raw.fontTable("morx").isEmpty();
    face->ascent = raw.ascent();
    face->descent = raw.descent();
    face->size = raw.pixelSize();
    m_faces.push_back(std::move(face));
    return int(m_faces.size()) - 1;
}

// Measures a character on first use by laying it out alone. Measuring a plain one also enters its
// glyph in the document's fonts, even if only its width was asked for. The reference may point
// into a hash, so it holds only until another character is inserted.
const CListPdfWriter::CharGlyph& CListPdfWriter::CharInfo(Font& font, char32_t c)
{
    if (c < kTableChars && font.table[c].known)
        return font.table[c];
    if (c >= kTableChars) {
        const auto found = font.chars.constFind(c);
        if (found != font.chars.cend())
            return found.value();
    }
    CharGlyph info;
    info.known = true;
    const LineLayout single(QString::fromUcs4(&c, 1), font.font, &MeasuringDevice());
    const QList<QGlyphRun> runs = single.layout.glyphRuns();
    // One run with one glyph is what the placing of single glyphs can handle. Otherwise plain
    // stays false, and a text with this character is shaped whole.
    if (runs.size() == 1 && runs[0].glyphIndexes().size() == 1) {
        info.face = FaceOf(runs[0].rawFont());
        info.glyph = runs[0].glyphIndexes()[0];
        info.advance = single.line.naturalTextWidth();
        info.plain = IsPlainCharacter(c);
        // Noted for the font at once: a character measured is nearly always drawn too.
        if (info.plain) {
            Glyph placed;
            UseGlyph(info.face, info.glyph, QString::fromUcs4(&c, 1), info.advance, placed);
            info.resource = placed.resource;
            info.code = placed.code;
            info.width = placed.width;
            info.ink = runs[0].rawFont().boundingRect(info.glyph);
        }
    }
    if (c < kTableChars)
        return font.table[c] = info;
    return font.chars.insert(c, info).value();
}

// Gives the change in distance that the pair makes, or sets shaped when the two glyphs can't be
// placed on their own. The result is kept in the table for two characters below 128 and in the
// hash otherwise.
qreal CListPdfWriter::PairKerning(Font& font, char32_t a, char32_t b, bool& shaped)
{
    qreal* cell = a < kTablePairChars && b < kTablePairChars ? &font.pairTable[a * kTablePairChars + b] : nullptr;
    if (cell && *cell != kUnknownPair) {
        shaped = std::isnan(*cell);
        return shaped ? 0 : *cell;
    }
    const quint64 key = quint64(a) << 32 | b;
    auto found = font.pairs.constFind(key);
    if (found == font.pairs.cend()) {
        // NaN stays when the pair yields other glyphs than its characters do singly, such as a
        // ligature, or falls into two runs.
        qreal kerning = std::numeric_limits<qreal>::quiet_NaN();
        const char32_t both[2] = {a, b};
        const LineLayout pair(QString::fromUcs4(both, 2), font.font, &MeasuringDevice());
        const QList<QGlyphRun> runs = pair.layout.glyphRuns();
        // Layout and TextWidth have looked up both characters before they come here, so neither
        // call inserts and both references stay valid.
        const CharGlyph& first = CharInfo(font, a);
        const CharGlyph& second = CharInfo(font, b);
        if (runs.size() == 1 && runs[0].glyphIndexes().size() == 2 && runs[0].glyphIndexes()[0] == first.glyph
            && runs[0].glyphIndexes()[1] == second.glyph) {
            const QList<QPointF> positions = runs[0].positions();
            // What remains of the distance between the two origins after the first advance: with
            // an advance of 10 and the second glyph at 9.2, the kerning is -0.8.
            kerning = positions[1].x() - positions[0].x() - first.advance;
        }
        if (cell) {
            *cell = kerning;
            shaped = std::isnan(kerning);
            return shaped ? 0 : kerning;
        }
        found = font.pairs.insert(key, kerning);
    }
    shaped = std::isnan(found.value());
    return shaped ? 0 : found.value();
}

// Enters a glyph in the document's fonts and fills in the resource, code and width of placed; its
// position is the caller's work. The index must come from FaceOf.
void CListPdfWriter::UseGlyph(int faceIndex, quint32 glyph, const QString& characters, qreal advance, Glyph& placed)
{
    Face& face = *m_faces[size_t(faceIndex)];
    // emplace keeps the earlier entry, so the width used here is the one WriteFonts will write,
    // even if a later call brings another advance.
    const auto noted = face.advances.emplace(glyph, advance).first;
    if (!characters.isEmpty())
        face.characters.emplace(glyph, characters);
    // The pen moves by the width the font's table gives, rounded as it is written there.
    const qreal size = face.size > 0 ? face.size : 1;
    // An advance of 6.67 at size 12 stands in the table as 555.833 thousandths, so the pen is
    // taken to move 6.669996. DrawText makes up the difference.
    placed.width = std::round(noted->second / size * 1000.0 * 1000.0) / 1000.0 / 1000.0 * size;
    if (face.trueType) {
        if (face.cidResource < 0) {
            m_pdfFonts.push_back({faceIndex, NewObject(), false, {}});
            face.cidResource = int(m_pdfFonts.size()) - 1;
        }
        placed.resource = face.cidResource;
        placed.code = glyph;
        return;
    }
    auto code = face.type3Codes.find(glyph);
    if (code == face.type3Codes.end()) {
        int resource = -1;
        // Fonts are only appended, so the highest index among the face's codes is its newest font,
        // the only one that may have room. The 257th glyph opens another font and gets code 0
        // there.
        for (auto it = face.type3Codes.begin(); it != face.type3Codes.end(); ++it)
            resource = std::max(resource, it->second.first);
        if (resource < 0 || m_pdfFonts[size_t(resource)].glyphs.size() >= size_t(kType3Glyphs)) {
            m_pdfFonts.push_back({faceIndex, NewObject(), true, {}});
            resource = int(m_pdfFonts.size()) - 1;
        }
        // The position in this list becomes the code, and WriteFonts writes the glyph procedures
        // in the same order. Reordering the list would make texts already written show other
        // glyphs.
        m_pdfFonts[size_t(resource)].glyphs.push_back(glyph);
        code = face.type3Codes.emplace(glyph, std::make_pair(resource, quint32(m_pdfFonts[size_t(resource)].glyphs.size() - 1)))
                   .first;
    }
    placed.resource = code->second.first;
    placed.code = code->second.second;
}

// Places the text glyph by glyph from x = 0 and returns its width. With advances of 10 and 8 and a
// kerning of -1, the second glyph is at 9 and the width is 17. On meeting a character or pair that
// needs shaping it drops what it has, sets complex and lets Qt shape the whole text.
qreal CListPdfWriter::Layout(Font& font, const QString& text, std::vector<Glyph>& glyphs, bool& complex)
{
    glyphs.clear();
    complex = false;
    qreal x = 0;
    char32_t previous = 0;
    int previousFace = -1;
    const qsizetype length = text.size();
    for (qsizetype at = 0; at < length;) {
        char32_t c = text[at].unicode();
        qsizetype next = at + 1;
        // A surrogate without its partner stays as it is; IsPlainCharacter refuses it, and the
        // text is shaped whole.
        if (QChar::isHighSurrogate(c) && next < length && text[next].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(char16_t(c), text[next].unicode());
            ++next;
        }
        const CharGlyph& info = CharInfo(font, c);
        if (!info.plain) {
            complex = true;
            return LayoutShaped(font, text, glyphs);
        }
        // Kerning applies only within one face. previousFace starts at -1, which no plain
        // character has, so the first glyph skips this.
        if (previousFace == info.face && m_faces[size_t(info.face)]->pairFeatures) {
            bool shaped = false;
            x += PairKerning(font, previous, c, shaped);
            if (shaped) {
                complex = true;
                return LayoutShaped(font, text, glyphs);
            }
        }
        Glyph placed;
        placed.x = x;
        placed.resource = info.resource;
        placed.code = info.code;
        placed.width = info.width;
        placed.blank = c == U' ';
        placed.ink = info.ink;
        glyphs.push_back(placed);
        x += info.advance;
        previous = c;
        previousFace = info.face;
        at = next;
    }
    return x;
}

// Gives the cached layout of a text that Qt shapes. With place false the sizes are enough and no
// glyph enters the document; with place true the glyphs are there too. The reference holds only
// until a call that inserts or clears.
const CListPdfWriter::ShapedText& CListPdfWriter::Shaped(Font& font, const QString& text, bool place)
{
    auto found = font.shaped.find(text);
    // An entry that was only measured has no glyphs, so a request to place them lays the text out
    // again.
    if (found != font.shaped.end() && (found->placed || !place))
        return *found;
    const LineLayout layout(text, font.font, &MeasuringDevice());
    if (found == font.shaped.end()) {
        if (font.shaped.size() >= kMaxShapedTexts)
            font.shaped.clear();
        found = font.shaped.insert(text, ShapedText());
    }
    ShapedText& shaped = *found;
    shaped.width = layout.line.naturalTextWidth();
    shaped.ascent = layout.line.ascent();
    shaped.descent = layout.line.descent();
    if (!place)
        return shaped;
    // The glyphs go into the document's fonts only when the text is drawn.
    shaped.glyphs.clear();
    for (const QGlyphRun& run : layout.layout.glyphRuns()) {
        const int face = FaceOf(run.rawFont());
        const QList<quint32> indexes = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        const QList<QPointF> advances = run.rawFont().advancesForGlyphIndexes(indexes);
        for (qsizetype i = 0; i < indexes.size(); ++i) {
            Glyph placed;
            placed.x = positions[i].x();
            // Qt counts a glyph's y from the top of the line; taking off the ascent makes it
            // relative to the baseline, where it is 0.
            placed.y = positions[i].y() - shaped.ascent;
            // No characters are passed, because shaped glyphs needn't match characters one for
            // one. DrawText gives the text itself as ActualText instead.
            UseGlyph(face, indexes[i], QString(), i < advances.size() ? advances[i].x() : 0, placed);
            shaped.glyphs.push_back(placed);
        }
    }
    shaped.placed = true;
    return shaped;
}

qreal CListPdfWriter::LayoutShaped(Font& font, const QString& text, std::vector<Glyph>& glyphs)
{
    const ShapedText& shaped = Shaped(font, text, true);
    // Copied, because the cache entry may be cleared by a later text while the caller still works
    // on its glyphs.
    glyphs = shaped.glyphs;
    return shaped.width;
}

// Walks the text as Layout does, but without placing glyphs. The two must keep the same rules for
// surrogates, kerning and shaping, or a column would be measured with another width than its text
// is drawn with.
qreal CListPdfWriter::TextWidth(int fontIndex, const QString& text)
{
    Font& font = *m_fonts[size_t(fontIndex)];
    qreal x = 0;
    char32_t previous = 0;
    int previousFace = -1;
    const qsizetype length = text.size();
    for (qsizetype at = 0; at < length;) {
        char32_t c = text[at].unicode();
        qsizetype next = at + 1;
        if (QChar::isHighSurrogate(c) && next < length && text[next].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(char16_t(c), text[next].unicode());
            ++next;
        }
        const CharGlyph& info = CharInfo(font, c);
        if (!info.plain)
            return Shaped(font, text, false).width;
        if (previousFace == info.face && m_faces[size_t(info.face)]->pairFeatures) {
            bool shaped = false;
            x += PairKerning(font, previous, c, shaped);
            if (shaped)
                return Shaped(font, text, false).width;
        }
        x += info.advance;
        previous = c;
        previousFace = info.face;
        at = next;
    }
    return x;
}

// Draws one line of text, centred vertically in the rectangle; only the horizontal part of the
// alignment is looked at. The glyphs are laid out from 0, shifted to their place, and written as
// strings with corrections between them.
void CListPdfWriter::DrawText(int fontIndex, const QColor& color, const QRect& rect, Qt::Alignment alignment,
                              const QString& text)
{
    if (text.isEmpty())
        return;
    Font& font = *m_fonts[size_t(fontIndex)];
    std::vector<Glyph>& glyphs = m_glyphs;
    bool complex = false;
    const qreal width = Layout(font, text, glyphs, complex);
    // The line is as high as the highest face it uses, as Qt makes it.
    qreal ascent = 0;
    qreal descent = 0;
    if (complex) {
        // Layout has just put this text in the cache, so this only fetches its ascent and descent.
        const ShapedText& shaped = Shaped(font, text, false);
        ascent = shaped.ascent;
        descent = shaped.descent;
    } else {
        if (font.primaryFace < 0)
            font.primaryFace = CharInfo(font, U'X').face;
        if (font.primaryFace >= 0) {
            ascent = m_faces[size_t(font.primaryFace)]->ascent;
            descent = m_faces[size_t(font.primaryFace)]->descent;
        }
        for (const Glyph& glyph : glyphs) {
            const Face& face = *m_faces[size_t(m_pdfFonts[size_t(glyph.resource)].face)];
            ascent = std::max(ascent, face.ascent);
            descent = std::max(descent, face.descent);
        }
    }
    const qreal height = ascent + descent;
    // In a rectangle 30 high, an ascent of 12 and a descent of 4 leave 14, so the line starts 7
    // down and the baseline lies at 19.
    const qreal yOffset = (rect.height() - height) / 2;
    qreal xOffset = 0;
    if (alignment & Qt::AlignRight)
        xOffset = rect.width() - width;
    else if (alignment & Qt::AlignHCenter)
        xOffset = (rect.width() - width) / 2;
    const QRectF bounds(rect.x() + xOffset, rect.y() + yOffset, width, height);
    const qreal left = rect.x() + xOffset;
    const qreal baseline = rect.y() + yOffset + ascent;
    // Qt clips a text whose line passes its rectangle; where no glyph's ink reaches past it,
    // the clip would cut nothing and is left out.
    bool clip = !QRectF(rect).contains(bounds);
    // The ink of shaped glyphs isn't known here, so a shaped text that passes its rectangle keeps
    // the clip.
    if (clip && !complex) {
        clip = false;
        for (const Glyph& glyph : glyphs) {
            if (glyph.blank)
                continue;
            const QRectF ink = glyph.ink.translated(left + glyph.x, baseline + glyph.y);
            if (ink.left() < rect.x() || ink.right() > rect.x() + rect.width() || ink.top() < rect.y()
                || ink.bottom() > rect.y() + rect.height()) {
                clip = true;
                break;
            }
        }
    }

    // Blanks before and after the text show nothing: the glyphs between are placed on their own.
    size_t first = 0;
    // Only blanks at the ends go; those between words stay in the strings. A text of blanks alone
    // returns before EnsurePage and so opens no page.
    size_t end = glyphs.size();
    while (first < end && glyphs[first].blank)
        ++first;
    while (end > first && glyphs[end - 1].blank)
        --end;
    if (first == end)
        return;

    EnsurePage();
    const QRgb rgb = color.rgb();
    // Set ahead of the clip's q, because the matching Q would undo a colour set inside while
    // m_fillColor still remembered it.
    if (!m_fillSet || rgb != m_fillColor) {
        AppendColor(m_page, rgb);
        m_page.append(" rg\n");
        m_fillColor = rgb;
        m_fillSet = true;
    }
    if (clip) {
        m_page.append("q ");
        AppendInt(m_page, rect.x());
        m_page.push_back(' ');
        AppendInt(m_page, rect.y());
        m_page.push_back(' ');
        AppendInt(m_page, rect.width());
        m_page.push_back(' ');
        AppendInt(m_page, rect.height());
        m_page.append(" re W n\n");
    }
    const int fontBefore = m_textResource;
    if (complex) {
        // Shaped glyphs have no characters noted for them, so the text is attached here for
        // searching and copying.
        m_page.append("/Span <</ActualText ");
        m_page.append(TextString(text));
        m_page.append(">> BDC\n");
    }
    m_page.append("BT\n");
    int resource = -1;
    bool open = false;
    qreal pen = 0;
    // NaN differs from every number, so the first glyph is sure to write a text matrix.
    qreal lineY = std::numeric_limits<qreal>::quiet_NaN();
    qreal size = 1;
    for (size_t index = first; index < end; ++index) {
        const Glyph& glyph = glyphs[index];
        const PdfFont& pdfFont = m_pdfFonts[size_t(glyph.resource)];
        const Face& face = *m_faces[size_t(pdfFont.face)];
        const qreal x = left + glyph.x;
        const qreal y = baseline + glyph.y;
        if (glyph.resource != resource) {
            // A TJ array belongs to one font, so it has to be closed before Tf. The pen is kept: a
            // font change doesn't move the text position.
            if (open)
                m_page.append(")] TJ\n");
            open = false;
            resource = glyph.resource;
            size = face.size > 0 ? face.size : 1;
            if (resource != m_textResource) {
                m_page.append("/F");
                AppendInt(m_page, resource);
                m_page.push_back(' ');
                AppendReal(m_page, size);
                m_page.append(" Tf\n");
                m_textResource = resource;
            }
        }
        if (y != lineY) {
            if (open)
                m_page.append(")] TJ\n");
            open = false;
            // The page's matrix turns y downwards, which would show glyphs upside down; -1 turns
            // them upright again.
            m_page.append("1 0 0 -1 ");
            AppendReal(m_page, x);
            m_page.push_back(' ');
            AppendReal(m_page, y);
            m_page.append(" Tm\n");
            lineY = y;
            pen = x;
        }
        if (!open) {
            m_page.append("[(");
            open = true;
        }
        // The next glyph's place against where the last one's width left the pen.
        const qreal adjust = std::round((pen - x) / size * 1000.0 * 1000.0) / 1000.0;
        if (adjust != 0) {
            m_page.append(") ");
            AppendReal(m_page, adjust);
            m_page.append(" (");
        }
        // A TrueType face is addressed with two-byte codes, high byte first, and a Type 3 font
        // with one byte.
        if (!pdfFont.type3)
            AppendStringByte(m_page, (glyph.code >> 8) & 0xFF);
        AppendStringByte(m_page, glyph.code & 0xFF);
        // Counts from the exact place of the glyph, so rounding in the width is corrected at the
        // next glyph instead of adding up along the line.
        pen = x + glyph.width;
    }
    if (open)
        m_page.append(")] TJ\n");
    m_page.append("ET\n");
    if (complex)
        m_page.append("EMC\n");
    if (clip) {
        m_page.append("Q\n");
        // The font set inside the clip ended with it.
        m_textResource = fontBefore;
    }
}

// Maps codes to characters for searching and copying. The keys are glyph numbers for a TrueType
// face and codes for a Type 3 font.
std::string CListPdfWriter::ToUnicodeMap(const std::map<quint32, QString>& map) const
{
    std::string cmap("/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                    "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                    "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                    "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n");
    auto it = map.begin();
    while (it != map.end()) {
        int chunk = 0;
        std::string lines;
        // A bfchar block may hold at most 100 entries, so 250 of them make blocks of 100, 100 and
        // 50. The count stands ahead of the entries, which is why they are gathered first.
        for (; it != map.end() && chunk < 100; ++it, ++chunk) {
            lines.push_back('<');
            AppendHex(lines, it->first, 4);
            lines.append("> <");
            for (const QChar c : it->second)
                AppendHex(lines, c.unicode(), 4);
            lines.append(">\n");
        }
        AppendInt(cmap, chunk);
        cmap.append(" beginbfchar\n");
        cmap.append(lines);
        cmap.append("endbfchar\n");
    }
    cmap.append("endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n");
    return cmap;
}

// Writes the objects of each font the pages used. It has to follow the last page, since a text
// drawn later could add glyphs or fonts.
void CListPdfWriter::WriteFonts()
{
    for (size_t index = 0; index < m_pdfFonts.size(); ++index) {
        const PdfFont& pdfFont = m_pdfFonts[index];
        const Face& face = *m_faces[size_t(pdfFont.face)];
        const qreal size = face.size > 0 ? face.size : 1;
        // Rounds as UseGlyph does; if the two differed, the pen assumed in DrawText would drift
        // from the reader's.
        const auto width = [&](quint32 glyph) {
            const auto found = face.advances.find(glyph);
            return found == face.advances.end() ? 0.0 : std::round(found->second / size * 1000.0 * 1000.0) / 1000.0;
        };
        // A subset tag of six capitals, from the font's number, as subsets are named.
        std::string baseName;
        // Digits to the base 26, lowest first: font 0 gives AAAAAA and font 27 gives BBAAAA. The
        // number differs for each font, which keeps two subsets of one family apart.
        for (int letter = 0, n = int(index); letter < 6; ++letter, n /= 26)
            baseName.push_back(char('A' + n % 26));
        baseName.push_back('+');
        // A stand-in face (the boxes drawn for characters no font has) has no family to name.
        if (!face.raw.fontTable("name").isEmpty())
            baseName.append(PdfName(face.raw.familyName() + face.raw.styleName()));
        else
            baseName.append("Font");

        std::vector<quint32> used;
        for (const auto& [glyph, advance] : face.advances)
            used.push_back(glyph);

        if (!pdfFont.type3) {
            const QByteArray program = TrueTypeSubset(
                [&](std::uint32_t tag) {
                    // Unpacks the tag from its highest byte down, so 0x676C7966 becomes the
                    // letters glyf.
                    const char name[4] = {char(tag >> 24), char(tag >> 16), char(tag >> 8), char(tag)};
                    return face.raw.fontTable(name);
                },
                used);
            const int cid = NewObject();
            const int descriptor = NewObject();
            // An object is reserved only if there is a program to write; otherwise the descriptor
            // names no font file and the reader has to substitute a font.
            const int file = program.isEmpty() ? 0 : NewObject();
            const int toUnicode = NewObject();
            BeginObject(pdfFont.object);
            std::string type0("<</Type /Font /Subtype /Type0 /BaseFont /");
            type0.append(baseName);
            // Identity-H and the identity CIDToGIDMap below make the two-byte code the glyph
            // number itself, so the subset has to keep the face's glyph numbers.
            type0.append(" /Encoding /Identity-H /DescendantFonts [");
            AppendInt(type0, cid);
            type0.append(" 0 R] /ToUnicode ");
            AppendInt(type0, toUnicode);
            type0.append(" 0 R>>\nendobj\n");
            Write(type0);

            BeginObject(cid);
            std::string descendant("<</Type /Font /Subtype /CIDFontType2 /BaseFont /");
            descendant.append(baseName);
            descendant.append(" /CIDSystemInfo <</Registry (Adobe) /Ordering (Identity) /Supplement 0>> /FontDescriptor ");
            AppendInt(descendant, descriptor);
            // Glyphs without an entry in W get width 0; each glyph used has its own entry.
            descendant.append(" 0 R /CIDToGIDMap /Identity /DW 0 /W [");
            for (const quint32 glyph : used) {
                AppendInt(descendant, glyph);
                descendant.append(" [");
                AppendReal(descendant, width(glyph));
                descendant.append("] ");
            }
            descendant.append("]>>\nendobj\n");
            Write(descendant);

            BeginObject(descriptor);
            // Turns device units into thousandths of the font size: an ascent of 45 at size 50 is
            // written as 900. The descent is positive in Qt and negative in PDF.
            const qreal unit = 1000.0 / size;
            std::string fd("<</Type /FontDescriptor /FontName /");
            fd.append(baseName);
            fd.append(" /Flags 4 /FontBBox [");
            AppendReal(fd, -face.raw.averageCharWidth() * unit);
            fd.push_back(' ');
            AppendReal(fd, -face.descent * unit);
            fd.push_back(' ');
            AppendReal(fd, face.raw.maxCharWidth() * unit);
            fd.push_back(' ');
            AppendReal(fd, face.ascent * unit);
            fd.append("] /ItalicAngle 0 /Ascent ");
            AppendReal(fd, face.ascent * unit);
            fd.append(" /Descent ");
            AppendReal(fd, -face.descent * unit);
            fd.append(" /CapHeight ");
            AppendReal(fd, face.raw.capHeight() * unit);
            fd.append(" /StemV 80");
            if (!program.isEmpty()) {
                fd.append(" /FontFile2 ");
                AppendInt(fd, file);
                fd.append(" 0 R");
            }
            fd.append(">>\nendobj\n");
            Write(fd);
            if (!program.isEmpty()) {
                // Length1 is the program's size before compression, while the length that
                // WriteStream adds is the compressed one.
                std::string fileDictionary(" /Length1 ");
                AppendInt(fileDictionary, program.size());
                WriteStream(file, fileDictionary, std::string_view(program.constData(), size_t(program.size())));
            }
            WriteStream(toUnicode, {}, ToUnicodeMap(face.characters));
            continue;
        }

        // A face without TrueType outlines: its glyphs drawn from their outlines, in the colour
        // of the text (d0), in units of a thousandth of the font size.
        const int procsObject = NewObject();
        const int toUnicode = NewObject();
        std::vector<int> procs;
        std::map<quint32, QString> codes;
        for (size_t code = 0; code < pdfFont.glyphs.size(); ++code) {
            const quint32 glyph = pdfFont.glyphs[code];
            // The characters are noted by glyph but the map needs codes, so they are carried over
            // here. A glyph met only in shaped texts has none and gets no entry.
            const auto characters = face.characters.find(glyph);
            if (characters != face.characters.end())
                codes.emplace(quint32(code), characters->second);
            std::string proc;
            AppendReal(proc, width(glyph));
            proc.append(" 0 d0\n");
            // A stand-in face (no font has the character) draws each glyph as a filled box, as
            // Qt draws it; a real face draws the glyph's outline.
            QPainterPath path;
            if (face.raw.fontTable("head").isEmpty())
                path.addRect(face.raw.boundingRect(glyph));
            else
                path = face.raw.pathForGlyph(glyph);
            const qreal unit = 1000.0 / size;
            const auto point = [&](const QPointF& at) {
                // Outlines have y downwards and glyph space has it upwards, so y changes sign: the
                // point 5, -8 at size 10 is written as 500 800.
                AppendReal(proc, at.x() * unit);
                proc.push_back(' ');
                AppendReal(proc, -at.y() * unit);
            };
            for (int i = 0; i < path.elementCount(); ++i) {
                const QPainterPath::Element element = path.elementAt(i);
                if (element.isMoveTo()) {
                    point(element);
                    proc.append(" m\n");
                } else if (element.isLineTo()) {
                    point(element);
                    proc.append(" l\n");
                } else if (element.isCurveTo() && i + 2 < path.elementCount()) {
                    // Qt keeps a cubic curve as three elements in a row: two control points and
                    // the end. The index then skips the two already written.
                    point(element);
                    proc.push_back(' ');
                    point(path.elementAt(i + 1));
                    proc.push_back(' ');
                    point(path.elementAt(i + 2));
                    proc.append(" c\n");
                    i += 2;
                }
            }
            // Glyph outlines fill by winding, as Qt fills them.
            proc.append("f\n");
            const int object = NewObject();
            WriteStream(object, {}, proc);
            procs.push_back(object);
        }
        BeginObject(procsObject);
        std::string procDictionary("<<");
        // The names g0, g1 and so on must match those in the Differences array below, which ties
        // each code to its procedure.
        for (size_t code = 0; code < procs.size(); ++code) {
            procDictionary.append(" /g");
            AppendInt(procDictionary, qint64(code));
            procDictionary.push_back(' ');
            AppendInt(procDictionary, procs[code]);
            procDictionary.append(" 0 R");
        }
        procDictionary.append(">>\nendobj\n");
        Write(procDictionary);

        BeginObject(pdfFont.object);
        // The font matrix of 0.001 matches the thousandths in which the procedures and widths are
        // written. A bounding box of four zeros tells the reader to assume no bounds.
        std::string type3("<</Type /Font /Subtype /Type3 /FontBBox [0 0 0 0] /FontMatrix [0.001 0 0 0.001 0 0] "
                         "/Resources <<>> /CharProcs ");
        AppendInt(type3, procsObject);
        type3.append(" 0 R /Encoding <</Type /Encoding /Differences [0");
        for (size_t code = 0; code < procs.size(); ++code) {
            type3.append(" /g");
            AppendInt(type3, qint64(code));
        }
        type3.append("]>> /FirstChar 0 /LastChar ");
        // UseGlyph adds a glyph right after it makes a Type 3 font, so there is at least one and
        // this can't be -1.
        AppendInt(type3, qint64(procs.size()) - 1);
        type3.append(" /Widths [");
        for (const quint32 glyph : pdfFont.glyphs) {
            AppendReal(type3, width(glyph));
            type3.push_back(' ');
        }
        type3.append("] /ToUnicode ");
        AppendInt(type3, toUnicode);
        type3.append(" 0 R>>\nendobj\n");
        Write(type3);
        WriteStream(toUnicode, {}, ToUnicodeMap(codes));
    }
}

// Splits each picture into colour and alpha, since a PDF image holds its transparency in an image
// of its own.
void CListPdfWriter::WriteImages()
{
    for (const Image& image : m_images) {
        const QImage& source = image.image;
        QByteArray rgb;
        QByteArray alpha;
        rgb.reserve(qsizetype(source.width()) * source.height() * 3);
        bool opaque = true;
        for (int y = 0; y < source.height(); ++y) {
            // Goes row by row through constScanLine, so nothing depends on how the rows lie in
            // memory.
            const auto* line = reinterpret_cast<const QRgb*>(source.constScanLine(y));
            for (int x = 0; x < source.width(); ++x) {
                rgb.append(char(qRed(line[x])));
                rgb.append(char(qGreen(line[x])));
                rgb.append(char(qBlue(line[x])));
                alpha.append(char(qAlpha(line[x])));
                opaque = opaque && qAlpha(line[x]) == 255;
            }
        }
        std::string size(" /Width ");
        AppendInt(size, source.width());
        size.append(" /Height ");
        AppendInt(size, source.height());
        size.append(" /BitsPerComponent 8");
        std::string dictionary("/Type /XObject /Subtype /Image");
        dictionary.append(size);
        dictionary.append(" /ColorSpace /DeviceRGB");
        if (!opaque) {
            // The mask is written out before the image begins; until then the image's dictionary
            // is just a string, so the two objects don't mix. A fully opaque picture gets no mask.
            const int mask = NewObject();
            dictionary.append(" /SMask ");
            AppendInt(dictionary, mask);
            dictionary.append(" 0 R");
            WriteStream(mask, "/Type /XObject /Subtype /Image /ColorSpace /DeviceGray" + size,
                        std::string_view(alpha.constData(), size_t(alpha.size())));
        }
        WriteStream(image.object, dictionary, std::string_view(rgb.constData(), size_t(rgb.size())));
    }
}

// Completes the file; call it once, after all drawing. The result is false if any write or
// compression failed on the way, and the output is then unusable.
bool CListPdfWriter::Finish()
{
    // Makes a document on which nothing was drawn come out with one blank page.
    EnsurePage();
    EndPage();
    WriteFonts();
    WriteImages();

    BeginObject(m_resourcesObject);
    std::string resources("<</ProcSet [/PDF /Text /ImageB /ImageC] /Font <<");
    // The numbers after F and Im are the list indexes that DrawText and DrawImage put in the page
    // streams.
    for (size_t index = 0; index < m_pdfFonts.size(); ++index) {
        resources.append(" /F");
        AppendInt(resources, qint64(index));
        resources.push_back(' ');
        AppendInt(resources, m_pdfFonts[index].object);
        resources.append(" 0 R");
    }
    resources.append(">> /XObject <<");
    for (size_t index = 0; index < m_images.size(); ++index) {
        resources.append(" /Im");
        AppendInt(resources, qint64(index));
        resources.push_back(' ');
        AppendInt(resources, m_images[index].object);
        resources.append(" 0 R");
    }
    resources.append(">>>>\nendobj\n");
    Write(resources);

    BeginObject(m_pagesObject);
    std::string pages("<</Type /Pages /Count ");
    AppendInt(pages, qint64(m_pageObjects.size()));
    pages.append(" /Kids [");
    for (const int page : m_pageObjects) {
        AppendInt(pages, page);
        pages.append(" 0 R ");
    }
    pages.append("]>>\nendobj\n");
    Write(pages);

    const int catalog = NewObject();
    BeginObject(catalog);
    std::string catalogText("<</Type /Catalog /Pages ");
    AppendInt(catalogText, m_pagesObject);
    catalogText.append(" 0 R>>\nendobj\n");
    Write(catalogText);

    const int info = NewObject();
    BeginObject(info);
    std::string infoText("<</Title ");
    infoText.append(TextString(m_title));
    infoText.append(" /Creator ");
    infoText.append(TextString(m_creator));
    infoText.append(" /Producer ");
    infoText.append(TextString(m_creator));
    infoText.append(" /CreationDate (D:");
    infoText.append(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddhhmmss")).toLatin1());
    infoText.append("Z)>>\nendobj\n");
    Write(infoText);

    // Taken before the table is written, since startxref must give the offset of the word xref.
    const qint64 xref = m_written;
    std::string table("xref\n0 ");
    // The count includes the free entry 0, so it is one more than the number of objects. No object
    // may be reserved after this point.
    AppendInt(table, qint64(m_offsets.size()));
    table.append("\n0000000000 65535 f \n");
    for (size_t object = 1; object < m_offsets.size(); ++object) {
        char entry[32];
        // Readers find entries by position, so each must be exactly 20 bytes: ten digits, a space,
        // five digits, a space, n, and a two-byte line end made of a space and a line feed.
        std::snprintf(entry, sizeof entry, "%010lld 00000 n \n", static_cast<long long>(m_offsets[object]));
        table.append(entry);
    }
    table.append("trailer\n<</Size ");
    AppendInt(table, qint64(m_offsets.size()));
    table.append(" /Root ");
    AppendInt(table, catalog);
    table.append(" 0 R /Info ");
    AppendInt(table, info);
    table.append(" 0 R>>\nstartxref\n");
    AppendInt(table, xref);
    table.append("\n%%EOF\n");
    Write(table);
    return !m_failed;
}
