#include "Common/system/SaveTarget.h"

#include "platform/FileSystem.h"
#include "platform/PathEncoding.h"
#include "platform/Paths.h"

int SaveTarget::Open(const QString& path, bool followLink)
{
    m_folder = {};
    m_path = path;
    if (followLink && plat::isSymlink(path)) {
        const QString resolved = plat::canonicalPath(path);
        if (!resolved.isEmpty())
            m_path = resolved;
    }
    const QString name = plat::fileName(m_path);
    if (name.isEmpty() || name == u"." || name == u"..")
        return EISDIR;
    m_name = plat::encodePath(name);
    int error = 0;
    m_folder = plat::HeldFolder::openRoot(plat::parentPath(m_path), error);
    return error;
}

int SaveTarget::Look(struct stat& status, bool& exists) const
{
    const int error = m_folder.status(m_name, status);
    exists = error == 0;
    return error == ENOENT ? 0 : error;
}

int SaveTarget::CreatePart(plat::PartFile& part) const
{
    return m_folder.createPart(part);
}

bool SaveTarget::IsEntryOf(const QByteArray& name, const struct stat& file) const
{
    struct stat entry {};
    return m_folder.status(name, entry) == 0 && entry.st_dev == file.st_dev && entry.st_ino == file.st_ino;
}

int SaveTarget::PutInPlace(plat::PartFile& part, const SaveTargetCheck& check) const
{
    struct stat now {};
    bool exists = false;
    if (const int error = Look(now, exists))
        return error;
    if (check && !check(exists ? &now : nullptr))
        return kSaveTargetChanged;
    // What is renamed into place must be the file written, still under its own name, and so
    // must be what has the target's name afterwards; else the save is not done.
    struct stat written {};
    if (::fstat(part.fd(), &written) != 0)
        return errno;
    if (!IsEntryOf(part.name(), written))
        return ENOENT;
    // Where nothing stood, whatever came meanwhile is kept: the name is taken only while free.
    const int error = exists ? m_folder.renameOver(part.name(), m_folder, m_name)
                             : m_folder.renameNoReplace(part.name(), m_folder, m_name);
    if (error)
        return error == EEXIST ? kSaveTargetChanged : error;
    if (!IsEntryOf(m_name, written))
        return ENOENT;
    part.release();
    // The new file itself was synced before; a folder that cannot be synced changes nothing now.
    m_folder.sync();
    return 0;
}
