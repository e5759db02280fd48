#include "UpdateTestSupport.h"

#include "platform/FileRead.h"
#include "platform/FileSystem.h"
#include "platform/PathEncoding.h"
#include "platform/Registry.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QThread>

#include <gtest/gtest.h>
#include <sodium.h>

#include <memory>

namespace updatetest {

SigningKey::SigningKey() : m_public(crypto_sign_PUBLICKEYBYTES, '\0'), m_secret(crypto_sign_SECRETKEYBYTES, '\0')
{
    if (sodium_init() < 0)
        ADD_FAILURE() << "libsodium cannot be set up";
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(m_public.data()), reinterpret_cast<unsigned char*>(m_secret.data()));
}

QByteArray SigningKey::sign(const QByteArray& content) const
{
    QByteArray signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(content.constData()), content.size(),
                         reinterpret_cast<const unsigned char*>(m_secret.constData()));
    return signature;
}

void SigningKey::writeSigned(const QString& path, const QByteArray& content) const
{
    WriteTree(QFileInfo(path).absolutePath(), {{QFileInfo(path).fileName(), content},
                                               {QFileInfo(path).fileName() + QStringLiteral(".sig"), sign(content)}});
}

namespace {

void RunOpenssl(const QStringList& args, const QString& folder)
{
    QString error;
    const int code = plat::runAndWait(QStringLiteral("openssl"), args, folder, &error);
    ASSERT_EQ(code, 0) << "openssl " << qPrintable(args.join(QLatin1Char(' '))) << ": " << qPrintable(error);
}

void MakeServerCertificate(const QString& folder, const QString& name, const QString& altNames)
{
    WriteTree(folder, {{name + QStringLiteral(".ext"),
                        QStringLiteral("subjectAltName=%1\nbasicConstraints=CA:FALSE\n").arg(altNames).toUtf8()}});
    RunOpenssl({QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                name + QStringLiteral(".key"), QStringLiteral("-out"), name + QStringLiteral(".csr"), QStringLiteral("-subj"),
                QStringLiteral("/CN=") + name},
               folder);
    RunOpenssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), name + QStringLiteral(".csr"),
                QStringLiteral("-CA"), QStringLiteral("ca.pem"), QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                QStringLiteral("-CAcreateserial"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-out"),
                name + QStringLiteral(".pem"), QStringLiteral("-extfile"), name + QStringLiteral(".ext")},
               folder);
}

} // namespace

const TestCertificates& Certificates()
{
    static testsupport::TempDir* dir = new testsupport::TempDir; // lives as long as the sandbox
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

HttpsServer::HttpsServer(const QString& folder, const QString& cert, const QString& key)
{
    const QString portFile = m_dir.file(QStringLiteral("port"));
    if (!m_process.start(QStringLiteral("python3"), {QStringLiteral(HTTPS_SERVER_SCRIPT), folder, cert, key, portFile})) {
        ADD_FAILURE() << "python3 cannot be started: " << qPrintable(m_process.errorText());
        return;
    }
    QElapsedTimer clock;
    clock.start();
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
    return QStringLiteral("https://127.0.0.1:%1/").arg(m_port);
}

void WriteTree(const QString& root, const QMap<QString, QByteArray>& files)
{
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QString path = root + QLatin1Char('/') + it.key();
        plat::makeFolderPath(QFileInfo(path).absolutePath());
        FILE* file = std::fopen(plat::encodePath(path).constData(), "wb");
        ASSERT_NE(file, nullptr) << qPrintable(path);
        std::fwrite(it.value().constData(), 1, size_t(it.value().size()), file);
        std::fclose(file);
    }
}

bool MakeTar(const QString& folder, const QString& archive)
{
    return plat::runAndWait(QStringLiteral("tar"), {QStringLiteral("-c"), QStringLiteral("-f"), archive, QStringLiteral("-C"),
                                                    folder, QStringLiteral(".")})
           == 0;
}

QMap<QString, QByteArray> SuiteFiles(const QString& version, int count)
{
    QMap<QString, QByteArray> files;
    for (int i = 0; i < count; ++i) {
        const QString folder = i % 2 ? QStringLiteral("bin") : QStringLiteral("share/zandrel");
        files.insert(QStringLiteral("%1/file%2").arg(folder).arg(i),
                     QStringLiteral("%1 of version %2\n").arg(i).arg(version).repeated(8).toUtf8());
    }
    files.insert(QStringLiteral("VERSION"), version.toUtf8());
    return files;
}

void RegisterInstalled(const QString& productVersion, const QMap<QString, QString>& components)
{
    using plat::RegRoot;
    plat::Registry::deleteTree(RegRoot::LocalMachine, QStringLiteral("Software\\Zandrel"));
    if (!productVersion.isEmpty())
        plat::Registry::setValue(RegRoot::LocalMachine, QStringLiteral("Software\\Zandrel"), QStringLiteral("RegisteredVersion"),
                                 plat::RegValue::fromString(productVersion));
    for (auto it = components.cbegin(); it != components.cend(); ++it)
        plat::Registry::setValue(RegRoot::LocalMachine, QStringLiteral("Software\\Zandrel\\InstalledVersion"), it.key(),
                                 plat::RegValue::fromString(it.value()));
}

} // namespace updatetest
