#include "Common/system/SaveTarget.h"

#include "platform/FileSystem.h"
#include "platform/PathEncoding.h"
#include "platform/Paths.h"

int SaveTarget::Open(const QString& path)
{
    m_folder = {};
    m_path = path;
    if (plat::isSymlink(path)) {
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

int SaveTarget::PutInPlace(plat::PartFile& part, const SaveTargetCheck& check) const
{
    struct stat now {};
    bool exists = false;
    if (const int error = Look(now, exists))
        return error;
    if (check && !check(exists ? &now : nullptr))
        return kSaveTargetChanged;
    // Where nothing stood, whatever came meanwhile is kept: the name is taken only while free.
    const int error = exists ? m_folder.renameOver(part.name(), m_folder, m_name)
                             : m_folder.renameNoReplace(part.name(), m_folder, m_name);
    if (error)
        return error == EEXIST ? kSaveTargetChanged : error;
    part.release();
    // The new file itself was synced before; a folder that cannot be synced changes nothing now.
    m_folder.sync();
    return 0;
}
