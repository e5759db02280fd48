#include "platform/PlainNameLink.h"

#include "platform/PathEncoding.h"
#include "platform/Paths.h"
#include "platform/TempFolder.h"

#include <QtCore/QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace plat {
namespace {

bool IsUtf8(const QByteArray& bytes)
{
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

} // namespace

PlainNameLink::PlainNameLink(const QString& path) : m_path(path)
{
    const QByteArray bytes = encodePath(path);
    if (bytes.isEmpty() || IsUtf8(bytes))
        return;
    const QString folder = privateTempFolder(&m_error);
    if (folder.isEmpty())
        return;
    // The extension goes along: some readers tell a file's kind by it.
    const QString ext = extension(path);
    const QString suffix = ext.isEmpty() || !IsUtf8(encodePath(ext)) ? QString() : u'.' + ext;
    // Made exclusively: a name that is taken is never reused, the next one is tried.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString link = folder + QStringLiteral("/link_")
            + QString::number(QRandomGenerator::global()->generate64(), 16) + suffix;
        if (::symlink(bytes.constData(), encodePath(link).constData()) == 0) {
            m_link = link;
            return;
        }
        if (errno != EEXIST)
            break;
    }
    m_error = QString::fromLocal8Bit(std::strerror(errno));
}

PlainNameLink::~PlainNameLink()
{
    if (!m_link.isEmpty())
        ::unlink(encodePath(m_link).constData());
}

} // namespace plat
