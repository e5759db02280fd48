/*
 * Makes a throwaway certificate authority with the openssl program and runs a Python HTTPS server
 * as a child process for tests to connect to. Certificates() does its work on the first call and
 * hands the same files to later callers. The server reports its port through a file: the
 * constructor passes the path, waits until the file can be read, and baseUrl() builds on the
 * number found there. Faults of single files are requested through marker files beside the served
 * file, so no server object is needed to set or clear them.
 */
#include "testsupport/HttpsTestServer.h"

#include "platform/FileRead.h"
#include "platform/PathEncoding.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>

#include <gtest/gtest.h>

#include <cstdio>

namespace testsupport {

namespace {

// ASSERT_NE leaves only this helper when the file cannot be opened: the test is marked as failed,
// but the caller goes on with its next line.
void WriteText(const QString& path, const QByteArray& text)
{
    std::FILE* file = std::fopen(plat::encodePath(path).constData(), "wb");
    ASSERT_NE(file, nullptr) << qPrintable(path);
    std::fwrite(text.constData(), 1, size_t(text.size()), file);
    std::fclose(file);
}

// The callers name their files without a path, such as ca.pem, so folder has to be the one where
// those files live.
void RunOpenssl(const QStringList& args, const QString& folder)
{
    QString error;
    const int code = plat::runAndWait(QStringLiteral("openssl"), args, folder, &error);
    ASSERT_EQ(code, 0) << "openssl " << qPrintable(args.join(QLatin1Char(' '))) << ": " << qPrintable(error);
}

// Needs ca.pem and ca.key in folder already. The key and the signing request are made first, then
// the authority signs the request.
void MakeServerCertificate(const QString& folder, const QString& name, const QString& altNames)
{
    WriteText(folder + QLatin1Char('/') + name + QStringLiteral(".ext"),
              QStringLiteral("subjectAltName=%1\nbasicConstraints=CA:FALSE\n").arg(altNames).toUtf8());
    // -nodes leaves the key unencrypted, so no passphrase is asked for here or when the server
    // loads it.
    RunOpenssl({QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                name + QStringLiteral(".key"), QStringLiteral("-out"), name + QStringLiteral(".csr"), QStringLiteral("-subj"),
                QStringLiteral("/CN=") + name},
               folder);
    // The alternative names are given again at signing through the .ext file, because a
    // certificate gets its extensions from the signer's options and not from the plain request
    // made above.
    RunOpenssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), name + QStringLiteral(".csr"),
                QStringLiteral("-CA"), QStringLiteral("ca.pem"), QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                QStringLiteral("-CAcreateserial"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-out"),
                name + QStringLiteral(".pem"), QStringLiteral("-extfile"), name + QStringLiteral(".ext")},
               folder);
}

} // namespace

const TestCertificates& Certificates()
{
    static TempDir* dir = new TempDir; // lives as long as the sandbox
    // The initialiser of a local static runs once, even when several threads call at the same
    // time. The authority has to come first in it, as both server certificates are signed with its
    // key.
    static const TestCertificates made = [] {
        const QString folder = dir->path();
        RunOpenssl({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                    QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                    QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"), QStringLiteral("ca.pem"),
                    QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=Updater Test CA")},
                   folder);
        MakeServerCertificate(folder, QStringLiteral("local"), QStringLiteral("DNS:localhost,IP:127.0.0.1"));
        MakeServerCertificate(folder, QStringLiteral("other"), QStringLiteral("DNS:updates.other.example"));
        return TestCertificates{dir->file(QStringLiteral("ca.pem")), dir->file(QStringLiteral("local.pem")),
                                dir->file(QStringLiteral("local.key")), dir->file(QStringLiteral("other.pem")),
                                dir->file(QStringLiteral("other.key"))};
    }();
    return made;
}

namespace {
// Has to list every ending that MakeServedFileMisbehave writes; a marker left out here would
// survive the clean-up.
const char* const kScriptEndings[] = {".truncate", ".stall", ".flood"};
}

void MakeServedFileBehave(const QString& servedFile)
{
    // The result of remove is ignored, since a marker that does not exist is the usual case.
    for (const char* ending : kScriptEndings)
        std::remove(plat::encodePath(servedFile + QLatin1String(ending)).constData());
}

void MakeServedFileMisbehave(const QString& servedFile, Misbehaviour misbehaviour, qint64 floodBytes)
{
    // Old markers go first, so that changing a file from Stall to Truncate leaves only ".truncate"
    // beside it.
    MakeServedFileBehave(servedFile);
    switch (misbehaviour) {
    case Misbehaviour::Truncate:
        WriteText(servedFile + QStringLiteral(".truncate"), {});
        break;
    case Misbehaviour::Stall:
        WriteText(servedFile + QStringLiteral(".stall"), {});
        break;
    case Misbehaviour::FloodClose:
    case Misbehaviour::FloodLength:
    case Misbehaviour::FloodChunked: {
        const char* framing = misbehaviour == Misbehaviour::FloodClose    ? "close"
                              : misbehaviour == Misbehaviour::FloodLength ? "length"
                                                                          : "chunked";
        // The marker carries the size and the framing: floodBytes 1000 with FloodLength gives the
        // line "1000 length".
        WriteText(servedFile + QStringLiteral(".flood"), QByteArray::number(floodBytes) + ' ' + framing + '\n');
        break;
    }
    }
}

HttpsServer::HttpsServer(const QString& folder, const QString& cert, const QString& key, Behaviour behaviour)
{
    const QString portFile = m_dir.file(QStringLiteral("port"));
    const QStringList args{QStringLiteral(HTTPS_TEST_SERVER_SCRIPT), folder, cert, key, portFile, QStringLiteral("--behaviour"),
                           behaviour == Behaviour::Silent ? QStringLiteral("silent") : QStringLiteral("normal")};
    // On this failure, as on a timeout below, m_port stays 0. The constructor does not throw, so a
    // test asks running() before it uses the server.
    if (!m_process.start(QStringLiteral("python3"), args)) {
        ADD_FAILURE() << "python3 cannot be started: " << qPrintable(m_process.errorText());
        return;
    }
    QElapsedTimer clock;
    clock.start();
    // Looks every 20 ms for up to 15 seconds, and gives up early once the child has exited, as
    // nobody is left to write the port file.
    while (clock.elapsed() < 15000 && m_process.isRunning()) {
        QByteArray text;
        if (plat::readWholeFile(portFile, text)) {
            m_port = text.trimmed().toInt();
            return;
        }
        QThread::msleep(20);
    }
    ADD_FAILURE() << "the test HTTPS server did not start";
}

HttpsServer::~HttpsServer()
{
    m_process.terminate(2000);
}

QString HttpsServer::baseUrl() const
{
    // The address is used rather than a name, which matches the IP entry in the "local"
    // certificate.
    return QStringLiteral("https://127.0.0.1:%1/").arg(m_port);
}

} // namespace testsupport
