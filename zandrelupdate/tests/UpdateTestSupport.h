#pragma once
// Fixtures of the updater's tests: a signing key pair of the test's own, a certificate
// authority and server certificates made with openssl, the loopback HTTPS server
// (https_server.py), a suite prefix with its archive, and the registry values of an installed
// suite.
#include "platform/Process.h"
#include "testsupport/TempDir.h"

#include <QtCore/QByteArray>
#include <QtCore/QMap>
#include <QtCore/QString>

namespace updatetest {

/// An Ed25519 key pair made for one test.
class SigningKey {
public:
    SigningKey();
    QByteArray publicKey() const { return m_public; }
    QByteArray sign(const QByteArray& content) const;
    /// Writes content to path and its signature to path + ".sig".
    void writeSigned(const QString& path, const QByteArray& content) const;

private:
    QByteArray m_public;
    QByteArray m_secret;
};

/// A test authority with two server certificates: one for 127.0.0.1 and localhost, one for
/// another host name only.
struct TestCertificates {
    QString caFile;
    QString localCert, localKey;
    QString otherHostCert, otherHostKey;
};
/// Made once per test program (openssl), in the sandbox.
const TestCertificates& Certificates();

/// The loopback HTTPS server on folder with the given certificate.
class HttpsServer {
public:
    HttpsServer(const QString& folder, const QString& cert, const QString& key);
    ~HttpsServer();
    bool running() const { return m_port > 0; }
    /// "https://127.0.0.1:<port>/"
    QString baseUrl() const;

private:
    testsupport::TempDir m_dir;
    plat::ChildProcess m_process;
    int m_port = 0;
};

/// Writes the files (relative path -> content) below root.
void WriteTree(const QString& root, const QMap<QString, QByteArray>& files);
/// A tar archive at archive of everything below folder.
bool MakeTar(const QString& folder, const QString& archive);
/// A tree of count files below root/bin and root/share (each a few hundred bytes) plus files.
QMap<QString, QByteArray> SuiteFiles(const QString& version, int count);

/// HKLM "Software\Zandrel" "RegisteredVersion" and the component values of "InstalledVersion".
void RegisterInstalled(const QString& productVersion, const QMap<QString, QString>& components);

} // namespace updatetest
