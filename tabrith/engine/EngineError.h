#pragma once
// How the stages of a line compare run give up. A stage that meets a condition it cannot
// handle (a read error, an input too large, exhausted memory) throws EngineFatalError; the
// compare driver catches it around the run, so it never leaves the engine.
#include <QtCore/QString>

#include <cstdint>
#include <new>
#include <stdexcept>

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
    EngineFatalError(EngineFailure kind, const QString& text)
        : std::runtime_error(text.toStdString()), m_kind(kind), m_text(text) {}
    EngineFailure kind() const { return m_kind; }
    const QString& text() const { return m_text; }

private:
    EngineFailure m_kind;
    QString m_text;
};

/// Runs one stage of the engine; exhausted memory leaves it as EngineFatalError.
template <typename Stage>
decltype(auto) RunEngineStage(Stage&& stage)
{
    try {
        return stage();
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    throw EngineFatalError(EngineFailure::OutOfMemory, QStringLiteral("Not enough memory to compare the files"));
}
