#pragma once
// CListPdfWriter: a small PDF writer for pages of a table: lines, framed and filled rectangles,
// single-line texts and small images, nothing else. It draws as QPainter would on a QPdfWriter
// of the same page layout and resolution (same text positions, fonts and clipping) at a small
// part of the cost: a character's glyph and advance are looked up once per font (and the kerning
// of a pair of characters once per pair) instead of shaping every text, and each page is written
// out, compressed, when the next starts, so memory does not grow with the pages.
//
// Texts are written in the fonts Qt chooses for them, fallbacks for other scripts included,
// embedded at the end: a TrueType face as a CID font whose glyphs are numbered as in the face
// (Identity-H), with only the glyphs used; a face without TrueType outlines as Type 3 fonts made
// of the glyphs' outlines. Each has a ToUnicode map, so the text is searchable and copyable;
// a text that needs full shaping (right-to-left or joined scripts, marks) is laid out by Qt
// and also carries its characters as the text's actual text.
//
// Lengths are device units (1/resolution inch) from the top left of the page's paint rectangle,
// as on a QPdfWriter with that resolution and page layout; x grows right, y down.
#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QImage>
#include <QtGui/QPageLayout>
#include <QtGui/QRawFont>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QIODevice;
class QPaintDevice;

class CListPdfWriter {
public:
    /// Writes to out (open for writing, not owned) pages of layout at resolution dots per inch.
    CListPdfWriter(QIODevice& out, const QPageLayout& layout, int resolution);
    ~CListPdfWriter();
    CListPdfWriter(const CListPdfWriter&) = delete;
    CListPdfWriter& operator=(const CListPdfWriter&) = delete;

    /// The document's title and creator in its information.
    void SetTitle(const QString& title) { m_title = title; }
    void SetCreator(const QString& creator) { m_creator = creator; }

    /// Width and height of the paint rectangle of a page in device units.
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    /// A paint device of this resolution whose fonts measure as the writer's do (for QFontMetrics).
    const QPaintDevice& MeasuringDevice() const;

    // ---- Drawing on the current page (the first page starts with the first drawing) --------------
    /// Ends the current page and starts the next one.
    void NewPage();
    /// A line one device pixel wide from (x1, y1) to (x2, y2).
    void DrawLine(const QColor& color, int x1, int y1, int x2, int y2);
    /// The frame of rect one device pixel wide, its edges at its left, top, left + width and
    /// top + height (as QPainter::drawRect with a cosmetic pen draws it).
    void DrawRect(const QColor& color, const QRect& rect);
    void FillRect(const QRect& rect, const QColor& color);
    /// image scaled into target; the image is stored once for all its uses by key.
    void DrawImage(const QRect& target, const QImage& image, qint64 key);

    /// A font of the document; the number names it for the calls below (the same for an equal font).
    int AddFont(const QFont& font);
    /// Width of text drawn in font, as QFontMetricsF::horizontalAdvance gives it on the device.
    qreal TextWidth(int font, const QString& text);
    /// text in one line in rect as QPainter::drawText(rect, Qt::TextSingleLine | Qt::AlignVCenter
    /// | alignment, text) draws it (clipped to rect when it does not fit), in color.
    void DrawText(int font, const QColor& color, const QRect& rect, Qt::Alignment alignment, const QString& text);

    /// Ends the last page and writes the fonts, images and the document's tables; false when a
    /// write failed (the output is then not a usable PDF).
    bool Finish();

private:
    struct Face;
    struct Font;
    struct Glyph {
        int resource = 0;   ///< the PDF font (index into m_pdfFonts)
        quint32 code = 0;   ///< its code there
        qreal x = 0;        ///< from the text's start
        qreal y = 0;        ///< from the baseline, downwards
        qreal width = 0;    ///< the width the PDF font gives it
        bool blank = false; ///< a blank of a text laid out from the cache
        QRectF ink;         ///< where its ink lies from its origin (laid out from the cache)
    };
    /// A font as the page refers to it: a CID font of a TrueType face, or one Type 3 font of
    /// up to 256 glyphs of a face without TrueType outlines.
    struct PdfFont {
        int face = 0;
        int object = 0;
        bool type3 = false;
        /// The glyphs of a Type 3 font by code.
        std::vector<quint32> glyphs;
    };

    /// The placed glyphs of text; its width.
    qreal Layout(Font& font, const QString& text, std::vector<Glyph>& glyphs, bool& complex);
    /// Lays text out with Qt's shaping (for texts the character cache cannot).
    qreal LayoutShaped(Font& font, const QString& text, std::vector<Glyph>& glyphs);
    /// A text Qt shapes whole, as its line lays it out: the width, the line's ascent and
    /// descent, and once it is drawn (placed) its glyphs in the document's fonts.
    struct ShapedText {
        std::vector<Glyph> glyphs;
        qreal width = 0;
        qreal ascent = 0;
        qreal descent = 0;
        bool placed = false;
    };
    /// The layout of text in font, kept per font; with place, its glyphs too.
    const ShapedText& Shaped(Font& font, const QString& text, bool place);
    struct CharGlyph;
    const CharGlyph& CharInfo(Font& font, char32_t c);
    qreal PairKerning(Font& font, char32_t a, char32_t b, bool& shaped);
    int FaceOf(const QRawFont& raw);
    /// The PDF font and code of glyph of face, noting its characters for the ToUnicode map.
    void UseGlyph(int face, quint32 glyph, const QString& characters, qreal advance, Glyph& placed);

    void EnsurePage();
    void EndPage();
    int NewObject();
    void BeginObject(int object);
    void Write(std::string_view bytes);
    void WriteStream(int object, std::string_view dictionary, std::string_view data);
    void WriteFonts();
    void WriteImages();
    std::string ToUnicodeMap(const std::map<quint32, QString>& map) const;

    QIODevice& m_out;
    QPageLayout m_layout;
    int m_resolution;
    int m_width = 0;
    int m_height = 0;
    QString m_title;
    QString m_creator;
    bool m_failed = false;
    qint64 m_written = 0;
    std::vector<qint64> m_offsets;   ///< by object number; 0 for object 0
    int m_pagesObject = 0;
    int m_resourcesObject = 0;
    std::vector<int> m_pageObjects;
    std::string m_page;
    std::string m_compressed;
    bool m_pageOpen = false;
    // What the page has set, so that unchanged state is not written again.
    QRgb m_strokeColor = 0;
    QRgb m_fillColor = 0;
    bool m_strokeSet = false;
    bool m_fillSet = false;
    /// The PDF font the page's text state has; -1 for none.
    int m_textResource = -1;

    std::unique_ptr<QPaintDevice> m_measure;
    std::vector<std::unique_ptr<Font>> m_fonts;
    std::vector<std::unique_ptr<Face>> m_faces;
    std::vector<PdfFont> m_pdfFonts;
    std::vector<Glyph> m_glyphs;
    struct Image {
        int object = 0;
        QImage image;
    };
    QHash<qint64, int> m_imageByKey;
    std::vector<Image> m_images;
};
