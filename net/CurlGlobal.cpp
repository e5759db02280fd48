/*
 * Runs libcurl's global set-up once and keeps its result; the version and protocol queries don't
 * trigger it.
 */
#include "net/CurlGlobal.h"

#include <curl/curl.h>

#include <cstring>
#include <mutex>

namespace net {

bool EnsureCurlReady(QString* errorText)
{
    static std::once_flag once;
    static CURLcode result = CURLE_OK;
    // Threads arriving during the first call block here, so result is complete before they read
    // it.
    std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (result != CURLE_OK && errorText)
        *errorText = QStringLiteral("The network library could not be set up: %1").arg(QString::fromUtf8(curl_easy_strerror(result)));
    return result == CURLE_OK;
}

QString CurlVersionText()
{
    return QString::fromUtf8(curl_version());
}

bool CurlSupportsProtocol(const char* protocol)
{
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    // A null pointer ends the list; without info the answer is false.
    for (const char* const* name = info ? info->protocols : nullptr; name && *name; ++name) {
        if (std::strcmp(*name, protocol) == 0)
            return true;
    }
    return false;
}

} // namespace net
