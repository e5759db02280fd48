/*
 * Builds the signed files, archives and registry values that the updater's tests work on.
 * SuiteFiles makes a tree in memory, WriteTree puts it on disk and MakeTar packs such a folder
 * with the system's tar. SigningKey signs content with its own secret key and writes file and
 * signature through WriteTree, so a test needs only the public key to check them.
 * RegisterInstalled is separate and replaces the registry entries of the installed suite.
 */
#include "UpdateTestSupport.h"

#include "platform/FileRead.h"
#include "platform/FileSystem.h"
#include "platform/PathEncoding.h"
#include "platform/Process.h"
#include "platform/Registry.h"

#include <QtCore/QFileInfo>

#include <gtest/gtest.h>
#include <sodium.h>

#include <memory>

namespace updatetest {

SigningKey::SigningKey() : m_public(crypto_sign_PUBLICKEYBYTES, '\0'), m_secret(crypto_sign_SECRETKEYBYTES, '\0')
{
    // sodium_init returns 1 when the library is already set up, so only a negative result is a
    // failure and a second key in the same process is fine.
    if (sodium_init() < 0)
        ADD_FAILURE() << "libsodium cannot be set up";
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(m_public.data()), reinterpret_cast<unsigned char*>(m_secret.data()));
}

QByteArray SigningKey::sign(const QByteArray& content) const
{
    QByteArray signature(crypto_sign_BYTES, '\0');
    // The length output may be null because a detached signature has the fixed size
    // crypto_sign_BYTES.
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

void WriteTree(const QString& root, const QMap<QString, QByteArray>& files)
{
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QString path = root + QLatin1Char('/') + it.key();
        plat::makeFolderPath(QFileInfo(path).absolutePath());
        FILE* file = std::fopen(plat::encodePath(path).constData(), "wb");
        // A fatal assertion returns from this function only: the remaining files are skipped, but
        // the caller carries on in a test already marked as failed.
        ASSERT_NE(file, nullptr) << qPrintable(path);
        std::fwrite(it.value().constData(), 1, size_t(it.value().size()), file);
        std::fclose(file);
    }
}

bool MakeTar(const QString& folder, const QString& archive)
{
    // With -C and "." the archive's entries are relative to the folder, so they unpack below any
    // target.
    return plat::runAndWait(QStringLiteral("tar"), {QStringLiteral("-c"), QStringLiteral("-f"), archive, QStringLiteral("-C"),
                                                    folder, QStringLiteral(".")})
           == 0;
}

QMap<QString, QByteArray> SuiteFiles(const QString& version, int count)
{
    QMap<QString, QByteArray> files;
    for (int i = 0; i < count; ++i) {
        // Even numbers go to share/zandrel and odd ones to bin: a count of 3 gives file0 and file2
        // in the first, file1 in the second, and VERSION as a fourth entry.
        const QString folder = i % 2 ? QStringLiteral("bin") : QStringLiteral("share/zandrel");
        // The version is part of the text, so the same file differs in content between two
        // versions.
        files.insert(QStringLiteral("%1/file%2").arg(folder).arg(i),
                     QStringLiteral("%1 of version %2\n").arg(i).arg(version).repeated(8).toUtf8());
    }
    files.insert(QStringLiteral("VERSION"), version.toUtf8());
    return files;
}

void RegisterInstalled(const QString& productVersion, const QMap<QString, QString>& components)
{
    using plat::RegRoot;
    // Clears the whole tree first, so components of an earlier call do not linger. An empty
    // product version then leaves RegisteredVersion missing rather than empty.
    plat::Registry::deleteTree(RegRoot::LocalMachine, QStringLiteral("Software\\Zandrel"));
    if (!productVersion.isEmpty())
        plat::Registry::setValue(RegRoot::LocalMachine, QStringLiteral("Software\\Zandrel"), QStringLiteral("RegisteredVersion"),
                                 plat::RegValue::fromString(productVersion));
    for (auto it = components.cbegin(); it != components.cend(); ++it)
        plat::Registry::setValue(RegRoot::LocalMachine, QStringLiteral("Software\\Zandrel\\InstalledVersion"), it.key(),
                                 plat::RegValue::fromString(it.value()));
}

} // namespace updatetest
