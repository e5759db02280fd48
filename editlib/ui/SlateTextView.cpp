/*
 * Shows a text buffer in a grid of equal cells: scrolling, fonts, colouring and painting, with
 * caches that are filled on demand. Painting goes strip by strip: the visible characters of a line
 * are found, its colours are fetched, and the text is split at colour blocks and selection ends
 * before glyphs are placed. A line's colours depend on the cookie left by the line above, so
 * cookies are known as a leading run of lines. Parsing of long lines is done in budgeted pieces
 * that a timer finishes later. Buffer changes arrive in BufferChanged, which must discard what an
 * edit made stale before anything is measured or drawn again.
 */
#include "editlib/ui/SlateTextView.h"

#include "editlib/buffer/CompareDocumentLink.h"
#include "editlib/buffer/LineFlags.h"
#include "editlib/buffer/UpdateContext.h"
#include "editlib/syntax/TextColorBlockWindow.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QGlyphRun>
#include <QtGui/QPainter>
#include <QtGui/QPaintEvent>
#include <QtGui/QPalette>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSplitter>

#include <algorithm>
#include <bitset>
#include <climits>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Filler for cookie slots not computed yet. Whether a slot counts is decided by m_cookiesKnown,
// not by comparing with this value.
constexpr quint32 kUnknownCookie = 0xFFFFFFFF;
constexpr int kIndexMask = 0x7FFFFFFF;
// Top bit of a colour index. DrawChars lets an index carrying it keep its own colour over the one
// given for the line, and GetColor masks it off before the look-up.
constexpr int kSelectedBit = int(0x80000000u);

// COLORREF keeps red in the lowest byte, so 0x0000FF is pure red and 0x008080 is equal parts of
// red and green.
QColor toQColor(COLORREF color)
{
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

COLORREF toColorRef(const QColor& color)
{
    return COLORREF(color.red()) | (COLORREF(color.green()) << 8) | (COLORREF(color.blue()) << 16);
}

// Stands in for the text of a line when no buffer is attached: callers get a valid pointer to go
// with the length 0.
const char16_t kEmptyLine[1] = {0};

// Which UTF-16 code units take two cells, shared by every view: one bit per code unit and one
// telling that it has been measured. Each is measured when first drawn: a character that no
// font of the view has sends the font look-up through every fallback family, which a whole
// block of control characters would pay at the first line shown.
struct WideCharTable {
    // A bit here means something only when the same bit of measured is set; an unmeasured
    // character reads as narrow.
    std::bitset<65536> wide;
    std::bitset<65536> measured;
};

WideCharTable& wideChars()
{
    static WideCharTable table;
    return table;
}

// The CJK ideographs, the Hangul syllables and the surrogates are wide without asking a font.
constexpr int kWideRangeFirst = 0x4E00;
// Each half of a surrogate pair falls in this range, so one character outside the basic plane
// takes two code units of two cells, four columns in all.
constexpr int kWideRangeLast = 0xDFFF;

// Gives 0 for plain, 1 for italic, 2 for bold and 3 for both. m_fonts, m_rawFonts and m_fontMade
// share this numbering.
int fontSlot(bool italic, bool bold)
{
    return (italic ? 1 : 0) + (bold ? 2 : 0);
}

/// Long lines whose column marks or coloured stretch a view keeps at most.
constexpr size_t kLongLinesKept = 64;
// Long lines whose parse is kept at points along it, and the piece a pass takes at a time.
constexpr size_t kLongLineParsesKept = 256;
// 65536 characters. The budget is looked at again between pieces, so this bounds how far one step
// of a pass goes.
constexpr qint64 kPassPiece = qint64(1) << 16;

/// The first character at or after from and before to that matches, or to: 0x20 to 0x7E
/// (printable ASCII, one column each) do not match with special, every other does; with tab
/// only a tab matches. Eight characters at a time where the processor has the vector compares:
/// a line of millions of characters is measured again after every edit of it.
int FindFrom(const char16_t* chars, int from, int to, bool special)
{
    int i = from;
#if defined(__SSE2__)
    const __m128i tab = _mm_set1_epi16(u'\t');
    const __m128i low = _mm_set1_epi16(0x20);
    // Subtracting 0x20 first lets one unsigned compare test both ends of the range: 0x1F wraps
    // round to 0xFFFF and 0x7F gives 0x5F, both above 0x5E, while 0x7E gives exactly 0x5E and does
    // not match.
    const __m128i span = _mm_set1_epi16(0x7E - 0x20);
    const __m128i zero = _mm_setzero_si128();
    // Runs only while eight whole characters are left, so the load does not read past to; the
    // plain loop below takes the remaining ones.
    for (; to - i >= 8; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + i));
        // special: (c - 0x20) above 0x5E, unsigned, is what saturating subtraction leaves non-zero
        const __m128i hit = special ? _mm_xor_si128(_mm_cmpeq_epi16(_mm_subs_epu16(_mm_sub_epi16(v, low), span), zero),
                                                    _mm_set1_epi16(-1))
                                    : _mm_cmpeq_epi16(v, tab);
        // The byte mask has two bits for each 16-bit character, so the count of trailing zeros is
        // halved. A first hit at index 3 sets bits 6 and 7: 6 / 2 = 3.
        if (const int mask = _mm_movemask_epi8(hit))
            return i + __builtin_ctz(unsigned(mask)) / 2;
    }
#endif
    for (; i < to; ++i) {
        if (special ? (chars[i] < 0x20 || chars[i] > 0x7E) : chars[i] == u'\t')
            return i;
    }
    return to;
}
/// The block in effect at position: the last one that starts at or before it (the first block
/// when none does).
std::vector<TextColorBlock>::const_iterator blockInEffect(const std::vector<TextColorBlock>& blocks, int position)
{
    // The blocks must be sorted by position. With blocks at 0, 5 and 9 and position 5, the search
    // stops at 9 and one step back gives the block at 5. An empty list gives its end, which must
    // not be dereferenced.
    const auto after = std::upper_bound(blocks.begin(), blocks.end(), position,
                                        [](int at, const TextColorBlock& block) { return at < block.position; });
    return after == blocks.begin() ? after : after - 1;
}

} // namespace

// The palette is read each time a colour is asked for, not once at installation, so a later
// palette change is picked up by the next look-up.
void InstallPaletteColorSource()
{
    SyntaxColors::SetSystemColorSource([](SystemColor which) {
        const QPalette palette = QApplication::palette();
        switch (which) {
        case SystemColor::Window:
            return toColorRef(palette.color(QPalette::Active, QPalette::Base));
        case SystemColor::WindowText:
            return toColorRef(palette.color(QPalette::Active, QPalette::Text));
        case SystemColor::ScrollBar:
            return toColorRef(palette.color(QPalette::Active, QPalette::Button));
        }
        return COLORREF(0);
    });
}

CSlateTextView::CSlateTextView(QWidget* parent)
    : QAbstractScrollArea(parent)
{
    // The comma expression installs the source while the static is initialised, so it happens once
    // per process, with the first view.
    static const bool paletteSourceInstalled = (InstallPaletteColorSource(), true);
    Q_UNUSED(paletteSourceInstalled);
    // Every pixel is painted by OnDraw: no background erase.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAttribute(Qt::WA_NoSystemBackground);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setAcceptDrops(true);
    viewport()->setMouseTracking(true);
    setAttribute(Qt::WA_InputMethodEnabled);
    setFocusPolicy(Qt::StrongFocus);
    // Inside the constructor this virtual call reaches this class's version, not an override of a
    // derived view, whose members do not exist yet.
    ResetDisplayState();
    TextTypeSelection::SetTextType(0);
}

// The buffer has to let go of the view here, otherwise it would go on notifying a destroyed
// object.
CSlateTextView::~CSlateTextView()
{
    if (m_textBuffer)
        m_textBuffer->DetachView(this);
}

// The product is made in 64 bits and then limited to 2^24 either way: 3 cells of 8 pixels give 24,
// while 3,000,000 cells would give 24,000,000 and come back as 16,777,216.
int CSlateTextView::PixelsOf(qint64 cells, int cellPixels)
{
    // Far beyond the screen the exact distance no longer matters (a scroll that far repaints
    // everything), and on a line of millions of characters it would not fit in an int.
    constexpr qint64 kLimit = qint64(1) << 24;
    return int(std::clamp(cells * cellPixels, -kLimit, kLimit));
}

// ---- state ----

bool CSlateTextView::ResetDisplayState()
{
    // Here -1 means "not measured": the getters for line height, cell width, longest line and
    // screen size measure again when they next see it.
    m_topLine = 0;
    m_firstColumn = 0;
    m_lineHeight = -1;
    m_charWidth = -1;
    m_maxLineLength = -1;
    m_screenLines = -1;
    m_screenChars = -1;
    m_idealColumn = -1;
    m_anchorPos = m_cursorPos = m_selStart = m_selEnd = TextPosition{0, 0};
    m_marginIcons.clear();
    // The fonts are built again on the next GetFont from m_logFont, which the reset leaves alone,
    // so the chosen font survives a change of buffer.
    m_fontMade.fill(false);
    // Everything from here to the long-line parses is keyed by line number or holds per-line
    // values, and means nothing for another text.
    m_lineCookies.clear();
    m_cookiesKnown = 0;
    m_displayLengths.clear();
    m_columnMarks.clear();
    m_displayMarks.clear();
    m_coloredStretches.clear();
    m_longLineParses.clear();
    m_colorWanted.clear();
    m_colorTimer.stop();
    m_holdVertScroll = false;
    m_holdHorzScroll = false;
    m_hasBookmarks = false;
    m_keepSelectionVisible = true;
    EndMouseSelection();
    m_pendingDrag = false;
    m_columnSelect = false;
    m_printHeader = false;
    m_printFooter = true;
    return true;
}

