/*
 * Mounts a tmpfs of limited size over a folder and detaches it on destruction; m_mounted keeps the
 * later calls off a folder that was never mounted.
 */
#include "testsupport/SmallFileSystem.h"

#include "platform/PathEncoding.h"

#include <QtCore/QByteArray>

#include <sys/mount.h>

namespace testsupport {

SmallFileSystem::SmallFileSystem(const QString& folder, std::size_t bytes) : m_folder(folder)
{
    const QByteArray options = "size=" + QByteArray::number(qulonglong(bytes));
    m_mounted = ::mount("tmpfs", plat::encodePath(folder).constData(), "tmpfs", 0, options.constData()) == 0;
}

SmallFileSystem::~SmallFileSystem()
{
    // MNT_DETACH works even while a file in it is still open.
    if (m_mounted)
        ::umount2(plat::encodePath(m_folder).constData(), MNT_DETACH);
}

bool SmallFileSystem::MakeReadOnly()
{
    return m_mounted
        && ::mount("tmpfs", plat::encodePath(m_folder).constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

} // namespace testsupport
