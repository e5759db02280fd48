#include "Common/files/FileSystem.h"

#include "platform/Paths.h"

namespace {

// Walks the folders of relative below root by their own status, so that no link is passed;
// makeMissing makes the folders that are not there. path receives root + relative.
int checkFoldersBelow(FileSystem& fs, const QString& root, const QString& relative, bool makeMissing, QString& path)
{
    path = root;
    const QStringList names = relative.split(u'/', Qt::SkipEmptyParts);
    if (names.isEmpty())
        return EINVAL;
    for (qsizetype i = 0; i + 1 < names.size(); ++i) {
        path += u'/' + names[i];
        plat::FileStat st;
        if (!fs.Status(path, st, false)) {
            if (!makeMissing)
                return ENOENT;
            if (const int err = fs.MakeFolder(path); err != 0 && err != EEXIST)
                return err;
            continue;
        }
        if (st.isSymlink)
            return ELOOP;
        if (!st.isDir)
            return ENOTDIR;
    }
    path += u'/' + names.back();
    return 0;
}

} // namespace

int FileSystem::CopyFileBelow(const QString& fromRoot, const QString& fromRelative, const QString& toRoot,
                              const QString& toRelative)
{
    QString from, to;
    if (const int err = checkFoldersBelow(*this, fromRoot, fromRelative, false, from))
        return err;
    plat::FileStat st;
    if (!Status(from, st, false))
        return ENOENT;
    if (st.isSymlink || st.isDir)
        return st.isSymlink ? ELOOP : ENOTSUP;
    if (const int err = checkFoldersBelow(*this, toRoot, toRelative, true, to))
        return err;
    return CopyFile(from, to);
}

namespace {

// A folder whose files are opened by their full paths, through the file system's own call.
class FolderByPath final : public OpenedFolder {
public:
    FolderByPath(FileSystem& fs, const QString& folder) : m_fs(fs), m_folder(folder) {}
    std::unique_ptr<OpenedFile> OpenListedFile(const QString& name, bool listedRegular, int& error) override
    {
        return m_fs.OpenListedFile(plat::joinPath(m_folder, name), listedRegular, error);
    }

private:
    FileSystem& m_fs;
    QString m_folder;
};

} // namespace

std::unique_ptr<OpenedFolder> FileSystem::OpenFolderForFiles(const QString& folder)
{
    return std::make_unique<FolderByPath>(*this, folder);
}