// Whether a line takes the diff colouring, and with it the cookie after the line, depends on the
// document, so cookies and coloured stretches go. The parses of long lines can stay: they hold the
// parser's own states, and LongLineParseOf checks their start cookie before using them.
void CSlateTextView::SetCompareDocument(const ICompareDocumentLink* document)
{
    m_compareDocument = document;
    m_lineCookies.clear();
    m_cookiesKnown = 0;
    m_coloredStretches.clear();
    viewport()->update();
}

// ---- buffer ----

void CSlateTextView::AttachToBuffer(CSlateTextBuffer* buffer)
{
    // The old buffer is left before the new one is taken. A null argument asks FindTextBuffer
    // instead; if that gives null too, the view behaves as one empty line.
    if (m_textBuffer)
        m_textBuffer->DetachView(this);
    m_textBuffer = buffer ? buffer : FindTextBuffer();
    if (m_textBuffer)
        m_textBuffer->AttachView(this);
    // Positions and caches still belong to the previous text. They go before the scroll bar is
    // set, because its range and value come from the line count and the top line.
    ResetDisplayState();
    UpdateVertScrollBar();
}

// The horizontal bar is apart because its range needs the longest line, and finding that measures
// every line of the new buffer.
void CSlateTextView::AttachAndRecalcBars(CSlateTextBuffer* buffer)
{
    AttachToBuffer(buffer);
    UpdateHorzScrollBar();
}

void CSlateTextView::DetachFromBuffer()
{
    if (m_textBuffer) {
        m_textBuffer->DetachView(this);
        // Cleared before the reset, so that whatever the reset asks for sees no buffer.
        m_textBuffer = nullptr;
        ResetDisplayState();
    }
}

void CSlateTextView::BufferChanged(ITextBufferView* source, const CUpdateContext* context, unsigned flags, int line)
{
    Q_UNUSED(source);
    // A reset throws all state away, positions included, so there is nothing left for the context
    // to adjust.
    if (flags & ChangeReset) {
        ResetDisplayState();
        UpdateVertScrollBar();
        UpdateHorzScrollBar();
        viewport()->update();
        return;
    }
    // A negative line means the change is taken to begin at the top of the text.
    if (line < 0)
        line = 0;
    // Where the line's characters begin to differ: a flag leaves them as they are, an edit
    // keeps those before its start; without an edit's place, the whole line.
    int changedFrom = 0;
    if ((flags & ChangeLineFlags) && !(flags & ChangeLengths))
        changedFrom = INT_MAX;
    else if (const auto* insert = dynamic_cast<const CInsertContext*>(context); insert && insert->m_start.y == line)
        changedFrom = insert->m_start.x;
    else if (const auto* removal = dynamic_cast<const CDeleteContext*>(context); removal && removal->m_start.y == line)
        changedFrom = removal->m_start.x;
    ForgetLongLines(line, flags & ChangeOneLine, changedFrom);
    if (flags & ChangeOneLine) {
        // Every later cookie depends on this line's.
        m_cookiesKnown = std::min(m_cookiesKnown, line);
        // The length cache may still be empty, or shorter than the line number, since it is made
        // only when first needed.
        if (line < int(m_displayLengths.size()))
            m_displayLengths[line] = -1;
    } else {
        if (!m_lineCookies.empty())
            m_lineCookies.resize(GetLineCount(), kUnknownCookie);
        // After a removal the cookie list can be shorter than the known count. The count is
        // limited to the first changed line and to the new size, and becomes 0 while no list
        // exists.
        m_cookiesKnown = std::min(m_cookiesKnown, std::min(line, int(m_lineCookies.size())));
        if (!m_displayLengths.empty()) {
            m_displayLengths.resize(GetLineCount(), -1);
            std::fill(m_displayLengths.begin() + std::min<size_t>(line, m_displayLengths.size()),
                      m_displayLengths.end(), -1);
        }
    }
    // Redrawn to the bottom even when one line changed, because a new cookie after it can recolour
    // the lines below.
    RedrawLines(line, -1);
    if (context) {
        context->AdjustPosition(m_cursorPos);
        context->AdjustPosition(m_selStart);
        context->AdjustPosition(m_selEnd);
        context->AdjustPosition(m_anchorPos);
        // The dragged range has to follow a drop into this same view, so that a move afterwards
        // removes the right text.
        if (m_draggingOut) {
            context->AdjustPosition(m_draggedStart);
            context->AdjustPosition(m_draggedEnd);
        }
        // The top line is carried through the edit as a position at column 0, in the same way as
        // the cursor, and kept from going negative.
        TextPosition top{0, m_topLine};
        context->AdjustPosition(top);
        m_topLine = std::max(0, top.y);
    }
    if ((flags & ChangeLineCount) && !m_holdVertScroll)
        UpdateVertScrollBar();
    if (flags & ChangeLengths) {
        // Forgotten even while the bar is held, so that whoever updates the bar afterwards gets a
        // fresh longest line.
        m_maxLineLength = -1;
        if (!m_holdHorzScroll)
            UpdateHorzScrollBar();
    }
}

// ---- lines ----

int CSlateTextView::GetLineCount() const
{
    // Without a buffer the view counts as one line of length 0, which lets drawing and the caches
    // run without a case of their own.
    return m_textBuffer ? m_textBuffer->GetLineCount() : 1;
}

int CSlateTextView::GetLineLength(int line) const
{
    return m_textBuffer ? m_textBuffer->GetLineLength(line) : 0;
}

int CSlateTextView::GetFullLineLength(int line) const
{
    return m_textBuffer ? m_textBuffer->GetFullLineLength(line) : 0;
}

int CSlateTextView::GetShownLineLength(int line) const
{
    return m_showEols ? GetFullLineLength(line) : GetLineLength(line);
}

const char16_t* CSlateTextView::GetLineChars(int line) const
{
    return m_textBuffer ? m_textBuffer->GetLineChars(line) : kEmptyLine;
}

quint32 CSlateTextView::GetLineFlags(int line) const
{
    return m_textBuffer ? m_textBuffer->GetLineFlags(line) : 0;
}

void CSlateTextView::GetText(TextPosition start, TextPosition end, QString& text) const
{
    text.clear();
    if (m_textBuffer)
        m_textBuffer->GetText(start.y, start.x, end.y, end.x, text);
}

QString CSlateTextView::GetTextBufferEol(int line) const
{
    return m_textBuffer ? m_textBuffer->GetLineEol(line).toString() : QString();
}

// Must run before m_lineCookies is indexed. The lists are filled only when empty; once made,
// BufferChanged keeps their size in step with the line count.
void CSlateTextView::SizeCaches()
{
    // The type can change without ApplyTextType (a lookup that finds no row falls back to
    // plain text): cookies of another parser mean nothing.
    if (m_cookieType != CurrentTextType()) {
        m_cookieType = CurrentTextType();
        // Emptying the list is enough here: the next test fills it again and sets m_cookiesKnown
        // back to 0.
        m_lineCookies.clear();
    }
    if (m_lineCookies.empty()) {
        m_lineCookies.assign(GetLineCount(), kUnknownCookie);
        m_cookiesKnown = 0;
    }
    if (m_displayLengths.empty())
        m_displayLengths.assign(GetLineCount(), -1);
}

int CSlateTextView::GetLineDisplayLength(int line)
{
    if (m_displayLengths.empty())
        m_displayLengths.assign(GetLineCount(), -1);
    // A line number out of range throws here instead of reading past the list. A negative entry
    // means the line has to be measured.
    int& length = m_displayLengths.at(line);
    if (length < 0) {
        const char16_t* chars = GetLineChars(line);
        const int n = GetLineLength(line);
        int from = 0;
        int column = 0;
        // A long line is measured again after every edit of it: from the last of its marks
        // that the edit left, and only its tabs one by one.
        if (n >= kLongLine) {
            const std::vector<int>& marks =
                *ExtendMarks(m_displayMarks, line, n, n, -1, &CSlateTextView::AdvanceDisplayColumns);
            // The last mark stands at this character and holds the column there, so only the
            // stretch behind it, less than one mark step, is walked below.
            from = (int(marks.size()) - 1) * kColumnMarkStep;
            column = marks.back();
        }
        column = AdvanceDisplayColumns(chars, from, n, column, nullptr);
        length = column;
    }
    return length;
}

// The first call measures every line. Later calls after an edit add up quickly, because only lines
// whose cached length was reset to -1 are measured again.
int CSlateTextView::GetMaxLineLength()
{
    if (m_maxLineLength < 0) {
        int longest = 0;
        const int count = GetLineCount();
        for (int line = 0; line < count; ++line)
            longest = std::max(longest, GetLineDisplayLength(line));
        m_maxLineLength = longest;
    }
    return m_maxLineLength;
}

// Column arithmetic divides by this value, so the buffer's number and the default both pass
// through ValidTabSize.
int CSlateTextView::GetTabSize() const
{
    return CSlateTextBuffer::ValidTabSize(m_textBuffer ? m_textBuffer->GetTabSize()
                                                       : CSlateTextBuffer::kDefaultTabSize);
}

void CSlateTextView::SetTabSize(int tabSize)
{
    if (!m_textBuffer)
        return;
    // Corrected before it is compared, so a request that comes down to the present size does no
    // work.
    tabSize = CSlateTextBuffer::ValidTabSize(tabSize);
    if (m_textBuffer->GetTabSize() == tabSize)
        return;
    m_textBuffer->SetTabSize(tabSize);
    // Lengths and both kinds of marks depend on the width of a tab. Cookies and coloured stretches
    // do not: they deal in characters, not columns.
    m_displayLengths.clear();
    m_columnMarks.clear();
    m_displayMarks.clear();
    m_maxLineLength = -1;
    UpdateHorzScrollBar();
    viewport()->update();
}

// ---- syntax colouring ----

quint32 CSlateTextView::ParseLine(quint32 cookie, int line, TextColorBlock* blocks, int& blockCount)
{
    return TextTypeSelection::ParseLine(cookie, GetLineChars(line), GetLineLength(line), blocks, blockCount);
}

