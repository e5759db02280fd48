#pragma once
// Front end of the line compare engine for callers that hold paths as text. The compare
// document owns one driver for its whole life; before each rescan it hands over the compare
// options, the paths of the two files to compare and its difference list. CompareFiles places
// the driver's option values into the engine, converts little-endian UCS-2 inputs to UTF-8
// (through the pre-compare conversion the owner installs; by default ConvertToUtf8TempFile),
// runs the engine, turns every change into a DiffRangeInfo block and records the
// DiffRunStatus of the run.
//
// The run itself is DiffDriverCore's (tabrith/engine/base/), which works on the file system's
// bytes without Qt; this class only carries paths and texts across (plat::encodePath and
// decodePath), so a name that is not valid UTF-8 reads in a failure text as its path does.
//
// Failures never show anything: CompareFiles returns 0, GetLastFailure says why, and the
// error callback (when set) receives the text.
#include "tabrith/engine/base/DiffDriverCore.h"

#include <QtCore/QString>

#include <functional>

class CDiffDriver {
public:
    /// Receives the text of a failure (in place of a message box), at most 1024 characters.
    using ErrorCallback = std::function<void(const QString& text)>;
    /// Replaces a little-endian UCS-2 file by a UTF-8 copy: on a conversion, path names the
    /// new file (deleting the input when deleteInput is set); otherwise path is unchanged.
    /// False with errno ENOMEM ends the run with OutOfMemory; any other false result leaves
    /// the file to be compared as it is.
    using PreCompareConversion = std::function<bool(QString& path, bool deleteInput)>;

    CDiffDriver();
    CDiffDriver(const CDiffDriver&) = delete;
    CDiffDriver& operator=(const CDiffDriver&) = delete;

    void GetOptions(DiffCompareOptions& options) const { m_core.GetOptions(options); }
    void SetOptions(const DiffCompareOptions& options) { m_core.SetOptions(options); }
    /// The two files to compare; keepFiles nonzero: the given files must not be deleted.
    void SetPaths(const QString& leftPath, const QString& rightPath, bool keepFiles);
    void SetDiffList(CDiffRangeList* list) { m_core.SetDiffList(list); }
    /// Returns the previous setting.
    bool SetCreateDiffList(bool create) { return m_core.SetCreateDiffList(create); }

    /// One run. 1 when the engine ran to its end, 0 when a file could not be opened or read,
    /// was no regular file (a FIFO or a device: refused, never waited for), was too large, or
    /// the engine failed (memory included); the status then keeps its previous contents.
    int CompareFiles();
    void GetStatus(DiffRunStatus& status) const { m_core.GetStatus(status); }

    /// Accounts for the extra empty buffer line after a final line end when exactly one side
    /// has one: widens the last block, or adds one when the list is empty.
    void AddMissingEolDiff(int leftLines, int rightLines, int rightMissingEol);
    /// Appends one block (pane fields 0, ghost starts -1) and counts it.
    void AddRange(int leftFirst, int leftLast, int rightFirst, int rightLast, DiffOpCode op);
    /// Runs the engine on an open pair. 1 with the script and binary result, 0 when a
    /// failure ended it (then GetLastFailure says why).
    int RunEngine(EngineFilePair& pair, std::vector<ChangeRecord>& script, int& binaryResult);

    void SetErrorCallback(ErrorCallback callback) { m_onError = std::move(callback); }
    void SetPreCompareConversion(PreCompareConversion conversion);

    /// Why the last CompareFiles returned 0 (None after a successful run).
    EngineFailure GetLastFailure() const { return m_core.GetLastFailure(); }
    const QString& GetLastFailureText() const { return m_failureText; }
    /// Number of blocks in the list after the last run's additions.
    int GetBlocksAdded() const { return m_core.GetBlocksAdded(); }
    /// The values placed into the engine for a run.
    const EngineOptions& GetEngineValues() const { return m_core.GetEngineValues(); }

private:
    /// Takes the core's failure text over, as text and cut to its length.
    void takeFailureText();

    DiffDriverCore m_core;
    ErrorCallback m_onError;
    QString m_failureText;
};
