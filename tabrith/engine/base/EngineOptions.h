#pragma once
// The option values every stage of a line compare run reads. They are process-wide: the
// compare driver places its own values for the length of one run and puts the previous ones
// back afterwards, so only one run may be in progress at a time (all runs happen on the
// user-interface thread).



/// The thirteen values, in the order in which the driver holds them.
struct EngineOptions {
    int outputStyle = 0;        ///< form of patch text; 3 and 4 treat a missing final line end as ordinary
    int contextLines = -1;      ///< unchanged lines around a change in patch text
    int alwaysText = 0;         ///< skip the binary test
    int horizonLines = 0;       ///< identical lines kept on each side of the differing region
    int ignoreSpaceChange = 0;  ///< white-space mode 1: a run of white space counts as one space
    int ignoreAllSpace = 0;     ///< white-space mode 2: white space does not count
    int ignoreBlankLines = 0;   ///< changes made only of blank lines are ignorable
    int ignoreCase = 0;         ///< letters compare without regard to case
    int ignoreLineEnds = 0;     ///< the line-end characters of a line do not take part
    int ignoreSomeChanges = 0;  ///< any of the five above is set
    int lengthVaries = 0;       ///< lines of different lengths may still be equal
    int speedHeuristic = 1;     ///< allows the early cut of the diagonal search
    int reservedOption = 0;     ///< stored and restored with the others; no stage reads it

    bool operator==(const EngineOptions&) const = default;
};

/// The values of the run in progress (or the defaults between runs).
EngineOptions& CurrentEngineOptions();

/// Places a set of values for its lifetime and puts the previous ones back when it ends.
class ScopedEngineOptions {
public:
    explicit ScopedEngineOptions(const EngineOptions& values);
    ~ScopedEngineOptions();
    ScopedEngineOptions(const ScopedEngineOptions&) = delete;
    ScopedEngineOptions& operator=(const ScopedEngineOptions&) = delete;
    /// The values that were in place before.
    const EngineOptions& saved() const { return m_saved; }

private:
    EngineOptions m_saved;
};

/// True in the two patch styles that treat a missing final line end as an ordinary one.
inline bool IsEditScriptStyle(const EngineOptions& o) { return o.outputStyle == 3 || o.outputStyle == 4; }


