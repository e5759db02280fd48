#pragma once
// The work a regular expression may take on one file, and on one search of many files.
//
// A match call is bounded by its step budget (RegExp.h), but a pattern that needs its whole
// budget on every line (a back-reference or a negation the engine cannot remember failures of)
// would still take that budget once per line: minutes for a file of a megabyte. So the search of
// a file gives up:
//  - on a line whose match call ran out of steps (what that line holds cannot be known, so the
//    file's count could not be right, and a replace would leave matches behind);
//  - when its match calls together took more than the file's allowance: a floor, or so many
//    steps per byte of the file, whichever is more (a file that is given up had more work than a
//    well-behaved expression needs for its size);
//  - when the search it belongs to has spent its allowance for files given up: from then on
//    every file that the expression would have to run on is given up at once.
// A file given up is not counted, and a replace leaves it as it was. Files in which no line can
// match (the expression's required text is absent) never run it and are never given up.
//
// A stop (the interrupt flag) ends a running match call within kRegExpInterruptSteps steps; that
// is no giving up.
#include "pellusk/core/regex/RegExp.h"

#include <QtCore/QString>

#include <atomic>
#include <cstdint>

namespace pellusk {

/// Why a search of a file gave up.
enum class GiveUp : int {
    None = 0,
    Line,   ///< one line needed more steps than a match call may take
    File,   ///< the file's lines together needed more than the file may take
    Run,    ///< the search had spent its allowance for files given up
};

/// The steps allowed. The defaults take well under a second each on this engine.
struct MatchAllowance {
    std::int64_t lineSteps = kRegExpStepBudget;     ///< one match call
    std::int64_t fileStepsFloor = 50'000'000;      ///< a file, at least
    std::int64_t fileStepsPerByte = 256;            ///< a file, per byte of it, when that is more
    std::int64_t runGivenUpSteps = 400'000'000;     ///< files given up, all together, in one search
};

/// What the files of one search share: the steps taken by the files given up so far. Any
/// thread may use it.
class RunWork {
public:
    explicit RunWork(std::int64_t allowed = MatchAllowance().runGivenUpSteps) : m_allowed(allowed) {}
    bool Spent() const { return m_givenUpSteps.load(std::memory_order_relaxed) >= m_allowed; }
    void AddGivenUp(std::int64_t steps) { m_givenUpSteps.fetch_add(steps, std::memory_order_relaxed); }

private:
    const std::int64_t m_allowed;
    std::atomic<std::int64_t> m_givenUpSteps{0};
};

/// What a caller hands to the search or replace of one file, and what comes back.
struct MatchLimits {
    MatchAllowance allowance;
    RunWork* run = nullptr;                          ///< the search the file belongs to, if any
    const std::atomic<bool>* interrupt = nullptr;    ///< Stop
    GiveUp gaveUp = GiveUp::None;                    ///< out: why the file was given up
    qsizetype line = 0;                              ///< out: the line (from 1) it was given up on
    std::int64_t steps = 0;                          ///< out: steps the expression took on the file
};

/// The text that says why a file was given up, for the result lists ("" for GiveUp::None).
QString GiveUpReason(GiveUp reason, qsizetype line);

/// The work on one file: every match call of its lines goes through Begin and End.
class MatchWork {
public:
    /// limits outlives the work; fileBytes: the size of the file.
    MatchWork(MatchLimits& limits, qint64 fileBytes);
    /// Before a match call: gives the context its budget and the interrupt flag; false when the
    /// file is given up already (or now, for the search's sake), and the call is not to be made.
    bool Begin(RegExpContext& context);
    /// After the call: counts its steps; a call that ran out gives the file up (unless it was
    /// stopped).
    void End(const RegExpContext& context);
    GiveUp Reason() const { return m_limits.gaveUp; }

private:
    void Give(GiveUp reason);

    MatchLimits& m_limits;
    std::int64_t m_fileAllowed;
};

} // namespace pellusk
