#pragma once
// Fixtures of the updater's tests: a signing key pair of the test's own, the loopback HTTPS
// server (testsupport/HttpsTestServer.h), a suite prefix with its archive, and the registry
// values of an installed suite.
#include "testsupport/HttpsTestServer.h"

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

using testsupport::Certificates;
using testsupport::HttpsServer;

/// Writes the files (relative path -> content) below root.
void WriteTree(const QString& root, const QMap<QString, QByteArray>& files);
/// A tar archive at archive of everything below folder.
bool MakeTar(const QString& folder, const QString& archive);
/// A tree of count files below root/bin and root/share (each a few hundred bytes) plus files.
QMap<QString, QByteArray> SuiteFiles(const QString& version, int count);

/// HKLM "Software\Zandrel" "RegisteredVersion" and the component values of "InstalledVersion".
void RegisterInstalled(const QString& productVersion, const QMap<QString, QString>& components);

} // namespace updatetest
