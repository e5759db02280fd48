#include "testsupport/TreeContents.h"

#include <QtCore/QDirIterator>
#include <QtCore/QFile>

namespace testsupport {

QMap<QString, QByteArray> treeContents(const QString& root)
{
    QMap<QString, QByteArray> tree;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = path.mid(root.size());
        if (it.fileInfo().isDir() && !it.fileInfo().isSymLink()) {
            tree.insert(name, "<dir>");
        } else {
            QFile file(path);
            tree.insert(name, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>"));
        }
    }
    return tree;
}

} // namespace testsupport
