#pragma once
// How the stages of a line compare run give up. A stage that meets a condition it cannot
// handle (a read error, an input too large, exhausted memory) throws EngineFatalError; the
// compare driver catches it around the run, so it never leaves the engine.
#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>

/// What ended a run (or kept it from starting).
enum class EngineFailure {
    None = 0,
    OpenFailed,    ///< a file could not be opened or its status read
    TooLarge,      ///< a file of kMaxEngineFileSize bytes or more
    ReadFailed,    ///< a read error
    OutOfMemory,   ///< an allocation failed
    Unexpected,    ///< anything else that escaped a stage
};

/// Inputs of this many bytes or more are refused: line numbers and the driver's blocks are
/// 32-bit, and a refusal is better than a result that silently wraps.
inline constexpr std::int64_t kMaxEngineFileSize = std::int64_t(1) << 31;

class EngineFatalError : public std::runtime_error {
public:
    /// text: UTF-8, save for the bytes of a path in it, which stand as the file system has them.
    EngineFatalError(EngineFailure kind, const std::string& text) : std::runtime_error(text), m_kind(kind) {}
    EngineFailure kind() const { return m_kind; }
    std::string text() const { return what(); }

private:
    EngineFailure m_kind;
};

/// The text of an errno value as the failure texts give it: the four commonest in fixed
/// English words, any other as the system's message (strerror), surrounding spaces taken off;
/// empty for 0. -1 stands for the current errno.
std::string EngineErrorText(int errnum);

/// Runs one stage of the engine; exhausted memory leaves it as EngineFatalError.
template <typename Stage>
decltype(auto) RunEngineStage(Stage&& stage)
{
    try {
        return stage();
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    throw EngineFatalError(EngineFailure::OutOfMemory, "Not enough memory to compare the files");
}
