#include "zandrelupdate/app/UpdateInstanceChannel.h"

#include "platform/TempFolder.h"

#include <QtCore/QTimer>

namespace {

const QByteArray kConfigRequest = QByteArrayLiteral("config\n");
constexpr int kPeerTimeoutMs = 5000;

bool SomeoneListens(const QString& path)
{
    return plat::connectLocal(path, 1000).get() >= 0;
}

} // namespace

QString UpdateInstanceSocketPath()
{
    const QString folder = plat::privateTempFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/ZandrelUpdate.instance");
}

bool SendConfigRequest(const QString& path, int timeoutMs)
{
    return SendLocalRequest(path, kConfigRequest, timeoutMs);
}

CUpdateInstanceChannel::CUpdateInstanceChannel(QObject* parent)
    : QObject(parent),
      m_server(
          // The request is one fixed line: anything that is not its start is refused at once.
          [](const QByteArray& start) { return kConfigRequest.startsWith(start) ? kConfigRequest.size() : qsizetype(-1); },
          [this](const QByteArray&) {
              QTimer::singleShot(0, this, &CUpdateInstanceChannel::ConfigRequested);
              return true;
          },
          QStringLiteral("A settings request of another user was refused."))
{
    m_server.SetReadTimeout(kPeerTimeoutMs);
}

CUpdateInstanceChannel::~CUpdateInstanceChannel() = default;

bool CUpdateInstanceChannel::Listen(const QString& path)
{
    // An instance that still answers keeps its socket; one left by an instance that has ended
    // is replaced.
    if (path.isEmpty() || m_server.IsListening() || SomeoneListens(path))
        return false;
    return m_server.Listen(path);
}
