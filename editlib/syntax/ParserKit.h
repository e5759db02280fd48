#pragma once
// What every line parser is built from: bounded access to the line, the adding of blocks, the
// number test, the look-ahead for an opening parenthesis and keyword lookups. Internal to the
// parsers (LineParsers*.cpp).
//
// Every read goes through LineScan::at(), which gives 0 for any position outside the line: the
// parsers' rules look one or two code units past either end of the line, and there the line
// has no characters. The number test and the look-ahead keep what they found, so that a word
// that a parser keeps open while it grows, or many words before one long run of blanks, cost
// no more than one pass over the line.
#include "editlib/syntax/KeywordLists.h"
#include "editlib/syntax/TextColorBlock.h"
#include "editlib/syntax/TextColorBlockWindow.h"

#include <QtCore/QtGlobal>

#include <array>
#include <initializer_list>

namespace syntax_detail {

/// Work done by the parsers of this thread: one step per code unit read. Only tests and
/// benchmarks look at it (to see that the work grows linearly with a line's length). Inline: it
/// is counted at every code unit read.
inline quint64& ParseSteps()
{
    static thread_local quint64 steps = 0;
    return steps;
}

bool IsWordCharAt(char16_t c);       ///< IsWordChar: letter or digit, "_", or from U+0080 up
bool IsWordStartCharAt(char16_t c);  ///< IsWordStartChar: letter, "_", or from U+0080 up
bool IsSpaceCharAt(char16_t c);      ///< IsSpaceChar (iswspace)

inline bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

/// A keyword list with the colour slot that a hit gives.
struct ListColor {
    KeywordListId list;
    int color;
};

/// The line a parser reads and the blocks it writes. A TextColorBlockWindow made before the
/// parse takes the blocks in place of the caller's room (TextColorBlockWindow.h); they are
/// accepted by the same rules either way.
class LineScan {
public:
    LineScan(const char16_t* chars, int length, TextColorBlock* blocks, int& blockCount)
        : m_chars(chars), m_length(length > 0 && chars ? length : 0), m_window(TextColorBlockWindow::Take()),
          m_blocks(m_window ? nullptr : blocks), m_count(m_window ? m_windowCount : blockCount),
          m_capacity(LineParserBlockCapacity(m_length))
    {
        if (m_blocks && m_count > 0)
            m_lastPosition = m_blocks[m_count - 1].position;
    }

    int length() const { return m_length; }
    bool hasBlocks() const { return m_blocks != nullptr || m_window != nullptr; }

    /// A parse that its window resumes from a saved state: the scanner, the cookie and the
    /// blocks stand as they stood there. Nothing otherwise.
    void resume(ScanState& s, quint32& cookie)
    {
        const LineParseState* state = m_window ? m_window->Resume() : nullptr;
        if (!state)
            return;
        s = state->scan;
        cookie = state->cookie;
        m_lastPosition = state->lastBlockPosition;
        m_windowCount = state->blockCount;
        m_readUpTo = state->readUpTo;
    }
    /// At the start of the step at s.i: true when the parse ends here (the window's part is
    /// complete, or the window stops the parse at this step).
    bool pause(const ScanState& s, quint32 cookie)
    {
        if (!m_window)
            return false;
        m_step = s.i;
        if (!m_window->WantsStep(s.i))
            return false;
        LineParseState state;
        state.scan = s;
        state.cookie = cookie;
        state.lastBlockPosition = m_lastPosition;
        state.blockCount = m_count;
        state.readUpTo = m_readUpTo;
        return m_window->AtStep(state);
    }

    /// The code unit at k, or 0 outside the line.
    char16_t at(int k) const
    {
        ++ParseSteps();
        if (k > m_readUpTo)
            m_readUpTo = k;
        return (k >= 0 && k < m_length) ? m_chars[k] : char16_t(0);
    }

    /// Appends the block (pos, color, 2) unless there are no blocks, the last block lies after
    /// pos, or the caller's room is used up.
    void addBlock(int pos, int color)
    {
        if (!hasBlocks() || m_count <= 0 || m_count >= m_capacity)
            return;
        if (m_lastPosition > pos)
            return;
        const TextColorBlock block{pos, color, ColorTextBackground};
        m_lastPosition = pos;
        if (m_window)
            m_window->Add(block, m_step);
        else
            m_blocks[m_count] = block;
        ++m_count;
    }

    /// The number test over [start, end): longer than two with "0x" and hexadecimal digits
    /// after it, or a decimal digit first and then only digits, "+", "-", ".", "e", "E".
    bool isNumber(int start, int end);