bool CSlateTextView::IsDiffColoredLine(int line) const
{
    return m_compareDocument && (GetLineFlags(line) & LineFlagDiff) && m_compareDocument->HasRightPath();
}

// Call it only for a line IsDiffColoredLine accepts, since m_compareDocument is used unchecked.
// blockCount comes in as the number of blocks already placed and goes out with those added. With
// null blocks only the cookie is wanted. The cookie passes through unchanged, except that an empty
// line keeps just its bit 0x4: 0x5 becomes 0x4.
quint32 CSlateTextView::DiffColorBlocks(quint32 cookie, int line, TextColorBlock* blocks, int& blockCount) const
{
    const int length = GetLineLength(line);
    if (length == 0)
        return cookie & 0x4;
    if (!blocks)
        return cookie;
    const bool current = m_compareDocument->IsLineInCurrentDiff(line);
    // Values that stay negative mean there is no changed stretch to mark at that end.
    int leftFirst = -1, leftLast = -1, rightFirst = -1, rightLast = -1;
    m_compareDocument->GetCharDiffBounds(line, leftFirst, leftLast, rightFirst, rightLast);
    // The right side's bounds when this line's text differs from the left side's. Equal texts
    // give equal bounds on both sides, so only different bounds need the answer; and a pane
    // shows one side's characters themselves, which tells it without comparing the texts.
    bool isRightText = false;
    if (leftFirst != rightFirst || leftLast != rightLast) {
        const QStringView own(GetLineChars(line), length);
        const QStringView left = m_compareDocument->GetLineText(line, true);
        // Compares address and length, not the characters: a view onto the very same storage is
        // recognised at once, even for a long line. Only when neither side matches are the texts
        // compared.
        const auto same = [own](QStringView side) { return own.utf16() == side.utf16() && own.size() == side.size(); };
        if (same(left))
            isRightText = false;
        else if (same(m_compareDocument->GetLineText(line, false)))
            isRightText = true;
        else
            isRightText = own != left;
    }
    const int first = isRightText ? rightFirst : leftFirst;
    const int last = isRightText ? rightLast : leftLast;
    const int unchanged = current ? ColorSelectedDiffUnchanged : ColorDiffUnchanged;
    const int changed = current ? ColorSelectedDiffChanged : ColorDiffChanged;
    // A block goes in only where it does not fall before the last one.
    auto add = [&](int position, int colorIndex) {
        if (blockCount > 0 && position < blocks[blockCount - 1].position)
            return;
        blocks[blockCount++] = TextColorBlock{position, colorIndex, ColorTextBackground};
    };
    if (blockCount == 0 || blocks[blockCount - 1].position == 0)
        add(0, unchanged);
    if (first >= 0)
        add(first, changed);
    // The changed stretch includes its last character, so the unchanged colour returns one further
    // on. For a line of 10 characters with bounds 3 and 5, the blocks added start at 0, 3 and 6;
    // with the one already there this fills the four that ColorLine reserved.
    if (last >= 0)
        add(std::min(last + 1, length), unchanged);
    return cookie;
}

quint32 CSlateTextView::ColorLine(quint32 cookie, int line, std::vector<TextColorBlock>& blocks)
{
    return ColorLine(cookie, line, blocks, 0, INT_MAX, nullptr);
}

// Fills blocks for the characters first to last and gives the cookie after the line. whole, when
// given, turns false if the window stopped early; the callers here that store the cookie pass
// INT_MAX as last.
quint32 CSlateTextView::ColorLine(quint32 cookie, int line, std::vector<TextColorBlock>& blocks, int first, int last,
                                  bool* whole)
{
    if (whole)
        *whole = true;
    if (IsDiffColoredLine(line)) {
        // The first block and at most three more, wherever the changed characters lie; none
        // when no character is wanted.
        blocks.assign(4, TextColorBlock{0, ColorNormalText, ColorTextBackground});
        int count = 1;
        // KnownCookiesUpTo asks with first and last both INT_MAX, so null goes in and only the
        // cookie is worked out.
        const quint32 next = DiffColorBlocks(cookie, line, first < last ? blocks.data() : nullptr, count);
        blocks.resize(count);
        return next;
    }
    // The parser's blocks go to the window, not to room for three blocks a character.
    TextColorBlockWindow window(first, last, blocks);
    int count = 1;
    // No array is passed: the window above receives the blocks while it is in scope, so it has to
    // outlive this call.
    const quint32 next = ParseLine(cookie, line, nullptr, count);
    if (whole)
        *whole = !window.StoppedEarly();
    return next;
}

void CSlateTextView::StoreLineCookie(int line, quint32 cookie)
{
    SizeCaches();
    quint32& stored = m_lineCookies.at(line);
    if (line < m_cookiesKnown) {
        // A known cookie that comes out different makes every later one doubtful.
        if (stored != cookie)
            m_cookiesKnown = line + 1;
    } else if (line == m_cookiesKnown) {
        ++m_cookiesKnown;
    }
    stored = cookie;
}

// The line above the first one has cookie 0. With no budget, this parses every line up to the
// asked one that is not known yet, however long.
quint32 CSlateTextView::GetLineCookie(int line)
{
    if (line < 0)
        return 0;
    KnownCookiesUpTo(line, nullptr);
    return m_lineCookies[line];
}

// Goes down from the first unknown line, feeding each line the cookie of the one before. Only long
// lines use up the budget; a null budget has no limit. False means it ran out inside a long line:
// the count stays at that line, and the next call goes on from its checkpoints.
bool CSlateTextView::KnownCookiesUpTo(int line, qint64* budget)
{
    if (line < 0)
        return true;
    SizeCaches();
    if (line >= int(m_lineCookies.size()))
        throw std::invalid_argument("CSlateTextView::GetLineCookie: line out of range");
    // Cookies are computed with blocks, as drawing computes them: a parser that follows some
    // constructs only while it makes blocks then gives the cache and the screen one answer.
    // The blocks themselves are not kept (a window beyond every line keeps only the last).
    std::vector<TextColorBlock> scratch;
    while (m_cookiesKnown <= line) {
        const int next = m_cookiesKnown;
        const quint32 start = next == 0 ? 0 : m_lineCookies[next - 1];
        if (IsParsedInPieces(next)) {
            LineParseCheckpoints& checkpoints = LongLineParseOf(next, start);
            if (!AdvanceLongLine(next, checkpoints, INT_MAX, budget))
                return false;
            // The end cookie exists only once the parse has reached the end of the line, which the
            // test above has just made sure of.
            m_lineCookies[next] = checkpoints.EndCookie();
        } else {
            m_lineCookies[next] = ColorLine(start, next, scratch, INT_MAX, INT_MAX, nullptr);
        }
        ++m_cookiesKnown;
    }
    return true;
}

// Lines coloured as differences are left out however long they are: their blocks come from the
// compare document, without running the parser.
bool CSlateTextView::IsParsedInPieces(int line) const
{
    return GetLineLength(line) >= kLongLine && !IsDiffColoredLine(line);
}

// Gives the kept parse of the line, starting over when the text type or the cookie it started from
// has changed, since states reached from another start are of no use. The reference lives in the
// map and holds until that entry is erased.
LineParseCheckpoints& CSlateTextView::LongLineParseOf(int line, quint32 startCookie)
{
    auto found = m_longLineParses.find(line);
    if (found == m_longLineParses.end()) {
        // Room for a new one: the kept parse farthest from the screen goes.
        if (m_longLineParses.size() >= kLongLineParsesKept) {
            const auto first = m_longLineParses.begin();
            const auto last = std::prev(m_longLineParses.end());
            m_longLineParses.erase(std::abs(first->first - m_topLine) > std::abs(last->first - m_topLine) ? first : last);
        }
        found = m_longLineParses.emplace(line, LongLineParse{}).first;
    }
    LongLineParse& parse = found->second;
    if (parse.type != CurrentTextType() || parse.checkpoints.StartCookie() != startCookie) {
        parse.type = CurrentTextType();
        parse.checkpoints = LineParseCheckpoints(startCookie);
    }
    return parse.checkpoints;
}

// The function keeps the view and the line number, not the text: the characters are looked up at
// each call. It must not be used after the view is gone or after the line has moved.
LineParseCheckpoints::Parse CSlateTextView::ParserOfLine(int line)
{
    return [this, line](quint32 cookie) {
        int count = 1;
        return ParseLine(cookie, line, nullptr, count);
    };
}

// Parses on until upTo is settled or the budget is spent, and tells whether upTo was reached. A
// parse that is still incomplete leaves the timer running, even when enough was done for the
// caller, so that the rest gets finished later.
bool CSlateTextView::AdvanceLongLine(int line, LineParseCheckpoints& checkpoints, int upTo, qint64* budget)
{
    if (checkpoints.SettledUpTo() < upTo) {
        const LineParseCheckpoints::Parse parser = ParserOfLine(line);
        while (checkpoints.SettledUpTo() < upTo && (!budget || *budget > 0)) {
            const qint64 piece = budget ? std::min(*budget, kPassPiece) : kPassPiece;
            const int passed = checkpoints.Advance(parser, int(piece));
            if (budget)
                *budget -= passed;
        }
    }
    if (!checkpoints.Complete() && !m_colorTimer.isActive())
        m_colorTimer.start(0, this);
    return checkpoints.SettledUpTo() >= upTo;
}

// For a line whose colours are not ready: one default block lets it be drawn at once, and the line
// is noted for ContinueColoring. A line has one entry with the farthest end asked for, so (12,
// 500) and then (12, 900) leave (12, 900). The result is false so that callers can return it
// directly.
bool CSlateTextView::ColorLater(int line, int upTo)
{
    m_blocks.assign(1, TextColorBlock{});
    const auto same = [line](const std::pair<int, int>& wanted) { return wanted.first == line; };
    if (auto found = std::find_if(m_colorWanted.begin(), m_colorWanted.end(), same); found != m_colorWanted.end())
        found->second = std::max(found->second, upTo);
    else
        m_colorWanted.emplace_back(line, upTo);
    if (!m_colorTimer.isActive())
        m_colorTimer.start(0, this);
    return false;
}

