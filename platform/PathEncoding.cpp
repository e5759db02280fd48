#include "PathEncoding.h"

#include <QtCore/QFile>

namespace plat {

QByteArray encodePath(const QString& path)
{
    return QFile::encodeName(path);
}

QString decodePath(const QByteArray& bytes)
{
    return QFile::decodeName(bytes);
}

} // namespace plat
