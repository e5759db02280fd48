/*
 * Passes a command line between two runs of the program: EncodeHandOver packs it behind a byte
 * count, HandOverToRunningProgram sends it, and CHandOverServer unpacks it and emits
 * CommandLineReceived. The server gives its request server two callbacks, one that says how long a
 * message will be and one that decodes the complete message and answers whether it was taken.
 * Encoding and decoding must agree on header size and stream version.
 */
#include "tabrith/app/HandOver.h"

#include "tabrith/app/TabrithCommandLine.h"

#include "platform/TempFolder.h"

#include <QtCore/QDataStream>
#include <QtCore/QIODevice>
#include <QtCore/QTimer>
#include <QtCore/QtEndian>

#include <algorithm>

namespace {

constexpr int kHeaderBytes = 4;

bool DecodeHandOver(const QByteArray& body, QStringList& args)
{
    QDataStream in(body);
    // Must equal the version set in EncodeHandOver, since the two ends may be separate builds.
    in.setVersion(QDataStream::Qt_6_0);
    in >> args;
    // Bytes left over after the list make the message invalid, just as a truncated list does.
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return false;
    // No argument of a started program holds a NUL: a path with one would reach the system cut
    // short there, as the name of another file.
    return std::none_of(args.cbegin(), args.cend(), [](const QString& arg) { return arg.contains(QChar(0)); });
}

// Keeps only what a hand-over may carry: the line switch and the paths.
QStringList AllowedPart(const QStringList& received)
{
    // Parsing and rebuilding the line drops what the parser's result does not carry; clearing both
    // replace fields keeps a handed-over line from asking for a replacement.
    return HandOverArguments([&] {
        TabrithCommandLine commandLine = ParseTabrithCommandLine(received);
        commandLine.replace.reset();
        commandLine.replaceBy.reset();
        return commandLine;
    }());
}

} // namespace

QString HandOverSocketPath()
{
    const QString folder = plat::privateTempFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/Tabrith.handover");
}

QByteArray EncodeHandOver(const QStringList& args)
{
    QByteArray body;
    QDataStream out(&body, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << args;
    QByteArray message(kHeaderBytes, '\0');
    // A body of 300 bytes gets the header 00 00 01 2C.
    qToBigEndian(quint32(body.size()), message.data());
    return message + body;
}

bool HandOverToRunningProgram(const QString& path, const QStringList& args, int timeoutMs)
{
    return SendLocalRequest(path, EncodeHandOver(args), timeoutMs);
}

CHandOverServer::CHandOverServer(QObject* parent)
    : QObject(parent),
      m_server(
          [](const QByteArray& start) -> qsizetype {
              // Until the header is complete the answer is its own length; after that it is the
              // length of the whole message, 304 for a body of 300. -1 refuses the message before
              // its body is read.
              if (start.size() < kHeaderBytes)
                  return kHeaderBytes;
              const quint32 size = qFromBigEndian<quint32>(start.constData());
              return size > kMaxHandOverBytes ? -1 : kHeaderBytes + qsizetype(size);
          },
          [this](const QByteArray& message) {
              QStringList args;
              if (!DecodeHandOver(message.mid(kHeaderBytes), args))
                  return false;
              // The sender ends at once; the files are opened afterwards.
              QTimer::singleShot(0, this, [this, args = AllowedPart(args)] { emit CommandLineReceived(args); });
              return true;
          },
          QStringLiteral("Command line hand-over refused: the peer runs as another user."))
{
}

CHandOverServer::~CHandOverServer() = default;

bool CHandOverServer::Listen(const QString& path)
{
    return m_server.Listen(path);
}

QString CHandOverServer::ListenPath() const
{
    return m_server.ListenPath();
}

void CHandOverServer::Close()
{
    m_server.Close();
}
