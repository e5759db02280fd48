#include "editlib/syntax/LineParseCheckpoints.h"

#include <algorithm>
#include <climits>

namespace {

int Plus(int position, int more)
{
    return position > INT_MAX - more ? INT_MAX : position + more;
}

} // namespace

int LineParseCheckpoints::Reached() const
{
    if (m_complete)
        return INT_MAX;
    return m_states.empty() ? 0 : m_states.back().position();
}

int LineParseCheckpoints::SettledUpTo() const
{
    if (m_complete)
        return INT_MAX;
    if (m_states.empty())
        return 0;
    // A later step adds its blocks at its own position or the one before it, or at the start
    // of a word that is still open (a parser classifies a word when it ends).
    const syntax_detail::ScanState& scan = m_states.back().scan;
    int settled = std::min(scan.i - 1, scan.prev);
    if (scan.wordStart >= 0)
        settled = std::min(settled, scan.wordStart);
    return std::max(0, settled);
}

int LineParseCheckpoints::Advance(const Parse& parse, int codeUnits)
{
    if (m_complete)
        return 0;
    const int from = Reached();
    std::vector<TextColorBlock> blocks;
    TextColorBlockWindow window(INT_MAX, INT_MAX, blocks);
    // A copy: the parse appends to m_states while it runs.
    LineParseState start;
    if (!m_states.empty()) {
        start = m_states.back();
        window.ResumeFrom(start);
    }
    window.StopAt(Plus(from, std::max(1, codeUnits)));
    window.Record(m_step, m_lateLag, m_states, m_late);
    const quint32 cookie = parse(m_startCookie);
    if (!window.StoppedEarly()) {
        m_complete = true;
        m_endCookie = cookie;
        return std::max(1, codeUnits);
    }
    return Reached() - from;
}

bool LineParseCheckpoints::Color(const Parse& parse, int first, int last, std::vector<TextColorBlock>& blocks) const
{
    if (last > SettledUpTo()) {
        blocks.assign(1, TextColorBlock{});
        return false;
    }
    TextColorBlockWindow window(first, last, blocks);
    // The last state at or before first.
    const auto after = std::upper_bound(m_states.begin(), m_states.end(), first,
                                        [](int position, const LineParseState& state) { return position < state.position(); });
    if (after != m_states.begin())
        window.ResumeFrom(*(after - 1));
    window.StopAt(Plus(last, m_lateLag));
    parse(m_startCookie);
    if (window.StoppedAt() >= 0) {
        // What the pass added from there on can start before last only as one of its late
        // blocks (it was added more than the lag after its position).
        auto late = std::lower_bound(m_late.begin(), m_late.end(), window.StoppedAt(),
                                     [](const LateBlock& block, int at) { return block.addedAt < at; });
        for (; late != m_late.end() && late->block.position < last; ++late)
            window.AddAfterStop(late->block);
    }
    return true;
}

void LineParseCheckpoints::ForgetFrom(int position)
{
    // What a state's parse read grows from state to state: the leading states that read
    // nothing the change touched stay, with the late blocks added before the last of them.
    const auto touched = std::find_if(m_states.begin(), m_states.end(), [position](const LineParseState& state) {
        return qint64(state.readUpTo) + kLookAhead >= position;
    });
    m_states.erase(touched, m_states.end());
    const int resumeAt = m_states.empty() ? 0 : m_states.back().position();
    const auto redone = std::lower_bound(m_late.begin(), m_late.end(), resumeAt,
                                         [](const LateBlock& block, int at) { return block.addedAt < at; });
    m_late.erase(redone, m_late.end());
    m_complete = false;
    m_endCookie = 0;
}
