#pragma once
// The parse of one long line kept at points along it. A line parser makes one pass from the
// line's start, and the colours of a part of the line depend on everything before it (an open
// comment, a string, a word that began further back), so a part far out on a line of millions
// of code units costs a parse of all that lies before it. This keeps the parser's whole state
// (LineParseState) every kStep code units of one pass over the line, and the few blocks that the
// pass added long after passing their positions (a word classified at its end); colouring a
// part then resumes at the last state before it and costs about kStep + the part + kLateLag
// code units, and gives exactly the blocks that a parse from the line's start gives.
//
// The pass itself runs in pieces (Advance), so that a caller can spread it over time; the
// parts it has passed can be coloured meanwhile (SettledUpTo). An edit of the line keeps the
// states that read nothing at or after the edited position (ForgetFrom).
//
// The line is parsed through the caller's Parse, which runs the line's parser once, without
// blocks, from the start cookie it is given: the parse takes the TextColorBlockWindow made just
// before the call (TextColorBlockWindow.h). The caller keeps the line, the parser and the start
// cookie the same between calls, or starts anew.
#include "editlib/syntax/TextColorBlockWindow.h"

#include <functional>
#include <vector>

class LineParseCheckpoints {
public:
    /// Runs the line's parser once, without blocks, from startCookie; its result.
    using Parse = std::function<quint32(quint32 startCookie)>;

    /// Code units between two saved states.
    static constexpr int kStep = 1 << 14;
    /// A block added more than this many code units after its position is kept with the states.
    static constexpr int kLateLag = 1 << 14;
    /// How far past a position the parsers look, at most, other than through ReadUpTo (a test of
    /// the line's length a few code units ahead).
    static constexpr int kLookAhead = 8;

    /// step and lateLag other than kStep and kLateLag serve tests on short lines.
    explicit LineParseCheckpoints(quint32 startCookie = 0, int step = kStep, int lateLag = kLateLag)
        : m_startCookie(startCookie), m_step(step > 0 ? step : 1), m_lateLag(lateLag >= 0 ? lateLag : 0)
    {
    }

    quint32 StartCookie() const { return m_startCookie; }
    /// The pass has reached the line's end: EndCookie is the cookie for the next line.
    bool Complete() const { return m_complete; }
    quint32 EndCookie() const { return m_endCookie; }
    /// The position the pass has reached (the line's length and more once complete).
    int Reached() const;
    /// Every block that starts before this position is known to the states: a part that ends
    /// there can be coloured. INT_MAX once the pass is complete.
    int SettledUpTo() const;
    /// States kept (tests).
    int StateCount() const { return int(m_states.size()); }

    /// Takes the pass about codeUnits code units further (at least one step); returns the code
    /// units it passed. Nothing once complete.
    int Advance(const Parse& parse, int codeUnits);
    /// The blocks that decide the colours of [first, last), as a window over that part gives
    /// them on a parse from the line's start (TextColorBlockWindow): the block in effect at first
    /// and those that start inside. Needs last <= SettledUpTo(); false, and blocks as the line's
    /// first block alone, otherwise.
    bool Color(const Parse& parse, int first, int last, std::vector<TextColorBlock>& blocks) const;
    /// The line's code units changed from position on (an insertion or deletion there): keeps
    /// the states whose parse read nothing at or after it, and the pass goes on from the last.
    void ForgetFrom(int position);

private:
    quint32 m_startCookie;
    int m_step;
    int m_lateLag;
    std::vector<LineParseState> m_states;   ///< in position order
    std::vector<LateBlock> m_late;          ///< in the order the pass added them
    bool m_complete = false;
    quint32 m_endCookie = 0;
};