void CSlateTextView::ContinueColoring()
{
    // One budget for the whole call, shared by all lines, so that a slice of work stays short and
    // the view goes on answering input.
    qint64 budget = kSliceParseBudget;
    // What the screen waits for first: the cookies above each line shown too early, and the
    // parse of a long one as far as it was shown.
    bool shownReady = true;
    // From the top down, because the cookie of an upper line is needed for those below it.
    std::sort(m_colorWanted.begin(), m_colorWanted.end());
    for (const auto& [line, upTo] : m_colorWanted) {
        // The line may have been removed since it was noted.
        if (line >= GetLineCount())
            continue;
        // The order matters: m_lineCookies[line - 1] may be read only after KnownCookiesUpTo has
        // filled it, which the short-circuit takes care of.
        shownReady = KnownCookiesUpTo(line - 1, &budget)
                     && (!IsParsedInPieces(line)
                         || AdvanceLongLine(line, LongLineParseOf(line, line > 0 ? m_lineCookies[line - 1] : 0), upTo, &budget));
        if (!shownReady)
            break;
    }
    // One repaint for all the noted lines, once the last of them is ready; until then they keep
    // the default colours they were drawn with.
    if (shownReady && !m_colorWanted.empty()) {
        m_colorWanted.clear();
        viewport()->update();
    }
    // Then the passes under way, each on the cookie it started from.
    bool underWay = !m_colorWanted.empty();
    for (auto& [line, parse] : m_longLineParses) {
        LineParseCheckpoints& checkpoints = parse.checkpoints;
        // The first test also guards the index: the cookie above the line must be known before it
        // is compared. A parse that began from another cookie is left alone here, and
        // LongLineParseOf starts it afresh when it is next asked for.
        const bool startKnown = line <= m_cookiesKnown
                                && (line == 0 ? 0u : m_lineCookies[line - 1]) == checkpoints.StartCookie();
        if (checkpoints.Complete() || !startKnown || parse.type != CurrentTextType() || !IsParsedInPieces(line))
            continue;
        if (budget > 0) {
            AdvanceLongLine(line, checkpoints, INT_MAX, &budget);
            // Storing the end cookie can extend the known lines by this one, or make those below
            // doubtful when it differs from the cookie stored before.
            if (checkpoints.Complete())
                StoreLineCookie(line, checkpoints.EndCookie());
        }
        underWay = underWay || !checkpoints.Complete();
    }
    // Stopped only when no noted line and no usable parse is left to do; otherwise the timer calls
    // for another slice.
    if (!underWay)
        m_colorTimer.stop();
}

// ---- colours ----

COLORREF CSlateTextView::GetColor(int index) const
{
    // Without the mask, an index with the top bit set would be negative and slip past the upper
    // limit below.
    index &= kIndexMask;
    if (index >= ColorIndexCount)
        throw std::invalid_argument("CSlateTextView::GetColor: colour index out of range");
    return m_colorTable ? m_colorTable->GetColor(index) : 0;
}

bool CSlateTextView::GetBold(int index) const
{
    index &= kIndexMask;
    if (index >= ColorIndexCount)
        throw std::invalid_argument("CSlateTextView::GetBold: colour index out of range");
    return m_colorTable ? m_colorTable->GetBold(index) : false;
}

bool CSlateTextView::GetItalic(int index) const
{
    Q_UNUSED(index);
    return false;
}

// kNoColor means that the colours of the blocks apply. When a line has several marks, the first
// tested wins. The values are in COLORREF order: green, red and a dark yellow. drawWhitespace also
// makes DrawLineBlocks carry the mark's colour on to the right edge.
void CSlateTextView::GetLineColors(int line, COLORREF& background, COLORREF& text, bool& drawWhitespace) const
{
    const quint32 flags = GetLineFlags(line);
    background = kNoColor;
    text = kNoColor;
    drawWhitespace = false;
    if (flags & LineFlagColourMark1)
        background = 0x008000;
    else if (flags & LineFlagColourMark2)
        background = 0x0000FF;
    else if (flags & LineFlagColourMark3)
        background = 0x008080;
    if (background != kNoColor) {
        text = 0xFFFFFF;
        drawWhitespace = true;
    }
}

// Gives the index for MarginIcon, or -1 for none; the first flag that matches wins. Bookmark n
// gives 2 + n, so number 4 gives icon 6, on which MarginIcon writes 6 - 2 = 4. Number 0 is tested
// after 1 to 9 and has icon 12.
int CSlateTextView::MarginIconOfFlags(quint32 flags)
{
    if (flags & LineFlagColourMark1)
        return 0;
    if (flags & LineFlagColourMark2)
        return 1;
    if (flags & 0x40000)
        return 2;
    for (int n = 1; n <= 9; ++n) {
        if (flags & (LineFlagNumberedBookmark << n))
            return 2 + n;
    }
    if (flags & LineFlagNumberedBookmark)
        return 12;
    if (flags & LineFlagBookmark)
        return 13;
    if (flags & LineFlagColourMark3)
        return 14;
    return -1;
}

// ---- display switches ----

void CSlateTextView::SetShowWhitespace(bool on)
{
    if (m_showWhitespace != on) {
        m_showWhitespace = on;
        // The glyph shown for a space may be wider than one cell, which moves the columns behind
        // it. Display lengths stay, as they count a space as one column either way.
        m_columnMarks.clear();
        viewport()->update();
    }
}

void CSlateTextView::SetShowEols(bool on, bool distinguish)
{
    if (m_showEols != on || m_distinguishEols != distinguish) {
        // The column marks can stay: they are measured over the full line, its line end included,
        // whichever way this switch stands.
        m_showEols = on;
        m_distinguishEols = distinguish;
        viewport()->update();
    }
}

void CSlateTextView::SetSelectionMargin(bool on)
{
    if (m_selectionMargin != on) {
        m_selectionMargin = on;
        // The margin takes its width from the text, so the number of columns that fit has to be
        // worked out again before the bar is set.
        m_screenChars = -1;
        UpdateHorzScrollBar();
        viewport()->update();
    }
}

// ---- selection and scrolling ----

void CSlateTextView::GetSelection(TextPosition& from, TextPosition& to) const
{
    // The ends are stored as the selection was made, which may be backwards. With the start at
    // column 5 and the end at column 2 of one line, from is column 2.
    const bool startFirst = m_selStart.y < m_selEnd.y || (m_selStart.y == m_selEnd.y && m_selStart.x <= m_selEnd.x);
    from = startFirst ? m_selStart : m_selEnd;
    to = startFirst ? m_selEnd : m_selStart;
}

void CSlateTextView::ScrollToLine(int line)
{
    // The top line never passes the last full screen of lines.
    line = std::clamp(line, 0, std::max(0, GetLineCount() - std::max(1, GetScreenLines())));
    if (line == m_topLine)
        return;
    const int old = m_topLine;
    m_topLine = line;
    // With signals on, setting the bar would come back through scrollContentsBy and move the
    // picture a second time.
    const QSignalBlocker block(verticalScrollBar());
    verticalScrollBar()->setValue(std::min(line, verticalScrollBar()->maximum()));
    ScrollContents(0, PixelsOf(qint64(old) - line, GetLineHeight()));
    SyncSiblingScroll(false);
}

// Lets even the last line stand at the top, where ScrollToLine stops at the last full screen.
// Sibling panes are not told.
void CSlateTextView::SetTopLine(int line)
{
    line = std::clamp(line, 0, std::max(0, GetLineCount() - 1));
    if (line == m_topLine)
        return;
    m_topLine = line;
    UpdateVertScrollBar();
    viewport()->update();
    UpdateCaret();
}

void CSlateTextView::ScrollContents(int dx, int dy)
{
    const QRect client = viewport()->rect();
    const int margin = GetMarginWidth();
    // Only what the scroll uncovers is painted; the rest of the picture moves. The caret drawn
    // in the moved picture is painted over where it went.
    const QRect area = dx != 0 ? QRect(margin, 0, std::max(0, client.width() - margin), client.height()) : client;
    // When nothing of the old picture would remain, or the view is hidden, moving pixels gains
    // nothing and everything is painted.
    if (std::abs(dx) >= area.width() || std::abs(dy) >= area.height() || !isVisible()) {
        viewport()->update();
        return;
    }
    viewport()->scroll(dx, dy, area);
    if (!m_paintedCaret.isEmpty())
        viewport()->update(m_paintedCaret.translated(dx, dy));
    viewport()->update(CaretRect());
}

void CSlateTextView::SyncSiblingScroll(bool horizontal)
{
    // Panes are linked only when they are direct children of one splitter. m_followingSibling
    // stops the echo: a pane that is following another does not pass the scroll on.
    auto* splitter = dynamic_cast<QSplitter*>(parentWidget());
    if (!splitter || m_followingSibling)
        return;
    // Side by side the panes share the top line; one above the other, the first column.
    if ((splitter->orientation() == Qt::Horizontal) == horizontal)
        return;
    for (int i = 0; i < splitter->count(); ++i) {
        if (auto* sibling = dynamic_cast<CSlateTextView*>(splitter->widget(i)); sibling && sibling != this)
            sibling->SiblingScrolled(this, horizontal);
    }
}

void CSlateTextView::SiblingScrolled(CSlateTextView* source, bool horizontal)
{
    if (source == this)
        return;
    // ScrollToLine and ScrollToChar report to the siblings themselves. While this flag is set that
    // report ends at once, so two panes cannot go on scrolling each other. Each pane still limits
    // the line to its own line count.
    m_followingSibling = true;
    if (horizontal && source->m_firstColumn != m_firstColumn)
        ScrollToChar(source->m_firstColumn);
    else if (!horizontal && source->m_topLine != m_topLine)
        ScrollToLine(source->m_topLine);
    m_followingSibling = false;
    UpdateCaret();
}

