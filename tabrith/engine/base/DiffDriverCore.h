#pragma once
// Front end of the line compare engine, without Qt: paths are the file system's bytes and
// failure texts UTF-8 (a path's bytes stand in them as they are). CDiffDriver
// (tabrith/engine/DiffDriver.h) is the same driver for callers that hold paths as text; a
// program that only compares (the engine's benchmark) uses this one and never loads Qt.
//
// The owner hands over the compare options, the paths of the two files to compare and its
// difference list before each run. CompareFiles places the driver's option values into the
// engine, converts little-endian UCS-2 inputs to UTF-8 (through the pre-compare conversion the
// owner installs; none by default here), runs the engine, turns every change into a
// DiffRangeInfo block and records the DiffRunStatus of the run.
//
// Failures never show anything: CompareFiles returns 0, GetLastFailure says why, and the
// error callback (when set) receives the text.
#include "tabrith/engine/base/DiffRangeList.h"
#include "tabrith/engine/base/EditScript.h"
#include "tabrith/engine/base/EngineError.h"
#include "tabrith/engine/base/EngineOptions.h"

#include <string>

#include <functional>

/// How white space takes part in a compare.
enum WhitespaceMode {
    WHITESPACE_COMPARE_ALL = 0,     ///< byte for byte
    WHITESPACE_IGNORE_CHANGE = 1,   ///< a run of white space counts as one space
    WHITESPACE_IGNORE_ALL = 2,      ///< white space does not count
};

/// The compare options exchanged with the document.
struct DiffCompareOptions {
    std::int32_t whitespaceMode = WHITESPACE_COMPARE_ALL;
    std::int32_t ignoreCase = 0;
    std::int32_t ignoreBlankLines = 0;   ///< changes made only of blank lines become DO_IGNORED blocks
    std::int32_t eolSensitive = 1;       ///< the line-end characters take part
};

/// Result of the last run; all 0 until a run sets them.
struct DiffRunStatus {
    std::int32_t leftMissingEol = 0;    ///< the left file's last line has no line end
    std::int32_t rightMissingEol = 0;
    std::int32_t binary = 0;            ///< a NUL byte in the first 8192 bytes of either file
    std::int32_t identical = 0;         ///< binary: bytes equal; text: no change at all
    std::int32_t patchFileFailed = 0;   ///< no patch output is written, so always 0
};

/// The two files of one run, closed (buffers and tables freed) when it goes out of scope.
struct EngineFilePair {
    EngineFile files[2];
    bool open = false;
    std::string paths[2];
};

class DiffDriverCore {
public:
    /// Receives the text of a failure (in place of a message box), whole.
    using ErrorCallback = std::function<void(const std::string& text)>;
    /// Replaces a little-endian UCS-2 file by a UTF-8 copy: on a conversion, path names the
    /// new file (deleting the input when deleteInput is set); otherwise path is unchanged.
    /// False with errno ENOMEM ends the run with OutOfMemory; any other false result leaves
    /// the file to be compared as it is. The conversion may delete or create files, so the
    /// driver calls it only when one is installed.
    using PreCompareConversion = std::function<bool(std::string& path, bool deleteInput)>;

    DiffDriverCore();

    void GetOptions(DiffCompareOptions& options) const;
    void SetOptions(const DiffCompareOptions& options);
    /// The two files to compare; keepFiles nonzero: the given files must not be deleted.
    void SetPaths(const std::string& leftPath, const std::string& rightPath, bool keepFiles);
    void SetDiffList(CDiffRangeList* list) { m_diffList = list; }
    /// Returns the previous setting.
    bool SetCreateDiffList(bool create);

    /// One run. 1 when the engine ran to its end, 0 when a file could not be opened or read,
    /// was no regular file (a FIFO or a device: refused, never waited for), was too large, or
    /// the engine failed (memory included); the status then keeps its previous contents.
    int CompareFiles();
    void GetStatus(DiffRunStatus& status) const { status = m_status; }

    /// Accounts for the extra empty buffer line after a final line end when exactly one side
    /// has one: widens the last block, or adds one when the list is empty.
    void AddMissingEolDiff(int leftLines, int rightLines, int rightMissingEol);
    /// Appends one block (pane fields 0, ghost starts -1) and counts it.
    void AddRange(int leftFirst, int leftLast, int rightFirst, int rightLast, DiffOpCode op);
    /// Runs the engine on an open pair. 1 with the script and binary result, 0 when a
    /// failure ended it (then GetLastFailure says why).
    int RunEngine(EngineFilePair& pair, std::vector<ChangeRecord>& script, int& binaryResult);

    void SetErrorCallback(ErrorCallback callback) { m_onError = std::move(callback); }
    void SetPreCompareConversion(PreCompareConversion conversion) { m_convert = std::move(conversion); }

    /// Why the last CompareFiles returned 0 (None after a successful run).
    EngineFailure GetLastFailure() const { return m_failure; }
    /// The text of the last failure, whole (CDiffDriver cuts it for its callers).
    const std::string& GetLastFailureText() const { return m_failureText; }
    /// Number of blocks in the list after the last run's additions.
    int GetBlocksAdded() const { return m_blocksAdded; }
    /// The values placed into the engine for a run.
    const EngineOptions& GetEngineValues() const { return m_values; }

private:
    bool openPair(EngineFilePair& pair, const std::string (&paths)[2]);
    /// Runs one step of a run; an exception that leaves it becomes the run's failure (false).
    bool guarded(const std::function<bool()>& step);
    void fail(EngineFailure kind, const std::string& text);
    void addBlocks(EngineFilePair& pair, std::vector<ChangeRecord>& script);

    EngineOptions m_values;
    DiffRunStatus m_status;
    std::string m_leftPath;
    std::string m_rightPath;
    bool m_keepFiles = false;
    bool m_createDiffList = false;
    int m_blocksAdded = 0;
    CDiffRangeList* m_diffList = nullptr;
    ErrorCallback m_onError;
    PreCompareConversion m_convert;
    EngineFailure m_failure = EngineFailure::None;
    std::string m_failureText;
};
