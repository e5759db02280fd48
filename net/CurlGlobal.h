#pragma once
// libcurl's process-wide set-up, made once before the first handle of any session. libcurl asks
// that it run before other threads use the library; every user of a handle in the suite goes
// through here first, so the order holds whichever program or thread comes first.
#include <QtCore/QString>

namespace net {

/// Sets libcurl up for the process on the first call; later calls give the first call's result.
/// True when the library is ready; false with errorText (when given) saying why not.
bool EnsureCurlReady(QString* errorText = nullptr);

/// The library's version text as libcurl reports it ("libcurl/8.1.2 OpenSSL/3.0.11 ...").
QString CurlVersionText();

/// Whether the library in use was built with the protocol ("ftp", "https", ...).
bool CurlSupportsProtocol(const char* protocol);

} // namespace net
