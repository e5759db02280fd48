/*
 * Runs one compare of two files, from their paths to blocks in the owner's difference list.
 * CompareFiles takes the process-wide lock, places the option values, lets the installed
 * conversion replace the inputs, checks both files through openPair, hands the pair to RunEngine
 * and passes the script to addBlocks, which appends through AddRange. Steps that may throw go
 * through guarded, which turns an exception into a stored failure and a false result. Options,
 * paths and list are read during the run, so the owner sets them before it.
 */
#include "tabrith/engine/base/DiffDriverCore.h"

#include "textfile/base/RegularFileInput.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <mutex>
#include <new>
#include <stdexcept>
#include <unistd.h>

namespace {

/// The engine's option values are process-wide: one run at a time across threads. A run
/// started on the same thread from inside another (an error callback whose dialog starts the
/// next rescan) must not wait for itself; the option values nest, so it may go ahead.
std::recursive_mutex& runMutex()
{
    static std::recursive_mutex m;
    return m;
}

/// Removes the converted copies of a run on every way out of CompareFiles.
class WorkingCopies {
public:
    // Keeps references, not copies: the conversion renames entries of working after this object is
    // built, and the destructor has to see the final names.
    WorkingCopies(std::string (&working)[2], const std::string (&given)[2]) : m_working(working), m_given(given) {}
    ~WorkingCopies()
    {
        // A name that still equals the given path is the owner's own file and stays. When both
        // sides were one file, both entries name the same copy; the second unlink then finds
        // nothing, and its result is ignored.
        for (int side = 0; side < 2; ++side) {
            // Paths name files on a case-sensitive file system: compare them exactly.
            if (!m_working[side].empty() && m_working[side] != m_given[side])
                ::unlink(m_working[side].c_str());
        }
    }

private:
    std::string (&m_working)[2];
    const std::string (&m_given)[2];
};

// Tested before addBlocks narrows line numbers to the 32-bit fields of a block, where a larger
// value would silently change.
bool fitsInt32(LineIndex v)
{
    return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
}

} // namespace

DiffDriverCore::DiffDriverCore() = default;

void DiffDriverCore::GetOptions(DiffCompareOptions& options) const
{
    // With both white space values set, ignoring all space wins over ignoring changes in it.
    options.whitespaceMode = m_values.ignoreAllSpace ? WHITESPACE_IGNORE_ALL
        : m_values.ignoreSpaceChange                 ? WHITESPACE_IGNORE_CHANGE
                                                     : WHITESPACE_COMPARE_ALL;
    options.ignoreCase = m_values.ignoreCase;
    options.ignoreBlankLines = m_values.ignoreBlankLines;
    options.eolSensitive = m_values.ignoreLineEnds ? 0 : 1;
}

void DiffDriverCore::SetOptions(const DiffCompareOptions& options)
{
    // One mode is spread over two engine values, at most one of them 1. A mode outside the enum
    // sets neither and is read back as WHITESPACE_COMPARE_ALL.
    m_values.ignoreAllSpace = options.whitespaceMode == WHITESPACE_IGNORE_ALL ? 1 : 0;
    m_values.ignoreSpaceChange = options.whitespaceMode == WHITESPACE_IGNORE_CHANGE ? 1 : 0;
    m_values.ignoreBlankLines = options.ignoreBlankLines;
    m_values.ignoreCase = options.ignoreCase;
    m_values.ignoreLineEnds = options.eolSensitive == 0 ? 1 : 0;
    // Plain means that no option relaxes the compare. ignoreCase = 1 alone, for example, makes it
    // false and sets ignoreSomeChanges to 1.
    const bool plain = options.whitespaceMode == WHITESPACE_COMPARE_ALL && options.ignoreCase == 0
        && options.ignoreBlankLines == 0 && options.eolSensitive != 0;
    m_values.ignoreSomeChanges = plain ? 0 : 1;
    m_values.lengthVaries = options.whitespaceMode != WHITESPACE_COMPARE_ALL ? 1 : 0;
}

void DiffDriverCore::SetPaths(const std::string& leftPath, const std::string& rightPath, bool keepFiles)
{
    m_leftPath = leftPath;
    m_rightPath = rightPath;
    m_keepFiles = keepFiles;
}

bool DiffDriverCore::SetCreateDiffList(bool create)
{
    const bool previous = m_createDiffList;
    m_createDiffList = create;
    return previous;
}

void DiffDriverCore::fail(EngineFailure kind, const std::string& text)
{
    // Stored before the callback runs, so a callback that calls GetLastFailure already gets this
    // failure.
    m_failure = kind;
    m_failureText = text;
    if (m_onError)
        m_onError(m_failureText);
}

