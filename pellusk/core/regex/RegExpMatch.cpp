// RegExpMatch: the compiled program run over a string with one explicit stack. A Split leaves
// a choice (where to go on and from which position); group starts and ends leave the values
// they overwrite, so that backtracking past them puts those back; a negation leaves a barrier
// that its element's failure reaches (the negation holds) and its success cuts back to (it
// fails). Failing pops the stack to the newest choice or barrier.
#include "pellusk/core/regex/RegExp.h"

#include "pellusk/core/regex/AsciiCase.h"

#include <algorithm>
#include <new>

namespace pellusk {

namespace {

enum FrameKind : std::int32_t { kChoice, kBarrier, kOldStart, kOldEnd };

enum class Outcome { Matched, Failed, Exhausted };

template <bool Fold>
char16_t At(QStringView text, qsizetype pos)
{
    const char16_t c = text[pos].unicode();
    return Fold ? FoldAscii(c) : c;
}

template <bool Fold>
bool SameText(QStringView text, qsizetype a, qsizetype b, qsizetype length)
{
    for (qsizetype k = 0; k < length; ++k) {
        if (At<Fold>(text, a + k) != At<Fold>(text, b + k))
            return false;
    }
    return true;
}

template <bool Fold>
class Runner {
public:
    Runner(const RegExpProgram& program, QStringView text, RegExpContext& context)
        : m_program(program), m_text(text), m_context(context), m_stack(context.stack),
          m_groups(context.groups),
          m_budget(context.stepBudget > 0 ? context.stepBudget : kRegExpStepBudget), m_steps(m_budget),
          m_stackLimit(context.stackLimit > 0 ? std::min(context.stackLimit, kRegExpMaxStack) : kRegExpMaxStack)
    {
        const std::size_t states = program.code.size() * std::size_t(text.size() + 1);
        m_memo = program.memoizable && states <= kRegExpMaxMemoStates;
        if (m_memo)
            context.visited.assign((states + 63) / 64, 0);
    }

    // One attempt from start; groups are all unset on entry and, unless it matched, on exit.
    Outcome Attempt(qsizetype start)
    {
        m_stack.clear();
        const auto& code = m_program.code;
        const qsizetype size = m_text.size();
        qsizetype pos = start;
        std::size_t pc = 0;
        for (;;) {
            if (!Step())
                return Outcome::Exhausted;
            const RegExpInstruction in = code[pc];
            bool ok = true;
            switch (in.op) {
            case RegExpOp::Symbol:
                ok = pos < size && At<Fold>(m_text, pos) == char16_t(in.operand);
                ++pos;
                ++pc;
                break;
            case RegExpOp::Any:
                ok = pos < size;
                ++pos;
                ++pc;
                break;
            case RegExpOp::Set:
            case RegExpOp::NotSet:
                ok = pos < size
                     && m_program.sets[std::size_t(in.operand)].Has(At<Fold>(m_text, pos)) == (in.op == RegExpOp::Set);
                ++pos;
                ++pc;
                break;
            case RegExpOp::Jump:
                pc = std::size_t(in.operand);
                break;
            case RegExpOp::Split:
                if (Tried(pc, pos)) {
                    ok = false;
                    break;
                }
                if (!Push(kChoice, in.operand, pos))
                    return Outcome::Exhausted;
                ++pc;
                break;
            case RegExpOp::GroupStart: {
                RegExpSpan& group = m_groups[std::size_t(in.operand)];
                if (!Push(kOldStart, in.operand, group.start) || !Push(kOldEnd, in.operand, group.end))
                    return Outcome::Exhausted;
                // The end of an earlier round is no longer this group's text.
                group.start = pos;
                group.end = -1;
                ++pc;
                break;
            }
            case RegExpOp::GroupEnd: {
                RegExpSpan& group = m_groups[std::size_t(in.operand)];
                if (!Push(kOldEnd, in.operand, group.end))
                    return Outcome::Exhausted;
                group.end = pos;
                ++pc;
                break;
            }
            case RegExpOp::BackReference: {
                const RegExpSpan group = m_groups[std::size_t(in.operand)];
                const qsizetype length = group.Length();
                ok = group.IsSet() && length <= size - pos && SameText<Fold>(m_text, group.start, pos, length);
                pos += length;
                ++pc;
                break;
            }
            case RegExpOp::NegateBegin:
                if (!Push(kBarrier, in.operand, pos))
                    return Outcome::Exhausted;
                ++pc;
                break;
            case RegExpOp::NegateFound:
                // The negated element matched here: undo it back to its barrier, then fail.
                for (;;) {
                    const RegExpContext::Frame frame = m_stack.back();
                    m_stack.pop_back();
                    if (frame.kind == kBarrier)
                        break;
                    Undo(frame);
                }
                ok = false;
                break;
            case RegExpOp::End:
                ok = pos == size;
                ++pc;
                break;
            case RegExpOp::Match:
                m_context.match = {start, pos};
                return Outcome::Matched;
            }
            if (ok)
                continue;
            // Backtrack to the newest choice or negation barrier.
            for (;;) {
                if (m_stack.empty())
                    return Outcome::Failed;
                if (!Step())
                    return Outcome::Exhausted;
                const RegExpContext::Frame frame = m_stack.back();
                m_stack.pop_back();
                if (frame.kind == kChoice || frame.kind == kBarrier) {
                    pc = std::size_t(frame.index);
                    pos = frame.value;
                    break;
                }
                Undo(frame);
            }
        }
    }