void CSlateTextView::UpdateVertScrollBar()
{
    const int screenLines = GetScreenLines();
    QScrollBar* bar = verticalScrollBar();
    // The bar follows m_topLine here, not the other way round. Let through, its signal would bring
    // a value limited to the bar's range back as the new top line.
    const QSignalBlocker block(bar);
    bar->setRange(0, std::max(0, GetLineCount() - screenLines));
    bar->setPageStep(std::max(1, screenLines));
    bar->setSingleStep(1);
    bar->setValue(m_topLine);
}

void CSlateTextView::UpdateHorzScrollBar()
{
    // The range needs GetMaxLineLength, which measures every line not in the cache. With a longest
    // line of 120 columns and 80 on screen the range is 0 to 41, and at 41 the caret column 120 is
    // the last one shown.
    const int screenChars = GetScreenChars();
    QScrollBar* bar = horizontalScrollBar();
    const QSignalBlocker block(bar);
    // One column more than the longest line, so that a caret after its last character can be
    // scrolled into view.
    bar->setRange(0, std::max(0, GetMaxLineLength() + 1 - screenChars));
    bar->setPageStep(std::max(1, screenChars));
    bar->setSingleStep(1);
    bar->setValue(m_firstColumn);
}

void CSlateTextView::scrollContentsBy(int dx, int dy)
{
    Q_UNUSED(dx);
    Q_UNUSED(dy);
    // The bars count lines and columns, not pixels, so their new values are taken as they are, and
    // the old ones are kept to find how far the picture moves.
    const int top = m_topLine;
    const int first = m_firstColumn;
    m_topLine = verticalScrollBar()->value();
    m_firstColumn = horizontalScrollBar()->value();
    ScrollContents(PixelsOf(qint64(first) - m_firstColumn, GetCharWidth()),
                   PixelsOf(qint64(top) - m_topLine, GetLineHeight()));
    if (top != m_topLine)
        SyncSiblingScroll(false);
    if (first != m_firstColumn)
        SyncSiblingScroll(true);
}

// ---- metrics and fonts ----

void CSlateTextView::MeasureFont()
{
    // One plain X sets the cell for every style. Both sizes are at least 1 because they are used
    // as divisors.
    const QFontMetrics metrics(GetFont(false, false));
    m_lineHeight = std::max(1, metrics.height());
    m_charWidth = std::max(1, metrics.horizontalAdvance(QLatin1Char('X')));
}

int CSlateTextView::GetLineHeight()
{
    if (m_lineHeight < 0)
        MeasureFont();
    return m_lineHeight;
}

int CSlateTextView::GetCharWidth()
{
    if (m_charWidth < 0)
        MeasureFont();
    return m_charWidth;
}

int CSlateTextView::GetScreenLines()
{
    // Whole lines only: 500 pixels with lines of 16 give 31, and the partly visible one below is
    // painted but not counted.
    if (m_screenLines < 0)
        m_screenLines = viewport()->height() / GetLineHeight();
    return m_screenLines;
}

int CSlateTextView::GetScreenChars()
{
    if (m_screenChars < 0)
        m_screenChars = std::max(0, viewport()->width() - GetMarginWidth()) / GetCharWidth();
    return m_screenChars;
}

int CSlateTextView::GetCharCellWidth(char16_t character)
{
    const int charWidth = GetCharWidth();
    if (character >= kWideRangeFirst && character <= kWideRangeLast)
        return 2 * charWidth;
    WideCharTable& table = wideChars();
    if (!table.measured[character]) {
        const QFontMetrics metrics(GetFont(false, false));
        // Wide means more than one and a half cells, in whole numbers. With a cell of 8 pixels the
        // limit is 120: an advance of 12 gives 120 and stays narrow, 13 gives 130 and takes two
        // cells.
        table.wide[character] = 10 * metrics.horizontalAdvance(QChar(character)) > 15 * charWidth;
        table.measured[character] = true;
    }
    return table.wide[character] ? 2 * charWidth : charWidth;
}

// An index outside the line is brought to its nearest end. On a long line the walk starts from the
// last mark at or before the character, so it covers less than one mark step; on a shorter line
// there are no marks and it starts at 0.
int CSlateTextView::CharIndexToColumn(int line, int charIndex)
{
    const int end = std::clamp(charIndex, 0, GetFullLineLength(line));
    int from = 0;
    int column = 0;
    if (const std::vector<int>* marks = ColumnMarks(line, end)) {
        const int k = end / kColumnMarkStep;
        from = k * kColumnMarkStep;
        column = (*marks)[size_t(k)];
    }
    return AdvanceColumns(GetLineChars(line), from, end, column);
}

// Gives the column after the characters from to to, when from stands at column; tabs make the
// answer depend on that start. With marks, the column at each multiple of kColumnMarkStep that is
// reached is appended, so from must be the place of the last mark in the list.
int CSlateTextView::AdvanceColumns(const char16_t* chars, int from, int to, int column, std::vector<int>* marks)
{
    if (to <= from)
        return column;
    m_drawWork.columnSteps += to - from;
    // For a short walk, looking up each character costs less than first filling the table of 128
    // below.
    if (to - from < 512 && !marks) {
        for (int i = from; i < to; ++i)
            column += CharColumns(chars[i], column);
        return column;
    }
    const int tabSize = GetTabSize();
    const int charWidth = GetCharWidth();
    // The columns of the ASCII characters, looked up once: a walk over millions of them then
    // costs a table read each, and where every one of them takes one column, a run of them a
    // block at a time.
    std::array<int, 128> ascii;
    bool oneColumnEach = true;
    for (int c = 0; c < 128; ++c) {
        ascii[size_t(c)] = c == '\t' ? 0 : CharColumns(char16_t(c), 0);
        // Checks that the characters from 0x20 to 0x7E all take one column. If one does not, such
        // as a shown space with a wide glyph, runs cannot be counted as a block and each character
        // is looked up.
        oneColumnEach = oneColumnEach && (c < 0x20 || c >= 0x7F || ascii[size_t(c)] == 1);
    }
    int i = from;
    while (i < to) {
        // Up to the next mark: a run of printable ASCII at once, then what ends it on its own.
        const int stop = std::min(to, (i / kColumnMarkStep + 1) * kColumnMarkStep);
        while (i < stop) {
            if (oneColumnEach) {
                const int special = FindFrom(chars, i, stop, true);
                column += special - i;
                i = special;
                if (i == stop)
                    break;
            }
            const char16_t c = chars[i++];
            // A tab fills up to the next stop: at column 10 with tabs of 4 it adds 4 - 10 % 4 = 2
            // and ends at 12.
            if (c == u'\t')
                column += tabSize - column % tabSize;
            else if (c < 128)
                column += ascii[c];
            else
                column += GetCharCellWidth(c) / charWidth;
        }
        // The walk may also stop at to between two multiples, and then no mark is due.
        if (marks && i % kColumnMarkStep == 0)
            marks->push_back(column);
    }
    return column;
}

// Counts each character but a tab as one column, whatever cells it takes on screen. Its marks
// therefore have a cache of their own and must not be mixed with those of AdvanceColumns.
int CSlateTextView::AdvanceDisplayColumns(const char16_t* chars, int from, int to, int column, std::vector<int>* marks)
{
    const int tabSize = GetTabSize();
    for (int i = from; i < to;) {
        const int stop = marks ? std::min(to, (i / kColumnMarkStep + 1) * kColumnMarkStep) : to;
        const int tab = FindFrom(chars, i, stop, false);
        column += tab - i;
        i = tab;
        if (i < stop) {
            column += tabSize - column % tabSize;
            ++i;
        }
        // Reached once for each multiple, whether the stretch ended without a tab or with a tab as
        // its last character.
        if (marks && i == stop && i % kColumnMarkStep == 0)
            marks->push_back(column);
    }
    return column;
}

// Null for a line shorter than kLongLine: the caller then walks from its start.
const std::vector<int>* CSlateTextView::ColumnMarks(int line, int upToChar, int upToColumn)
{
    const int length = GetFullLineLength(line);
    if (length < kLongLine)
        return nullptr;
    return ExtendMarks(m_columnMarks, line, length, upToChar, upToColumn, &CSlateTextView::AdvanceColumns);
}

const std::vector<int>* CSlateTextView::ExtendMarks(std::map<int, std::vector<int>>& cache, int line, int length,
                                                    int upToChar, int upToColumn, ColumnWalk walk)
{
    auto found = cache.find(line);
    if (found == cache.end()) {
        // A full cache is emptied as a whole, so a pointer to marks got earlier must not be kept
        // across a call for another line.
        if (cache.size() >= kLongLinesKept)
            cache.clear();
        found = cache.emplace(line, std::vector<int>{0}).first;
    }
    // Made only as far out as asked: an edit far out on the line, or one near its start while
    // the screen shows the start, then walks no more of the line than the screen needs.
    std::vector<int>& marks = found->second;
    const int lastMark = length / kColumnMarkStep;
    // Entry k is the column at character k * kColumnMarkStep and entry 0 is column 0. The list
    // grows until it has the mark at or before upToChar and, when a column is asked for, until its
    // last mark lies beyond that column; -1 asks for no column.
    const int wantedMark = std::min(lastMark, std::max(0, upToChar) / kColumnMarkStep);
    const char16_t* chars = GetLineChars(line);
    while (int(marks.size()) - 1 < lastMark
           && (int(marks.size()) - 1 < wantedMark || (upToColumn >= 0 && marks.back() <= upToColumn))) {
        // Up to the wanted mark in one walk; past it (a column wanted) a mark at a time.
        const int from = (int(marks.size()) - 1) * kColumnMarkStep;
        // With marks up to number 2 and number 5 wanted, one walk covers three steps. Beyond the
        // wanted mark the difference is 0, and max makes it a single step.
        const int count = std::max(1, wantedMark - (int(marks.size()) - 1));
        (this->*walk)(chars, from, from + count * kColumnMarkStep, marks.back(), &marks);
    }
    return &marks;
}

