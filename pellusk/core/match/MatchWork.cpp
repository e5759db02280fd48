/*
 * Meters the regular expression steps spent on one file and decides when to give it up. Begin
 * hands out a budget, the caller makes the match call, and End books the steps it took; both work
 * on the caller's MatchLimits, which also carries the result out. Once a reason is set, Begin
 * refuses all further calls.
 */
#include "pellusk/core/match/MatchWork.h"

#include <algorithm>

namespace pellusk {

QString GiveUpReason(GiveUp reason, qsizetype line)
{
    switch (reason) {
    case GiveUp::None:
        break;
    case GiveUp::Line:
        return QStringLiteral("the regular expression needs more work than allowed on line %1").arg(line);
    case GiveUp::File:
        return QStringLiteral("the regular expression needs more work than allowed for this file");
    case GiveUp::Run:
        return QStringLiteral("the regular expression needed too much work in earlier files of this search");
    }
    return {};
}

MatchWork::MatchWork(MatchLimits& limits, qint64 fileBytes)
    : m_limits(limits),
      m_fileAllowed(std::max<std::int64_t>(limits.allowance.fileStepsFloor,
                                               limits.allowance.fileStepsPerByte * std::max<qint64>(fileBytes, 0)))
{
    // The out fields are reset because a caller may use the same limits for several files; a
    // reason left over would make Begin refuse at once.
    m_limits.gaveUp = GiveUp::None;
    m_limits.line = 0;
    m_limits.steps = 0;
}

bool MatchWork::Begin(RegExpContext& context)
{
    if (m_limits.gaveUp != GiveUp::None)
        return false;
    if (m_limits.run && m_limits.run->Spent()) {
        Give(GiveUp::Run);
        return false;
    }
    const std::int64_t left = m_fileAllowed - m_limits.steps;
    if (left <= 0) {
        Give(GiveUp::File);
        return false;
    }
    // With the default allowance a file of 1,000,000 bytes may take 256,000,000 steps, and the
    // floor of 50,000,000 holds up to 195,312 bytes. Near the end the call gets only what is left.
    context.stepBudget = std::min(m_limits.allowance.lineSteps, left);
    context.interrupt = m_limits.interrupt;
    return true;
}

void MatchWork::End(const RegExpContext& context)
{
    m_limits.steps += context.stepsTaken;
    if (!context.exhausted || (m_limits.interrupt && m_limits.interrupt->load(std::memory_order_relaxed)))
        return;
    // A call given less than a line's steps ran out of what the file had left.
    Give(context.stepBudget < m_limits.allowance.lineSteps ? GiveUp::File : GiveUp::Line);
}

void MatchWork::Give(GiveUp reason)
{
    m_limits.gaveUp = reason;
    // The whole file's steps are charged to the run, not just those of the last call.
    if (m_limits.run)
        m_limits.run->AddGivenUp(m_limits.steps);
}

} // namespace pellusk