// Checks the two files and fills in their names, sizes and times; the buffers stay unfilled. The
// first side that fails ends it, with pair.open still false.
bool DiffDriverCore::openPair(EngineFilePair& pair, const std::string (&paths)[2])
{
    for (int side = 0; side < 2; ++side) {
        EngineFile& file = pair.files[side];
        const std::string& path = paths[side];
        pair.paths[side] = path;
        file.name = path;
        if (side == 1 && path == paths[0]) {
            // One file on both sides is read once.
            file.hasFile = true;
            file.sharesBuffer = true;
            file.status = pair.files[0].status;
            continue;
        }
        // The file is opened without waiting and its kind read from the descriptor: a FIFO
        // or a device would stall the run or feed it without end.
        RegularFileInput input(path);
        switch (input.state()) {
        case RegularFileInput::State::Open:
            break;
        case RegularFileInput::State::Failed:
            fail(EngineFailure::OpenFailed, "Cannot open \"" + path + "\": " + EngineErrorText(input.error()));
            return false;
        case RegularFileInput::State::Folder:
            fail(EngineFailure::OpenFailed, "\"" + path + "\" is not a file");
            return false;
        case RegularFileInput::State::NotRegular:
            fail(EngineFailure::OpenFailed, "\"" + path + "\" is not a regular file");
            return false;
        }
        if (input.size() >= kMaxEngineFileSize) {
            fail(EngineFailure::TooLarge, "\"" + path + "\" is too large to compare (2 GiB or more)");
            return false;
        }
        file.hasFile = true;
        file.status.size = input.size();
        file.status.modified = input.modified();
    }
    pair.open = true;
    return true;
}

// The order of the handlers matters: bad_alloc and length_error derive from std::exception, so
// they must come before it to be reported as OutOfMemory. A length_error counts as memory because
// containers throw it when asked for more than they can hold.
bool DiffDriverCore::guarded(const std::function<bool()>& step)
{
    try {
        return step();
    } catch (const EngineFatalError& e) {
        fail(e.kind(), e.text());
    } catch (const std::bad_alloc&) {
        fail(EngineFailure::OutOfMemory, "Not enough memory to compare the files");
    } catch (const std::length_error&) {
        fail(EngineFailure::OutOfMemory, "Not enough memory to compare the files");
    } catch (const std::exception& e) {
        fail(EngineFailure::Unexpected, e.what());
    } catch (...) {
        fail(EngineFailure::Unexpected, "The compare failed");
    }
    return false;
}

// Takes no lock and places no options itself; CompareFiles has done both by the time it calls
// this. The script is empty after a failure, so no half-built result reaches the caller.
int DiffDriverCore::RunEngine(EngineFilePair& pair, std::vector<ChangeRecord>& script, int& binaryResult)
{
    script.clear();
    if (guarded([&] {
            script = CompareLineFiles(pair.files, binaryResult);
            return true;
        }))
        return 1;
    script.clear();
    return 0;
}

void DiffDriverCore::addBlocks(EngineFilePair& pair, std::vector<ChangeRecord>& script)
{
    const EngineFile& left = pair.files[0];
    const EngineFile& right = pair.files[1];
    m_diffList->ReserveMore(int(std::min<size_t>(script.size(), size_t(std::numeric_limits<int>::max()))));
    for (ChangeRecord& change : script) {
        // Also sets change.ignorable and zeroes both counts of an ignorable change, which is why
        // the choice below reaches DO_IGNORED only after the three tests on the counts.
        const HunkLines h = ClassifyHunk(change, pair.files);
        DiffOpCode op;
        if (h.deletes && h.inserts)
            op = DO_CHANGED;
        else if (h.deletes)
            op = DO_REMOVED;
        else if (h.inserts)
            op = DO_ADDED;
        else if (change.ignorable)
            op = DO_IGNORED;
        else
            continue;
        LineIndex l0, l1, r0, r1;
        ToFileLines(left, h.leftFirst, h.leftLast, l0, l1);
        ToFileLines(right, h.rightFirst, h.rightLast, r0, r1);
        if (!fitsInt32(l0) || !fitsInt32(l1) || !fitsInt32(r0) || !fitsInt32(r1)) {
            fail(EngineFailure::TooLarge, "Line numbers beyond the range of a difference block");
            return;
        }
        AddRange(int(l0 - 1), int(l1 - 1), int(r0 - 1), int(r1 - 1), op);
    }
}