void CSlateTextView::VisibleChars(int line, int width, int& first, int& column, int& end)
{
    const int charWidth = GetCharWidth();
    first = ColumnToCharIndex(line, m_firstColumn);
    // Worked out from the character, not taken from m_firstColumn: a tab or a wide character may
    // begin left of the first column shown.
    column = CharIndexToColumn(line, first);
    // The character under the last column that can show, and one more for a partly shown one.
    const qint64 lastColumn = qint64(m_firstColumn) + (std::max(0, width) + charWidth - 1) / charWidth;
    end = std::max(first, ColumnToCharIndex(line, int(std::min<qint64>(lastColumn, INT_MAX))) + 1);
    // Once the text ends on screen, its line end and what follows it are drawn too.
    if (end >= GetLineLength(line))
        end = GetShownLineLength(line);
}

// changedFrom 0 drops what is kept for the line, INT_MAX keeps its marks and parse, and a place
// between keeps those at or before it. When more than the one line changed, entries for all later
// lines go, because their numbers may now mean other lines.
void CSlateTextView::ForgetLongLines(int line, bool oneLine, int changedFrom)
{
    // A mark, and a state of the parse, made from the characters before the change stay.
    for (std::map<int, std::vector<int>>* cache : {&m_columnMarks, &m_displayMarks}) {
        if (const auto marks = cache->find(line); marks != cache->end()) {
            if (changedFrom <= 0)
                cache->erase(marks);
            else if (changedFrom < INT_MAX)
                marks->second.resize(std::min(marks->second.size(), size_t(changedFrom / kColumnMarkStep) + 1));
        }
        if (!oneLine)
            cache->erase(cache->upper_bound(line), cache->end());
    }
    if (const auto parse = m_longLineParses.find(line); parse != m_longLineParses.end()) {
        if (changedFrom <= 0)
            m_longLineParses.erase(parse);
        else if (changedFrom < INT_MAX)
            parse->second.checkpoints.ForgetFrom(changedFrom);
    }
    // Goes whatever changed, even for a flag alone, because a flag can switch the line to the diff
    // colouring.
    m_coloredStretches.erase(line);
    if (oneLine)
        return;
    m_coloredStretches.erase(m_coloredStretches.upper_bound(line), m_coloredStretches.end());
    m_longLineParses.erase(m_longLineParses.upper_bound(line), m_longLineParses.end());
}

// column is where the character begins and matters for a tab only: at column 5 with tabs of 8 it
// takes 3. A space is measured as the glyph that stands for it when whitespace is shown.
int CSlateTextView::CharColumns(char16_t c, int column)
{
    if (c == u'\t') {
        const int tabSize = GetTabSize();
        return tabSize - column % tabSize;
    }
    if (c == u' ' && m_showWhitespace)
        return GetCharCellWidth(WhitespaceGlyphs::kSpace) / GetCharWidth();
    return GetCharCellWidth(c) / GetCharWidth();
}

const QFont& CSlateTextView::GetFont(bool italic, bool bold)
{
    const int slot = fontSlot(italic, bold);
    if (!m_fontMade[slot]) {
        if (m_logFont.height == 0) {
            const int dpi = viewport()->logicalDpiY() > 0 ? viewport()->logicalDpiY() : 96;
            // Height 0 asks for the default of 11 points, rounded to whole pixels: at 96 dpi (1056
            // + 36) / 72 gives 15. The value is stored negative, and the size is taken from its
            // absolute value below.
            m_logFont.height = -((11 * dpi + 36) / 72);
        }
        // Bold and italic are wished only of the faces known to carry them in the same cell width.
        const bool styled = m_logFont.faceName.startsWith(QStringLiteral("Lucida "), Qt::CaseInsensitive);
        QFont font(m_logFont.faceName);
        font.setStyleHint(QFont::TypeWriter);
        font.setFixedPitch(true);
        font.setPixelSize(std::max(1, std::abs(m_logFont.height)));
        font.setWeight(bold && styled ? QFont::Bold : QFont::Normal);
        font.setItalic(italic && styled);
        font.setKerning(false);
        m_fonts[slot] = font;
        // Made from the same font and kept in the same slot, because DrawChars takes metrics from
        // one and glyphs from the other.
        m_rawFonts[slot] = QRawFont::fromFont(font);
        m_fontMade[slot] = true;
    }
    return m_fonts[slot];
}

void CSlateTextView::ForgetMetrics()
{
    m_lineHeight = -1;
    m_charWidth = -1;
    // The strip is one line high, so it cannot outlive the line height.
    m_strip = QImage();
    m_screenLines = -1;
    m_screenChars = -1;
}

void CSlateTextView::SetFont(const SlateLogFont& font)
{
    m_logFont = font;
    ForgetMetrics();
    m_columnMarks.clear();
    // This must come before the scroll bars are updated: they ask for the line height and cell
    // width, which GetFont would otherwise measure with the old font.
    m_fontMade.fill(false);
    UpdateVertScrollBar();
    UpdateHorzScrollBar();
    viewport()->update();
}

// Writes the characters as they are to be shown and gives the number of columns they take. out may
// be longer or shorter than the input, since tabs become several characters and hidden line ends
// none. startColumn is where the first one stands, which the tabs need.
int CSlateTextView::ExpandForDisplay(const char16_t* chars, int first, int count, QString& out, int startColumn)
{
    out.clear();
    if (count <= 0)
        return 0;
    m_drawWork.expanded += count;
    const int charWidth = GetCharWidth();
    const char16_t* begin = chars + first;
    const bool hasTab = std::find(begin, begin + count, u'\t') != begin + count;
    int columns = 0;
    // With nothing to replace, the text is copied in one go and only its columns are counted.
    if (!hasTab && !m_showWhitespace && !m_showEols) {
        out = QString::fromUtf16(begin, count);
        for (int i = 0; i < count; ++i)
            columns += GetCharCellWidth(begin[i]) / charWidth;
        return columns;
    }
    const int tabSize = GetTabSize();
    out.reserve(count + count / 2);
    for (int i = 0; i < count; ++i) {
        const char16_t c = begin[i];
        if (c == u'\t') {
            // At column 2 with tabs of 4 this is 2: a tab glyph or a space, and then one more
            // space.
            const int n = tabSize - (startColumn + columns) % tabSize;
            out += m_showWhitespace ? QChar(WhitespaceGlyphs::kTab) : QChar(u' ');
            out += QString(n - 1, QChar(u' '));
            columns += n;
        } else if (c == u' ' && m_showWhitespace) {
            out += QChar(WhitespaceGlyphs::kSpace);
            columns += GetCharCellWidth(WhitespaceGlyphs::kSpace) / charWidth;
        } else if (c == u'\r' || c == u'\n') {
            if (!m_showEols)
                continue;
            // Looks back into the whole line, not just the part being expanded, so a CR LF pair
            // split between two colour blocks still shows one mark. When line ends are told apart,
            // the pair shows two glyphs.
            const bool afterCR = c == u'\n' && first + i > 0 && chars[first + i - 1] == u'\r';
            if (m_distinguishEols) {
                out += QChar(c == u'\r' ? WhitespaceGlyphs::kCR : WhitespaceGlyphs::kLF);
                ++columns;
            } else if (!afterCR) {
                out += QChar(WhitespaceGlyphs::kEol);
                ++columns;
            }
        } else {
            out += QChar(c);
            columns += GetCharCellWidth(c) / charWidth;
        }
    }
    return columns;
}

// ---- drawing ----

void CSlateTextView::ResetAndRedraw()
{
    m_strip = QImage();
    m_screenLines = -1;
    m_screenChars = -1;
    viewport()->update();
    UpdateVertScrollBar();
    UpdateHorzScrollBar();
}

void CSlateTextView::RedrawLines(int first, int last)
{
    const int lineHeight = GetLineHeight();
    const QRect client = viewport()->rect();
    const int top = std::max(0, (first - m_topLine) * lineHeight);
    const int bottom = last < 0 ? client.height() : std::min(client.height(), (last - m_topLine + 1) * lineHeight);
    if (bottom > top)
        viewport()->update(QRect(0, top, client.width(), bottom - top));
}

void CSlateTextView::paintEvent(QPaintEvent* event)
{
    QPainter dc(viewport());
    OnDraw(dc, event->region());
    // Emptied first, so that ScrollContents does not repaint a caret that this painting did not
    // draw.
    m_paintedCaret = QRect();
    if (IsCaretDrawn()) {
        const QRect caret = CaretRect();
        m_paintedCaret = caret;
        if (!caret.isEmpty()) {
            // Inverted like a system caret, so it shows on every background colour.
            dc.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            dc.fillRect(caret, Qt::white);
        }
    }
}

