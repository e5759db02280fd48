#pragma once
// The colour blocks of one part of a line. The line parser contract (TextColorBlock.h) asks for
// room for three blocks a code unit: for a line of millions of code units that is many times
// the memory of its text, and a view draws only the part of the line that is on screen. A
// caller that wants the blocks of a part [first, last) makes a window over it before it runs a
// parser; the blocks of that parse go to the window instead of the caller's room. The window
// keeps the blocks that decide the colours inside the part: the block in effect at first (the
// last block that starts at or before it) and the blocks that start inside the part, exactly
// as a parse with full room gives them. A block at or after last means that nothing inside the
// part can change any more (blocks never go back): the parse stops there, and the cookie it
// returns is then not the line's (StoppedEarly).
//
// A window also carries a parse over a long line in pieces (LineParseCheckpoints.h): a parse
// can be resumed from a state that an earlier parse of the same line saved (ResumeFrom), be
// stopped at a position (StopAt), and save its states along the way with the blocks it added
// long after passing their positions (Record).
//
// The parsers' signatures carry no window: a window is taken by the next parse that starts on
// its thread while it lives, and by that one only.
#include "editlib/syntax/TextColorBlock.h"

#include <climits>
#include <vector>

namespace syntax_detail {

/// State of the one-pass scanner that every parser shares: the position, the previous
/// position, the word start, the deferred redefine step, and the two flags some parsers keep
/// over a line.
struct ScanState {
    int i = 0;
    int prev = -1;
    int wordStart = -1;
    bool redefine = true;
    bool usePrevious = false;
    bool commentJustOpened = false;
    bool lineStart = false;      ///< no code unit but blanks so far (the first-character flag)
    bool keywordSeen = false;    ///< AutoLISP and SIOD: a keyword beginning "defun" in the line

    /// The position the redefine step colours.
    int redefinePos() const { return usePrevious ? prev : i; }
    /// After a block of the redefine step: index 11 keeps re-colouring from the previous
    /// position, any other index stops.
    void afterRedefine(int color) { redefine = usePrevious = (color == ColorOperator); }
    /// A word ended (or a construct that re-colours the next character): colour again from the
    /// previous position at the next step.
    void recolorFromPrevious() { redefine = usePrevious = true; }
};

} // namespace syntax_detail

/// Where a parse of a line stands at the start of its step at one position: everything the
/// rest of the parse depends on besides the line's code units. A parse of the same line by the
/// same parser resumed from it goes on exactly as the parse that saved it went on.
struct LineParseState {
    syntax_detail::ScanState scan;   ///< scan.i is the position
    quint32 cookie = 0;
    int lastBlockPosition = 0;       ///< no later block may start before it
    int blockCount = 1;              ///< blocks a parse with full room would hold by now
    TextColorBlock inEffect;         ///< the last block added (in effect from its position on)
    int readUpTo = -1;               ///< the furthest position read so far (also past the end)

    int position() const { return scan.i; }
};

/// A block that a parse added more than a given lag after its step had passed the block's
/// position (a word classified at its end), with the position of the step that added it.
struct LateBlock {
    TextColorBlock block;
    int addedAt = 0;
};

class TextColorBlockWindow {
public:
    /// Collects into blocks, which start as the line's first block (0, 3, 2). A last beyond
    /// the line lets the whole line be parsed; first = last = INT_MAX keeps only the block in
    /// effect at the line's end (a parse for its cookie).
    TextColorBlockWindow(int first, int last, std::vector<TextColorBlock>& blocks);
    ~TextColorBlockWindow();
    TextColorBlockWindow(const TextColorBlockWindow&) = delete;
    TextColorBlockWindow& operator=(const TextColorBlockWindow&) = delete;

    /// The parse goes on from state, which an earlier parse of the same line by the same parser
    /// saved, instead of starting at the line's start; the blocks start as the block in effect
    /// there. state must outlive the parse.
    void ResumeFrom(const LineParseState& state);
    /// The parse ends at the start of its first step at or after position, before any work
    /// there (StoppedEarly, and StoppedAt tells the step).
    void StopAt(int position);
    /// The parse saves its state into states at the start of its first step at or after each
    /// step code units from the last state saved (or from where it started), and at a stop; each
    /// block it adds more than lag code units after its step passed the block's position goes
    /// into late. Both vectors must outlive the parse; the parse appends to them.
    void Record(int step, int lag, std::vector<LineParseState>& states, std::vector<LateBlock>& late);

    /// A block started at or after last, or StopAt stopped the parse.
    bool StoppedEarly() const { return m_stopped; }
    /// The step at which StopAt stopped the parse; -1 when it did not.
    int StoppedAt() const { return m_stoppedAt; }
    /// A block the same parse would have added after StoppedAt (one of its late blocks), taken
    /// by the rules of Add as if the parse had not stopped there.
    void AddAfterStop(TextColorBlock block);