    /// The position of the first code unit at or after from that is not a space; length() when
    /// there is none.
    int nextNonSpace(int from);
    /// True when the first code unit at or after from that is not a space is an opening
    /// parenthesis.
    bool parenthesisFollows(int from) { return at(nextNonSpace(from)) == u'('; }
    /// The first code unit before the one at pos that is not a space; 0 when there is none.
    char16_t previousNonSpace(int pos);

    /// True when the word [start, end) is in the list.
    bool inList(KeywordListId list, int start, int end) const;

private:
    const char16_t* m_chars;
    int m_length;
    TextColorBlockWindow* m_window;
    TextColorBlock* m_blocks;
    int m_windowCount = 1;        ///< blocks a window's parse would have in full room, the first included
    int& m_count;
    int m_capacity;
    int m_lastPosition = 0;       ///< position of the last block, which no later one may precede
    mutable int m_readUpTo = -1;  ///< the furthest position read (a later edit there changes the parse)
    int m_step = 0;               ///< the position of the step under way (for a window)

    // Number test of the word that starts at m_numberStart, checked up to m_numberScanned.
    int m_numberStart = -1;
    int m_numberScanned = 0;
    bool m_hexSoFar = false;
    bool m_decimalSoFar = false;

    // Every position in [m_spaceFrom, m_spaceTo] has m_spaceTo as its next non-space.
    int m_spaceFrom = -1;
    int m_spaceTo = -1;
};


/// What a parser's step did with the code unit at its position.
enum class StepResult {
    Advance,  ///< go on with the next position
    EndLine,  ///< the rest of the line needs nothing more (a line comment began)
    Moved,    ///< the step set the next position itself (ScanState::i and prev)
};

/// The one pass that every parser makes over a line. At each position, the deferred redefine
/// step first (a block at ScanState::redefinePos() in redefineColor(p)); at the end of the line
/// the pass stops; with lineCommentBit, a position inside a line comment (cookie bit 0x1) gets
/// the comment colour and the pass stops; otherwise step(i) handles the code unit. The pass
/// also stops as soon as the blocks of a window's part are complete.
template <typename RedefineColor, typename Step>
void ScanLine(LineScan& line, ScanState& s, quint32& cookie, bool lineCommentBit, RedefineColor&& redefineColor,
              Step&& step)
{
    line.resume(s, cookie);
    for (;;) {
        if (line.pause(s, cookie))
            return;
        if (s.redefine) {
            const int p = s.redefinePos();
            const int color = redefineColor(p);
            line.addBlock(p, color);
            s.afterRedefine(color);
        }
        if (s.i >= line.length())
            return;
        if (lineCommentBit && (cookie & 0x1u)) {
            line.addBlock(s.i, ColorComment);
            return;
        }
        const StepResult result = step(s.i);
        if (result == StepResult::EndLine)
            return;
        if (result == StepResult::Advance) {
            s.prev = s.i;
            ++s.i;
        }
    }
}

/// The word step of the parsers whose words end at every other code unit: a word part starts
/// or continues the word; anything else classifies an open word (classify(start, end)) and
/// re-colours from the previous position.
template <typename Classify>
void WordStep(ScanState& s, bool wordPart, Classify&& classify)
{
    if (wordPart) {
        if (s.wordStart < 0)
            s.wordStart = s.i;
    } else if (s.wordStart >= 0) {
        classify(s.wordStart, s.i);
        s.recolorFromPrevious();
        s.wordStart = -1;
    }
}

/// Up to three keyword lists, tried in order, each with the colour of a hit.
struct ListSet {
    std::array<ListColor, 3> lists{};
    int count = 0;
    ListSet() = default;
    ListSet(std::initializer_list<ListColor> entries)
    {
        for (const ListColor& entry : entries)
            lists[std::size_t(count++)] = entry;
    }
};

/// The colour of the first list in lists that holds the word [start, end); -1 when none does.
int ListColorOf(const LineScan& line, const ListSet& lists, int start, int end);

/// The classification most parsers share: the first list that holds the word [start, end)
/// gives its colour, else the number test, else (with functionNames) an opening parenthesis as
/// the next non-blank makes a function name. True when the word got a block.
bool ClassifyWord(LineScan& line, const ListSet& lists, bool functionNames, int start, int end);

/// The C escape rule: the quote at i is escaped when the code unit before it is a backslash
/// that is not itself preceded by a backslash.
inline bool IsEscapedQuote(const LineScan& line, int i)
{
    return i >= 1 && line.at(i - 1) == u'\\' && (i < 2 || line.at(i - 2) != u'\\');
}

/// The end-of-line rule of the C family: a final backslash carries every open construct into
/// the next line; otherwise only a block comment (bit 0x4) continues.
inline quint32 CookieAfterLine(const LineScan& line, quint32 cookie)
{
    return line.at(line.length() - 1) == u'\\' ? cookie : (cookie & 0x4u);
}

} // namespace syntax_detail
