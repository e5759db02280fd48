#pragma once
// The loopback site the FTP tests log in to, and reading of the trace they check.
#include "mosquel/ftp/FtpSite.h"
#include "mosquel/ftp/TraceLines.h"

#include <QtCore/QString>

namespace ftptest {

inline const QString kLogin = QStringLiteral("tester");
inline const QString kPassword = QStringLiteral("Pw-s3cret-42");

/// Every line of the trace, each ended by a line feed.
inline QString traceText(const TraceLines& trace)
{
    QString text;
    for (const TraceLine& line : trace.lines())
        text += line.text + u'\n';
    return text;
}

/// How many lines of the trace hold part.
inline int countLines(const TraceLines& trace, const QString& part)
{
    int count = 0;
    for (const TraceLine& line : trace.lines())
        count += line.text.contains(part) ? 1 : 0;
    return count;
}

/// The site of a loopback server on port: two attempts, no retry delay, passive mode.
inline CFtpSite siteFor(int port)
{
    CFtpSite site;
    site.m_strHost = QStringLiteral("127.0.0.1");
    site.m_nPort = port;
    site.m_strLogin = kLogin;
    site.m_strPassword = kPassword;
    site.m_strProfileName = QStringLiteral("loopback");
    site.m_nRetries = 2;
    site.m_nRetryDelay = 0;
    site.m_bPassive = 1;
    return site;
}

} // namespace ftptest