    // Steps taken so far by this call.
    std::int64_t Taken() const { return m_budget - std::max<std::int64_t>(m_steps, 0); }

private:
    // One step more; false once the budget is spent or, looked at every kRegExpInterruptSteps
    // steps, the interrupt flag is set.
    bool Step()
    {
        if (--m_steps < 0)
            return false;
        return (m_steps & (kRegExpInterruptSteps - 1)) != 0 || !m_context.interrupt ||
               !m_context.interrupt->load(std::memory_order_relaxed);
    }

    // For a memoizable program: true when this Split was reached at this position before in
    // this call. Nothing reached before can have matched (the search would have ended), and
    // where the program goes from here depends on the state alone, so it fails again; the first
    // time it is marked. Every way of trying one stretch of text again passes a Split.
    bool Tried(std::size_t pc, qsizetype pos)
    {
        if (!m_memo)
            return false;
        const std::size_t state = pc * std::size_t(m_text.size() + 1) + std::size_t(pos);
        std::uint64_t& word = m_context.visited[state / 64];
        const std::uint64_t bit = std::uint64_t(1) << (state % 64);
        if (word & bit)
            return true;
        word |= bit;
        return false;
    }

    bool Push(std::int32_t kind, std::int32_t index, qsizetype value)
    {
        if (m_stack.size() >= m_stackLimit)
            return false;
        m_stack.push_back({kind, index, value});
        return true;
    }

    // Puts back what a group frame saved; a choice (its index is an instruction) is dropped.
    void Undo(const RegExpContext::Frame& frame)
    {
        if (frame.kind == kOldStart)
            m_groups[std::size_t(frame.index)].start = frame.value;
        else if (frame.kind == kOldEnd)
            m_groups[std::size_t(frame.index)].end = frame.value;
    }

    const RegExpProgram& m_program;
    QStringView m_text;
    RegExpContext& m_context;
    std::vector<RegExpContext::Frame>& m_stack;
    std::vector<RegExpSpan>& m_groups;
    const std::int64_t m_budget;
    std::int64_t m_steps;
    std::size_t m_stackLimit;
    bool m_memo = false;
};

// Where needle (lower-cased already when folding) next occurs in text at or after from; -1
// when it does not.
template <bool Fold>
qsizetype Find(QStringView text, QStringView needle, qsizetype from)
{
    if (!Fold)
        return text.indexOf(needle, from);
    const char16_t first = needle[0].unicode();
    const qsizetype last = text.size() - needle.size();
    for (qsizetype pos = from; pos <= last; ++pos) {
        if (At<true>(text, pos) != first)
            continue;
        qsizetype k = 1;
        while (k < needle.size() && At<true>(text, pos + k) == needle[k].unicode())
            ++k;
        if (k == needle.size())
            return pos;
    }
    return -1;
}

bool FirstPossible(const RegExpProgram& program, char16_t c)
{
    if (c < 256)
        return (program.firstLow[c / 64] >> (c % 64)) & 1;
    return program.firstHigh;
}

// The next start position at or after start from which a match may begin; -1 when none.
template <bool Fold>
qsizetype NextStart(const RegExpProgram& program, QStringView text, qsizetype start)
{
    if (!program.prefix.isEmpty())
        return Find<Fold>(text, program.prefix, start);
    if (!program.firstKnown)
        return start;
    for (qsizetype pos = start; pos < text.size(); ++pos) {
        if (FirstPossible(program, At<Fold>(text, pos)))
            return pos;
    }
    return -1;
}

template <bool Fold>
bool Run(const RegExpProgram& program, QStringView text, RegExpContext& context, qsizetype from)
{
    if (!program.required.isEmpty() && Find<Fold>(text, program.required, from) < 0)
        return false;
    Runner<Fold> runner(program, text, context);
    const qsizetype size = text.size();
    for (qsizetype start = from;;) {
        if (!program.anchored) {
            start = NextStart<Fold>(program, text, start);
            // Neither a prefix nor a known first character can be found at the end.
            if (start < 0)
                break;
        }
        const Outcome outcome = runner.Attempt(start);
        if (outcome != Outcome::Failed) {
            context.stepsTaken = runner.Taken();
            context.exhausted = outcome == Outcome::Exhausted;
            return outcome == Outcome::Matched;
        }
        ++start;
        if (program.anchored || start >= size)
            break;
    }
    context.stepsTaken = runner.Taken();
    return false;
}

} // namespace

bool RegExpMatch(const RegExpProgram& program, QStringView text, RegExpContext& context, qsizetype from)
{
    context.match = {};
    context.exhausted = false;
    context.stepsTaken = 0;
    context.groups.assign(std::size_t(program.groupCount), RegExpSpan{});
    if (!program.IsCompiled() || from < 0 || from > text.size())
        return false;
    // No attempt starts at the end of a string that is not empty, and "^" only at its start.
    if ((from == text.size() && !text.isEmpty()) || (program.anchored && from != 0))
        return false;
    try {
        const bool matched = program.caseSensitive ? Run<false>(program, text, context, from)
                                                   : Run<true>(program, text, context, from);
        if (!matched) {
            context.groups.assign(std::size_t(program.groupCount), RegExpSpan{});
            return false;
        }
        // A group whose start was passed but whose end was not (left by backtracking within a
        // round) took no part.
        for (RegExpSpan& group : context.groups) {
            if (!group.IsSet())
                group = {};
        }
        return true;
    } catch (const std::bad_alloc&) {
        context.exhausted = true;
        context.match = {};
        context.groups.assign(std::size_t(program.groupCount), RegExpSpan{});
        return false;
    }
}

} // namespace pellusk
