#include "testsupport/TreeContents.h"

#include "platform/FileRead.h"
#include "platform/FolderReader.h"
#include "platform/PathEncoding.h"
#include "platform/UniqueFd.h"

#include <fcntl.h>

namespace testsupport {

namespace {

// Names are the file system's bytes: a name that is not valid UTF-8 is listed and read as the
// file it is, never as another name.
void addFolder(const QString& root, const QString& relative, QMap<QString, QByteArray>& tree)
{
    plat::FolderReader reader(plat::encodePath(root + relative), true);
    while (const dirent* entry = reader.next()) {
        const QString name = relative + u'/' + plat::decodePath(plat::FolderReader::nameOf(entry));
        if (reader.isFolder(entry) == 1) {
            tree.insert(name, "<dir>");
            addFolder(root, name, tree);
            continue;
        }
        // A link is read through; one to a folder (or to nothing) cannot be read.
        const plat::UniqueFd fd(::open(plat::encodePath(root + name).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        QByteArray content;
        const bool read = fd.get() >= 0 && plat::readFromDescriptor(fd.get(), -1, content) == 0;
        tree.insert(name, read ? content : QByteArray("<unreadable>"));
    }
}

} // namespace

QMap<QString, QByteArray> treeContents(const QString& root)
{
    QMap<QString, QByteArray> tree;
    addFolder(root, QString(), tree);
    return tree;
}

} // namespace testsupport
