#pragma once
// What the platform layer logs while a test runs, instead of the real log.
#include "platform/PlatformLog.h"

#include <QtCore/QStringList>

namespace testsupport {

/// Collects the platform log's lines while it lives and gives the log back its sink after.
class LogCapture {
public:
    LogCapture() : m_previous(plat::setLogSink([this](const QString& line) { m_lines.append(line); })) {}
    ~LogCapture() { plat::setLogSink(m_previous); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const QStringList& lines() const { return m_lines; }

private:
    QStringList m_lines;
    plat::LogSink m_previous;
};

} // namespace testsupport