    /// For the parsers' line scanner: the window made on this thread and not taken yet (null
    /// when none); the parse that takes it is the only one to use it.
    static TextColorBlockWindow* Take();
    /// For the line scanner: the state to resume from, or null.
    const LineParseState* Resume() const { return m_resume; }
    /// For the line scanner: a block that a parse with full room would have appended
    /// (positions never decrease), added at the step at position step.
    void Add(TextColorBlock block, int step);
    /// For the line scanner: whether the step at position needs AtStep (a stop or a state to
    /// save); the scanner skips making the state otherwise.
    bool WantsStep(int position) const
    {
        return m_stopped || position >= m_stopAt
               || (m_states && position > m_lastSaved && qint64(position) - m_lastSaved >= m_step);
    }
    /// For the line scanner, at the start of the step at position state.scan.i (state holds
    /// all but inEffect, which the window knows): saves the state when recording, and tells
    /// whether the parse ends here.
    bool AtStep(const LineParseState& state);

private:
    static TextColorBlockWindow*& Pending();
    void Keep(TextColorBlock block);

    int m_first;
    int m_last;
    std::vector<TextColorBlock>& m_blocks;
    bool m_stopped = false;
    int m_stoppedAt = -1;
    TextColorBlockWindow* m_previous;

    const LineParseState* m_resume = nullptr;
    TextColorBlock m_lastAdded;
    int m_stopAt = INT_MAX;
    std::vector<LineParseState>* m_states = nullptr;
    std::vector<LateBlock>* m_late = nullptr;
    int m_step = INT_MAX;
    int m_lag = INT_MAX;
    int m_lastSaved = 0;
};

inline TextColorBlockWindow::TextColorBlockWindow(int first, int last, std::vector<TextColorBlock>& blocks)
    : m_first(first), m_last(last), m_blocks(blocks), m_previous(Pending())
{
    m_blocks.assign(1, m_lastAdded);
    Pending() = this;
}

inline TextColorBlockWindow::~TextColorBlockWindow()
{
    if (Pending() == this)
        Pending() = m_previous;
}

inline TextColorBlockWindow*& TextColorBlockWindow::Pending()
{
    static thread_local TextColorBlockWindow* pending = nullptr;
    return pending;
}

inline TextColorBlockWindow* TextColorBlockWindow::Take()
{
    TextColorBlockWindow* window = Pending();
    if (window)
        Pending() = window->m_previous;
    return window;
}

inline void TextColorBlockWindow::ResumeFrom(const LineParseState& state)
{
    m_resume = &state;
    m_lastAdded = state.inEffect;
    m_blocks.assign(1, state.inEffect);
    m_lastSaved = state.position();
}

inline void TextColorBlockWindow::StopAt(int position)
{
    m_stopAt = position;
}

inline void TextColorBlockWindow::Record(int step, int lag, std::vector<LineParseState>& states,
                                         std::vector<LateBlock>& late)
{
    m_states = &states;
    m_late = &late;
    m_step = step > 0 ? step : 1;
    m_lag = lag >= 0 ? lag : 0;
}

inline void TextColorBlockWindow::Keep(TextColorBlock block)
{
    // Blocks come in position order: one at or before first replaces the one in effect there.
    if (block.position <= m_first)
        m_blocks.back() = block;
    else
        m_blocks.push_back(block);
}

inline void TextColorBlockWindow::Add(TextColorBlock block, int step)
{
    // After a stop the parser's closing steps run on a line cut short: what they add is not
    // the line's.
    if (m_stopped)
        return;
    m_lastAdded = block;
    if (m_late && qint64(step) - block.position > m_lag)
        m_late->push_back(LateBlock{block, step});
    if (block.position >= m_last && m_first < m_last) {
        m_stopped = true;
        return;
    }
    Keep(block);
}

inline void TextColorBlockWindow::AddAfterStop(TextColorBlock block)
{
    if (block.position >= m_last && m_first < m_last)
        return;
    Keep(block);
}

inline bool TextColorBlockWindow::AtStep(const LineParseState& state)
{
    if (m_stopped)
        return true;
    const int position = state.position();
    const bool stop = position >= m_stopAt;
    if (m_states && position > m_lastSaved && (stop || qint64(position) - m_lastSaved >= m_step)) {
        m_states->push_back(state);
        m_states->back().inEffect = m_lastAdded;
        m_lastSaved = position;
    }
    if (stop) {
        m_stopped = true;
        m_stoppedAt = position;
    }
    return stop;
}
