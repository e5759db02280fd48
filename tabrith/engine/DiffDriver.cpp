#include "tabrith/engine/DiffDriver.h"

#include "tabrith/engine/EngineText.h"
#include "textfile/Ucs2Conversion.h"

#include <cerrno>

namespace {

/// Longest failure text handed to the error callback.
constexpr int kMaxErrorText = 1024;

} // namespace

CDiffDriver::CDiffDriver()
{
    // The core's callback sees every failure first: the text is taken over before the owner's
    // callback (which may ask for it) runs.
    m_core.SetErrorCallback([this](const std::string& text) {
        takeFailureText();
        if (m_onError)
            m_onError(EngineText(text).left(kMaxErrorText));
    });
    SetPreCompareConversion(ConvertToUtf8TempFile);
}

void CDiffDriver::SetPaths(const QString& leftPath, const QString& rightPath, bool keepFiles)
{
    m_core.SetPaths(EnginePath(leftPath), EnginePath(rightPath), keepFiles);
}

void CDiffDriver::SetPreCompareConversion(PreCompareConversion conversion)
{
    if (!conversion) {
        m_core.SetPreCompareConversion({});
        return;
    }
    m_core.SetPreCompareConversion([conversion = std::move(conversion)](std::string& path, bool deleteInput) {
        QString text = EngineText(path);
        const bool ok = conversion(text, deleteInput);
        const int error = errno;   // ENOMEM must reach the core as the conversion left it
        path = EnginePath(text);
        errno = error;
        return ok;
    });
}

void CDiffDriver::takeFailureText()
{
    const std::string& text = m_core.GetLastFailureText();
    m_failureText = text.empty() ? QString() : EngineText(text).left(kMaxErrorText);
}

int CDiffDriver::CompareFiles()
{
    const int ran = m_core.CompareFiles();
    takeFailureText();
    return ran;
}

void CDiffDriver::AddMissingEolDiff(int leftLines, int rightLines, int rightMissingEol)
{
    m_core.AddMissingEolDiff(leftLines, rightLines, rightMissingEol);
}

void CDiffDriver::AddRange(int leftFirst, int leftLast, int rightFirst, int rightLast, DiffOpCode op)
{
    m_core.AddRange(leftFirst, leftLast, rightFirst, rightLast, op);
}

int CDiffDriver::RunEngine(EngineFilePair& pair, std::vector<ChangeRecord>& script, int& binaryResult)
{
    const int ran = m_core.RunEngine(pair, script, binaryResult);
    takeFailureText();
    return ran;
}
