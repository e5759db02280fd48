#pragma once
// Set-up shared by the FTP benchmarks: the tree a listing or compare run works on, and the
// netrc file through which `curl` logs in to the loopback server (readable by its owner only).
#include "platform/PathEncoding.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QString>

#include <fcntl.h>
#include <unistd.h>

namespace bench {

/// `files` files of 20,000 bytes and up, spread over `folders` folders "d000", "d001", ...
inline bool MakeFtpBenchTree(const QString& root, int files, int folders)
{
    for (int f = 0; f < folders; ++f) {
        const QString folder = root + QStringLiteral("/d%1").arg(f, 3, 10, QLatin1Char('0'));
        if (!QDir().mkpath(folder))
            return false;
        for (int i = f; i < files; i += folders) {
            const QByteArray path = plat::encodePath(folder + QStringLiteral("/file%1.bin").arg(i, 5, 10, QLatin1Char('0')));
            const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
            if (fd < 0 || ::ftruncate(fd, 20000 + i) != 0) {
                if (fd >= 0)
                    ::close(fd);
                return false;
            }
            ::close(fd);
        }
    }
    return true;
}

/// Writes folder/netrc for the loopback server's login; its path, or empty when it failed.
inline QString WriteLoopbackNetrc(const QString& folder, const QString& login, const QString& password)
{
    const QString netrc = folder + QStringLiteral("/netrc");
    QFile file(netrc);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(QStringLiteral("machine 127.0.0.1 login %1 password %2\n").arg(login, password).toUtf8()) < 0)
        return {};
    return netrc;
}

} // namespace bench