void CSlateTextView::OnDraw(QPainter& dc, const QRegion& region)
{
    const QRect client = viewport()->rect();
    const int lineCount = GetLineCount();
    const int lineHeight = GetLineHeight();
    if (client.isEmpty())
        return;
    // The strip is made in device pixels so that text stays sharp on a scaled screen: 800 by 16 at
    // a ratio of 2 gives an image of 1600 by 32.
    const qreal ratio = viewport()->devicePixelRatioF();
    const QSize stripSize = QSize(client.width(), lineHeight) * ratio;
    if (m_strip.size() != stripSize) {
        m_strip = QImage(stripSize, QImage::Format_RGB32);
        m_strip.setDevicePixelRatio(ratio);
    }
    const int marginWidth = GetMarginWidth();
    const QRect marginRect(0, 0, marginWidth, lineHeight);
    const QRect textRect(marginWidth, 0, std::max(0, client.width() - marginWidth), lineHeight);
    // One budget for all the lines of this painting. When it is spent, the remaining long lines
    // are drawn in default colours and finished by the timer.
    m_paintBudget = kPaintParseBudget;
    for (int line = m_topLine, y = client.top(); y < client.bottom() + 1; ++line, y += lineHeight) {
        if (!region.intersects(QRect(client.left(), y, client.width(), lineHeight)))
            continue;
        // Rows below the last line are drawn too, as -1, because no background is erased for them.
        const int shown = line < lineCount ? line : -1;
        {
            // The inner block ends this painter before the strip is copied to the view.
            QPainter memory(&m_strip);
            DrawMargin(memory, marginRect, shown, shown < 0 ? -1 : shown + 1);
            // Set after the margin is drawn: text scrolled sideways may begin left of its
            // rectangle and would otherwise run over the margin.
            memory.setClipRect(textRect);
            DrawLineText(memory, textRect, shown);
        }
        dc.drawImage(QPoint(client.left(), y), m_strip);
    }
}

const QPixmap& CSlateTextView::MarginIcon(int index)
{
    // All 16 are drawn at the first request, and 15 is left transparent. The reference stays good
    // until ResetDisplayState empties the list.
    if (m_marginIcons.empty()) {
        // The margin icons: colour marks, numbered bookmarks 1-9 and 0, the plain bookmark.
        const QColor markColors[] = {QColor(0, 128, 0), QColor(255, 0, 0), QColor(255, 128, 0)};
        for (int icon = 0; icon < 16; ++icon) {
            QPixmap pixmap(kMarginIconSize, kMarginIconSize);
            pixmap.fill(Qt::transparent);
            QPainter painter(&pixmap);
            painter.setRenderHint(QPainter::Antialiasing);
            const QRectF box(1, 1, kMarginIconSize - 2, kMarginIconSize - 2);
            if (icon <= 2 || icon == 14) {
                painter.setBrush(icon == 14 ? QColor(128, 128, 0) : markColors[icon]);
                painter.setPen(Qt::NoPen);
                painter.drawEllipse(box);
            } else if (icon <= 13) {
                painter.setBrush(QColor(0, 128, 255));
                painter.setPen(QColor(0, 64, 128));
                painter.drawRoundedRect(box, 2, 2);
                if (icon <= 12) {
                    QFont font = painter.font();
                    font.setPixelSize(9);
                    painter.setFont(font);
                    painter.setPen(Qt::white);
                    // Icons 3 to 11 show the digits 1 to 9 and icon 12 shows 0; icon 13 is the
                    // same box without a digit.
                    painter.drawText(box, Qt::AlignCenter, QString::number(icon == 12 ? 0 : icon - 2));
                }
            }
            painter.end();
            m_marginIcons.push_back(pixmap);
        }
    }
    return m_marginIcons.at(index);
}

void CSlateTextView::DrawMargin(QPainter& dc, const QRect& rect, int line, int lineNumber)
{
    Q_UNUSED(lineNumber);
    if (!m_selectionMargin) {
        dc.fillRect(rect, toQColor(GetColor(ColorTextBackground)));
        return;
    }
    dc.fillRect(rect, toQColor(GetColor(ColorSelectionMargin)));
    // A row below the text has no flags to ask for and gets no icon.
    const int icon = line == -1 ? -1 : MarginIconOfFlags(GetLineFlags(line));
    dc.fillRect(QRect(rect.right() - 2, rect.top(), 3, rect.height()), Qt::white);
    if (icon >= 0)
        dc.drawPixmap(rect.left(), rect.top() + (GetLineHeight() - kMarginIconSize) / 2, MarginIcon(icon));
}

void CSlateTextView::DrawLineText(QPainter& dc, const QRect& rect, int line)
{
    if (line == -1) {
        dc.fillRect(rect, toQColor(GetColor(ColorBackground)));
        return;
    }
    COLORREF background, text;
    bool drawWhitespace;
    GetLineColors(line, background, text, drawWhitespace);
    const char16_t* chars = GetLineChars(line);
    // Only the characters that can reach the strip are coloured and drawn.
    int first, column, end;
    VisibleChars(line, rect.width(), first, column, end);
    ColorForDrawing(line, first, end);
    // The list has at least one block even when the colours are not ready, because ColorLater
    // leaves a default one.
    int currentBlock = int(blockInEffect(m_blocks, first) - m_blocks.cbegin());
    // The start can lie left of the rectangle: a character at column 8 with first column 10 and
    // cells of 8 pixels begins 16 pixels before it, and the clip cuts it off.
    QPoint origin(rect.left() + PixelsOf(qint64(column) - m_firstColumn, GetCharWidth()), rect.top());
    DrawLineBlocks(dc, origin, rect, m_blocks.data(), int(m_blocks.size()), currentBlock, text, background,
                   drawWhitespace, chars, first, end - first, column, line);
}

// Colours the characters first to end just as painting would, with a fresh budget, and copies the
// blocks out. False means they had to be put off; the copy then holds the default block and the
// timer is running.
bool CSlateTextView::DrawnColors(int line, int first, int end, std::vector<TextColorBlock>& blocks)
{
    m_paintBudget = kPaintParseBudget;
    const bool known = ColorForDrawing(line, first, end);
    blocks = m_blocks;
    return known;
}

// Leaves in m_blocks the colours for first to end. It needs the cookie of the line above; then a
// short line is parsed whole, and a long one is served from its kept stretch or coloured anew from
// its checkpoints. False means the work was put off and the default block stands in.
bool CSlateTextView::ColorForDrawing(int line, int first, int end)
{
    if (!KnownCookiesUpTo(line - 1, &m_paintBudget))
        return ColorLater(line, end);
    const quint32 start = line > 0 ? m_lineCookies[size_t(line - 1)] : 0;
    if (!IsParsedInPieces(line)) {
        // A short line is parsed whole, so that drawing it gives the cookie after it too.
        StoreLineCookie(line, ColorLine(start, line, m_blocks, first, INT_MAX, nullptr));
        return true;
    }
    const auto found = m_coloredStretches.find(line);
    ColoredStretch* stretch = found == m_coloredStretches.end() ? nullptr : &found->second;
    // The kept stretch serves only when it was made from the same start cookie and text type and
    // covers all that is asked for.
    if (!stretch || stretch->startCookie != start || stretch->type != CurrentTextType() || first < stretch->first
        || end > stretch->last) {
        LineParseCheckpoints& checkpoints = LongLineParseOf(line, start);
        // Coloured somewhat wider than asked, so that a small sideways scroll finds the stretch
        // still good. The upper end is tested before adding because end may be close to INT_MAX.
        const int from = std::max(0, first - kColoredMargin);
        const int to = end > INT_MAX - kColoredMargin ? INT_MAX : end + kColoredMargin;
        // Running out of budget inside the extra margin is no reason to wait: it is enough that
        // the characters to be drawn are settled.
        if (!AdvanceLongLine(line, checkpoints, to, &m_paintBudget) && checkpoints.SettledUpTo() < end)
            return ColorLater(line, to);
        if (!stretch && m_coloredStretches.size() >= kLongLinesKept)
            m_coloredStretches.clear();
        stretch = &m_coloredStretches[line];
        stretch->startCookie = start;
        stretch->type = CurrentTextType();
        stretch->first = from;
        // Only as far as the parse is settled, so that a later request beyond that point makes the
        // stretch anew.
        stretch->last = std::min(to, checkpoints.SettledUpTo());
        checkpoints.Color(ParserOfLine(line), stretch->first, stretch->last, stretch->blocks);
        if (checkpoints.Complete())
            StoreLineCookie(line, checkpoints.EndCookie());
    }
    // The block in effect at first and those that start before end.
    const std::vector<TextColorBlock>& blocks = stretch->blocks;
    const auto from = blockInEffect(blocks, first);
    const auto to = std::lower_bound(from, blocks.cend(), end,
                                     [](const TextColorBlock& block, int position) { return block.position < position; });
    // With blocks at 0, 40 and 90, a request for 50 to 80 keeps only the one at 40.
    m_blocks.assign(from, to);
    return true;
}

// Draws the characters block by block and then fills the rest of the row. DrawChars moves origin
// and column along with each part, so the parts have to come from left to right. origin is put
// back to its start at the end, while currentBlock and column stay where the drawing left them.
void CSlateTextView::DrawLineBlocks(QPainter& dc, QPoint& origin, const QRect& clip, const TextColorBlock* blocks,
                                    int blockCount, int& currentBlock, COLORREF textColor, COLORREF backgroundColor,
                                    bool drawWhitespace, const char16_t* chars, int first, int count, int& column,
                                    int line)
{
    const int shownLength = GetShownLineLength(line);
    const int lineHeight = GetLineHeight();
    const int clipRight = clip.left() + clip.width();
    const int startX = origin.x();
    const int end = first + count;
    auto drawPart = [&](const TextColorBlock& block, int from, int to) {
        if (to > from)
            DrawSelectionSplit(dc, origin, clip, block.colorIndex, block.backgroundIndex, textColor, backgroundColor,
                               chars, from, to - from, column, line);
    };
    const TextColorBlock plain{0, ColorNormalText, ColorTextBackground};
    if (count > 0) {
        // True when no other block begins within the characters to draw, and then one call is
        // enough.
        const bool noBoundary = blockCount == 0 || currentBlock >= blockCount - 1
                                || blocks[currentBlock + 1].position < first || blocks[currentBlock + 1].position > end;
        if (noBoundary) {
            drawPart(blockCount == 0 ? plain : blocks[currentBlock], first, end);
        } else {
            while (currentBlock < blockCount - 1 && blocks[currentBlock + 1].position <= end) {
                drawPart(blocks[currentBlock], std::max(blocks[currentBlock].position, first),
                         blocks[currentBlock + 1].position);
                ++currentBlock;
                // Past the right edge the blocks need no separate drawing; the call below only
                // moves origin and column over the remaining characters.
                if (origin.x() >= clipRight)
                    break;
            }
            drawPart(blocks[currentBlock], std::max(blocks[currentBlock].position, first), end);
        }
    }
    int fillStart = origin.x();
    if (IsSelectionDrawn() && !m_columnSelect && end == shownLength && origin.x() >= clip.left()) {
        TextPosition from, to;
        GetSelection(from, to);
        const TextPosition lineEnd{shownLength, line};
        const auto before = [](TextPosition a, TextPosition b) { return a.y < b.y || (a.y == b.y && a.x < b.x); };
        if (!before(lineEnd, from) && before(lineEnd, to)) {
            dc.fillRect(QRect(fillStart, origin.y(), GetCharWidth(), lineHeight), toQColor(GetColor(ColorSelectedBackground)));
            fillStart += GetCharWidth();
        }
    }
    // When the view is scrolled beyond the end of the line, the text ends left of the clip, and
    // the fill must still begin at the clip's edge.
    fillStart = std::max(fillStart, clip.left());
    if (fillStart < clipRight) {
        const COLORREF fill = drawWhitespace && backgroundColor != kNoColor ? backgroundColor : GetColor(ColorBackground);
        dc.fillRect(QRect(fillStart, origin.y(), clipRight - fillStart, lineHeight), toQColor(fill));
    }
    origin.setX(startX);
}

