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
// The parsers' signatures carry no window: a window is taken by the next parse that starts on
// its thread while it lives, and by that one only.
#include "editlib/syntax/TextColorBlock.h"

#include <climits>
#include <vector>

class TextColorBlockWindow {
public:
    /// Collects into blocks, which start as the line's first block (0, 3, 2). A last beyond
    /// the line lets the whole line be parsed; first = last = INT_MAX keeps only the block in
    /// effect at the line's end (a parse for its cookie).
    TextColorBlockWindow(int first, int last, std::vector<TextColorBlock>& blocks);
    ~TextColorBlockWindow();
    TextColorBlockWindow(const TextColorBlockWindow&) = delete;
    TextColorBlockWindow& operator=(const TextColorBlockWindow&) = delete;

    /// A block started at or after last: the parse stopped there.
    bool StoppedEarly() const { return m_stopped; }

    /// For the parsers' line scanner: the window made on this thread and not taken yet (null
    /// when none); the parse that takes it is the only one to use it.
    static TextColorBlockWindow* Take();
    /// A block that a parse with full room would have appended (positions never decrease).
    void Add(TextColorBlock block);

private:
    static TextColorBlockWindow*& Pending();

    int m_first;
    int m_last;
    std::vector<TextColorBlock>& m_blocks;
    bool m_stopped = false;
    TextColorBlockWindow* m_previous;
};

inline TextColorBlockWindow::TextColorBlockWindow(int first, int last, std::vector<TextColorBlock>& blocks)
    : m_first(first), m_last(last), m_blocks(blocks), m_previous(Pending())
{
    m_blocks.assign(1, TextColorBlock{0, ColorNormalText, ColorTextBackground});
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

inline void TextColorBlockWindow::Add(TextColorBlock block)
{
    if (block.position >= m_last && m_first < m_last) {
        m_stopped = true;
        return;
    }
    // Blocks come in position order: one at or before first replaces the one in effect there.
    if (block.position <= m_first)
        m_blocks.back() = block;
    else
        m_blocks.push_back(block);
}