int DiffDriverCore::CompareFiles()
{
    std::lock_guard<std::recursive_mutex> oneRun(runMutex());
    m_failure = EngineFailure::None;
    m_failureText.clear();

    const std::string given[2] = {m_leftPath, m_rightPath};
    std::string working[2] = {m_leftPath, m_rightPath};
    ScopedEngineOptions placed(m_values);

    // AddRange adds 1 per stored block, so starting from the present size makes the count end as
    // the size of the whole list.
    if (m_createDiffList && m_diffList)
        m_blocksAdded = m_diffList->GetSize();

    // Declared before pair, so it is destroyed after it: the engine's file data is released before
    // the copies are unlinked.
    WorkingCopies cleanup(working, given);
    EngineFilePair pair;
    const bool opened = guarded([&] {
        if (m_convert) {
            // One file on both sides is converted once: the conversion may delete its input.
            const bool samePath = given[0] == given[1];
            for (int side = 0; side < (samePath ? 1 : 2); ++side) {
                if (working[side].empty())
                    continue;
                // Cleared first, because a leftover ENOMEM from an earlier call would turn a
                // harmless false result into an out-of-memory failure.
                errno = 0;
                if (!m_convert(working[side], !m_keepFiles) && errno == ENOMEM)
                    throw std::bad_alloc();
            }
            // Giving both sides the converted name lets openPair see one file again and share its
            // buffer.
            if (samePath)
                working[1] = working[0];
        }
        return openPair(pair, working);
    });
    if (!opened)
        return 0;

    std::vector<ChangeRecord> script;
    int binaryResult = 0;
    if (!RunEngine(pair, script, binaryResult))
        return 0;

    const bool binary = binaryResult != 0;
    // Reached only after a complete run, so a failed one leaves the previous status in place.
    m_status.binary = binary ? 1 : 0;
    // A binary result of -1 means that the bytes differ, any other nonzero value that they are
    // equal. For text, a script made only of ignorable changes still gives 0, because it is not
    // empty.
    m_status.identical = binary ? (binaryResult != -1 ? 1 : 0) : (script.empty() ? 1 : 0);
    m_status.leftMissingEol = pair.files[0].missingNewline;
    m_status.rightMissingEol = pair.files[1].missingNewline;
    m_status.patchFileFailed = 0;

    if (!binary && m_createDiffList && m_diffList)
        addBlocks(pair, script);
    return 1;
}

void DiffDriverCore::AddRange(int leftFirst, int leftLast, int rightFirst, int rightLast, DiffOpCode op)
{
    if (!m_diffList)
        return;
    DiffRangeInfo block;
    block.leftFirst = leftFirst;
    block.leftLast = leftLast;
    block.rightFirst = rightFirst;
    block.rightLast = rightLast;
    block.leftGhostFirst = -1;
    block.rightGhostFirst = -1;
    block.op = op;
    try {
        m_diffList->AddDiff(block);
        // Counted after AddDiff has returned, so a block that could not be stored is not counted.
        ++m_blocksAdded;
    } catch (const std::exception& e) {
        // The run goes on without this block.
        if (m_onError)
            m_onError(e.what());
    }
}

// Expects exactly one side to lack its final line end. With rightMissingEol set, the extra empty
// line is on the left, so the left range grows; otherwise the right one does.
void DiffDriverCore::AddMissingEolDiff(int leftLines, int rightLines, int rightMissingEol)
{
    if (!m_diffList)
        return;
    const int count = m_diffList->GetSize();
    if (count > 0) {
        DiffRangeInfo last;
        m_diffList->GetDiff(count - 1, last);
        if (rightMissingEol) {
            // An added block had no left lines; with the extra one it has lines on both sides and
            // becomes a change. Other operations stay as they are.
            if (last.op == DO_ADDED)
                last.op = DO_CHANGED;
            ++last.leftLast;
        } else {
            if (last.op == DO_REMOVED)
                last.op = DO_CHANGED;
            ++last.rightLast;
        }
        // SetDiff clears the links of the block, so the significant chain has to be built after
        // this call.
        m_diffList->SetDiff(count - 1, last);
        return;
    }
    // With 5 left and 4 right lines the new block is left 4 to 4 and right 4 to 3: one removed
    // line and an empty right side.
    if (rightMissingEol)
        AddRange(leftLines - 1, leftLines - 1, rightLines, rightLines - 1, DO_REMOVED);
    else
        AddRange(leftLines, leftLines - 1, rightLines - 1, rightLines - 1, DO_ADDED);
}