// Cuts the run into the part before, inside and after the selection. For characters 10 to 29 and a
// selection from 15 to 25, m is 5 and r is 15, which gives parts of 5, 10 and 5. On a line wholly
// inside, m is 0 and r is count.
void CSlateTextView::DrawSelectionSplit(QPainter& dc, QPoint& origin, const QRect& clip, int textIndex,
                                        int backgroundIndex, COLORREF textColor, COLORREF backgroundColor,
                                        const char16_t* chars, int first, int count, int& column, int line)
{
    if (!IsSelectionDrawn()) {
        DrawChars(dc, origin, clip, textIndex, backgroundIndex, textColor, backgroundColor, chars, first, count, column);
        return;
    }
    TextPosition from, to;
    GetSelection(from, to);
    const auto split = [&](TextPosition at) {
        if (line < at.y)
            return count;
        if (line == at.y)
            return std::clamp(at.x - first, 0, count);
        return 0;
    };
    int m = split(from);
    int r = std::max(m, split(to));
    // A column selection has its own range on each line between its ends, so the split made from
    // the two positions is replaced.
    if (m_columnSelect) {
        m = r = 0;
        if (line >= from.y && line <= to.y) {
            int blockFirst, blockLast;
            GetColumnSelectionRange(line, blockFirst, blockLast);
            m = std::clamp(blockFirst - first, 0, count);
            r = std::max(m, std::clamp(blockLast - first, 0, count));
        }
    }
    DrawChars(dc, origin, clip, textIndex, backgroundIndex, textColor, backgroundColor, chars, first, m, column);
    // The top bit is masked off here because DrawChars would otherwise prefer the block's own
    // colour to the selection's.
    if (m < r)
        DrawChars(dc, origin, clip, textIndex & kIndexMask, backgroundIndex & kIndexMask, GetColor(ColorSelectedText),
                  GetColor(ColorSelectedBackground), chars, first + m, r - m, column);
    DrawChars(dc, origin, clip, textIndex, backgroundIndex, textColor, backgroundColor, chars, first + r, count - r,
              column);
}

// Draws the run cell by cell in one colour pair. origin and column move over all of it, also where
// it is clipped, because the next run starts from them.
void CSlateTextView::DrawChars(QPainter& dc, QPoint& origin, const QRect& clip, int textIndex, int backgroundIndex,
                               COLORREF textColor, COLORREF backgroundColor, const char16_t* chars, int first,
                               int count, int& column)
{
    if (count < 1)
        return;
    QString expanded;
    column += ExpandForDisplay(chars, first, count, expanded, column);
    const int charWidth = GetCharWidth();
    const int clipRight = clip.left() + clip.width();
    const int n = int(expanded.size());
    int i = 0;
    if (origin.x() < clipRight) {
        // Skip what lies wholly left of the clip, then output at most what can reach it.
        while (i < n && origin.x() + GetCharCellWidth(expanded[i].unicode()) <= clip.left())
            origin.rx() += GetCharCellWidth(expanded[i++].unicode());
        if (i == n)
            return;
        // A character takes at least one cell, so no more than this can reach the right edge: 100
        // pixels with cells of 8 give 12 + 2 = 14.
        const int outCount = std::min(n - i, (clipRight - origin.x()) / charWidth + 2);
        std::vector<QPointF> positions(outCount);
        int width = 0;
        for (int k = 0; k < outCount; ++k) {
            positions[k] = QPointF(width, 0);
            width += GetCharCellWidth(expanded[i + k].unicode());
        }
        if (origin.x() + width > clip.left()) {
            const bool givenText = textColor != kNoColor && (textIndex & kSelectedBit) == 0;
            const bool givenBack = backgroundColor != kNoColor && (backgroundIndex & kSelectedBit) == 0;
            const QColor fore = toQColor(givenText ? textColor : GetColor(textIndex));
            const QColor back = toQColor(givenBack ? backgroundColor : GetColor(backgroundIndex));
            const bool italic = GetItalic(textIndex);
            const bool bold = GetBold(textIndex);
            const QFont& font = GetFont(italic, bold);
            const QRawFont& raw = m_rawFonts[fontSlot(italic, bold)];
            const int lineHeight = GetLineHeight();
            dc.fillRect(QRect(origin.x(), origin.y(), width, lineHeight), back);
            const QFontMetrics metrics(font);
            const qreal baseline = origin.y() + metrics.ascent();
            const QChar* text = expanded.constData() + i;
            std::vector<quint32> glyphs(outCount);
            int glyphCount = outCount;
            // A surrogate pair maps to a single glyph, so the count then comes out smaller and
            // glyphs no longer match cells one to one. Such text goes the slower way below.
            const bool mapped = raw.isValid() && raw.glyphIndexesForChars(text, outCount, glyphs.data(), &glyphCount)
                                && glyphCount == outCount;
            dc.setPen(fore);
            if (mapped) {
                // One glyph run placed cell by cell keeps the grid whatever the font's advances.
                std::vector<quint32> runGlyphs;
                std::vector<QPointF> runPositions;
                runGlyphs.reserve(outCount);
                runPositions.reserve(outCount);
                for (int k = 0; k < outCount; ++k) {
                    // Glyph 0 means the font lacks the character. It is drawn on its own with
                    // drawText, which can turn to a fallback font; white space needs nothing
                    // beyond its background.
                    if (glyphs[k] != 0) {
                        runGlyphs.push_back(glyphs[k]);
                        runPositions.push_back(positions[k]);
                    } else if (!text[k].isSpace()) {
                        dc.setFont(font);
                        dc.drawText(QPointF(origin.x() + positions[k].x(), baseline), QString(text[k]));
                    }
                }
                if (!runGlyphs.empty()) {
                    QGlyphRun run;
                    run.setRawFont(raw);
                    run.setGlyphIndexes(QList<quint32>(runGlyphs.begin(), runGlyphs.end()));
                    run.setPositions(QList<QPointF>(runPositions.begin(), runPositions.end()));
                    dc.drawGlyphRun(QPointF(origin.x(), baseline), run);
                }
            } else {
                dc.setFont(font);
                for (int k = 0; k < outCount; ++k) {
                    // The pair is drawn as one string at the first half's cell. Half a pair on its
                    // own is passed over and shows only background.
                    if (text[k].isHighSurrogate() && k + 1 < outCount && text[k + 1].isLowSurrogate()) {
                        dc.drawText(QPointF(origin.x() + positions[k].x(), baseline), QString(text + k, 2));
                        ++k;
                    } else if (!text[k].isSurrogate()) {
                        dc.drawText(QPointF(origin.x() + positions[k].x(), baseline), QString(text[k]));
                    }
                }
            }
        }
        origin.rx() += width;
        i += outCount;
    }
    // What lies beyond the right edge is not drawn, but its width still counts for the next run.
    for (; i < n; ++i)
        origin.rx() += GetCharCellWidth(expanded[i].unicode());
}

// ---- events ----

void CSlateTextView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The strip is as wide as the view. Line height and cell width do not depend on the size and
    // are kept.
    m_strip = QImage();
    m_screenLines = -1;
    m_screenChars = -1;
    UpdateVertScrollBar();
    UpdateHorzScrollBar();
}

void CSlateTextView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    m_focused = true;
    // Repaints just the rows of the selection; losing the focus repaints the whole view and also
    // ends a selection being made with the mouse.
    if (IsSelection()) {
        TextPosition from, to;
        GetSelection(from, to);
        RedrawLines(from.y, to.y);
    }
    UpdateCaret();
}

void CSlateTextView::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    m_focused = false;
    StopCaretBlink();
    viewport()->update();
    EndMouseSelection();
}

void CSlateTextView::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    // The blocks and stretches kept here hold colour indexes, not colours, so a repaint is enough
    // and no cache has to go.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        viewport()->update();
}

bool CSlateTextView::ApplyTextType(const STextTypeInfo* row)
{
    // Comes first, so that OptionFlags below already answers for the new type.
    const bool applied = TextTypeSelection::ApplyTextType(row);
    m_optionWord = OptionFlags();
    // Another parser: every cookie may differ.
    m_lineCookies.clear();
    // Column marks and line lengths stay: they depend on characters, font and tabs, not on the
    // parser.
    m_cookiesKnown = 0;
    m_coloredStretches.clear();
    m_longLineParses.clear();
    viewport()->update();
    return applied;
}

void CSlateTextView::OnOptionFlagsChanged()
{
    // m_optionWord is a copy that has to be refreshed here and in ApplyTextType, otherwise it
    // would go on showing the former switches.
    m_optionWord = OptionFlags();
}
