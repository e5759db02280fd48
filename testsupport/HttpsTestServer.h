#pragma once
// The loopback HTTPS server of the tests (net/testserver/https_test_server.py) with a test
// authority of its own: the server's certificate is made with openssl once per test program, in
// the sandbox, and trusted only through the authority file a test hands to its client. What the
// server does wrong on purpose is chosen per server (silent) or per file, by a file beside the
// served one (".truncate", ".flood", ".stall"; the script says what each does).
#include "platform/Process.h"
#include "testsupport/TempDir.h"

#include <QtCore/QString>

namespace testsupport {

/// A test authority with two server certificates: one for 127.0.0.1 and localhost, one for
/// another host name only.
struct TestCertificates {
    QString caFile;
    QString localCert, localKey;
    QString otherHostCert, otherHostKey;
};
/// Made once per test program, in the sandbox.
const TestCertificates& Certificates();

/// What the server does wrong with one served file.
enum class Misbehaviour {
    Truncate,      ///< announces the whole file, sends half, closes
    Stall,         ///< sends the headers, then nothing
    FloodClose,    ///< sends floodBytes of filler with no length, ended by closing
    FloodLength,   ///< sends floodBytes of filler under "Content-Length: floodBytes"
    FloodChunked,  ///< sends floodBytes of filler in chunks
};
/// Makes the server misbehave on the served file at servedFile (which must exist); HEAD still
/// answers with the file's own size and time.
void MakeServedFileMisbehave(const QString& servedFile, Misbehaviour misbehaviour, qint64 floodBytes = 0);
/// Serves the file as it is again.
void MakeServedFileBehave(const QString& servedFile);

class HttpsServer {
public:
    enum class Behaviour {
        Normal,  ///< serves the folder (misbehaving on the files a script names)
        Silent,  ///< accepts connections and never answers, not even the TLS handshake
    };
    /// Serves folder with the given certificate (local: Certificates().localCert/localKey).
    HttpsServer(const QString& folder, const QString& cert, const QString& key, Behaviour behaviour = Behaviour::Normal);
    ~HttpsServer();
    HttpsServer(const HttpsServer&) = delete;
    HttpsServer& operator=(const HttpsServer&) = delete;

    bool running() const { return m_port > 0; }
    /// "https://127.0.0.1:<port>/"
    QString baseUrl() const;

private:
    TempDir m_dir;
    plat::ChildProcess m_process;
    int m_port = 0;
};

} // namespace testsupport
