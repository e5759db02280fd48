/*
 * Makes moves count as crossing file systems by swapping in two platform hooks for an object's
 * life and putting the previous ones back at its end, so objects that overlap must end in reverse
 * order.
 */
#include "testsupport/CrossDevice.h"

#include "platform/PathEncoding.h"

#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

CrossDevice::CrossDevice(std::function<void(const QByteArray& source)> beforeMove,
                         std::function<void(const QByteArray& source)> whileCopying)
    : m_beforeMove(std::move(beforeMove))
{
    m_previous = plat::setCrossDeviceHook([this](const QByteArray& source) {
        ++m_moves;
        if (m_beforeMove)
            m_beforeMove(source);
        return true;
    });
    m_previousCopy = plat::setCrossDeviceCopyHook(std::move(whileCopying));
}

CrossDevice::~CrossDevice()
{
    plat::setCrossDeviceCopyHook(m_previousCopy);
    plat::setCrossDeviceHook(m_previous);
}

QString OtherFileSystemFolder(const QString& here)
{
    struct stat local, shm;
    // Device numbers tell file systems apart, so a folder already on /dev/shm gives an empty
    // result, as does a failed stat or a missing write permission.
    if (::stat(plat::encodePath(here).constData(), &local) != 0 || ::stat("/dev/shm", &shm) != 0
        || ::access("/dev/shm", W_OK) != 0 || local.st_dev == shm.st_dev)
        return QString();
    return QStringLiteral("/dev/shm");
}

} // namespace testsupport
