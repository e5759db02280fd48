/*
 * Runs the Python test server as a child process and learns from its output which port it listens
 * on. startReal and startScripted only turn their parameters into arguments and work files; both
 * then go through start(), which hands out an object only after the server has printed its port.
 * That object owns the process, and for a scripted server the listing file too, until it is
 * destroyed.
 */
#include "mosquel/ftp/testserver/FtpTestServer.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryFile>

namespace {

QString pythonProgram()
{
    // The system's interpreter, where the Debian package of pyftpdlib lives (a private one on
    // the PATH may lack it).
    return QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
}

// Returns the path of a new file holding bytes, or an empty string when none could be opened.
QString writeWorkFile(const QByteArray& bytes)
{
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/ftpserver-XXXXXX"));
    // The file must outlive this local object, because the server process opens it later by name.
    // Removing it is therefore left to others.
    file.setAutoRemove(false);
    if (!file.open())
        return QString();
    file.write(bytes);
    file.close();
    return file.fileName();
}

} // namespace

FtpTestServer::~FtpTestServer()
{
    if (m_process) {
        // The wait lets the child end before its listing file is removed and the QProcess is
        // destroyed.
        m_process->kill(); // our own child, by its handle
        m_process->waitForFinished(5000);
    }
    if (!m_workFile.isEmpty())
        QFile::remove(m_workFile);
}

QStringList FtpTestServer::arguments() const
{
    return m_process ? m_process->arguments() : QStringList();
}

// On each failure the local object is destroyed on return, and its destructor ends a child that is
// already running. why may be null.
std::unique_ptr<FtpTestServer> FtpTestServer::start(const QStringList& arguments, QString* why)
{
    std::unique_ptr<FtpTestServer> server(new FtpTestServer);
    server->m_process = std::make_unique<QProcess>();
    // Error output stays apart, so it cannot mix into the port line and can be quoted when no port
    // comes.
    server->m_process->setProcessChannelMode(QProcess::SeparateChannels);
    server->m_process->start(pythonProgram(), QStringList{QStringLiteral(FTP_TEST_SERVER_SCRIPT)} + arguments);
    if (!server->m_process->waitForStarted(10000)) {
        if (why)
            *why = QStringLiteral("the test server did not start: ") + server->m_process->errorString();
        return nullptr;
    }
    QByteArray out;
    // Output may arrive in pieces, so it is gathered until a line is complete. The 15 seconds
    // apply to each wait, not to the whole loop; a child that exits early also ends the wait.
    while (!out.contains('\n')) {
        if (!server->m_process->waitForReadyRead(15000)) {
            if (why)
                *why = QStringLiteral("the test server gave no port: ") + QString::fromUtf8(server->m_process->readAllStandardError());
            return nullptr;
        }
        out += server->m_process->readAllStandardOutput();
    }
    const QByteArray first = out.left(out.indexOf('\n')).trimmed();
    if (!first.startsWith("PORT ")) {
        if (why)
            *why = QStringLiteral("unexpected first line of the test server: ") + QString::fromUtf8(first);
        return nullptr;
    }
    // "PORT 2121" gives 2121: the five characters skipped are the word and its space.
    server->m_port = first.mid(5).toInt();
    return server;
}

std::unique_ptr<FtpTestServer> FtpTestServer::startReal(const QString& root, const QString& login, const QString& password,
                                                       int port, QString* why, const Options& options)
{
    // The credentials go through a file the server reads and deletes, never its arguments.
    const QString credentials = writeWorkFile((login + u'\n' + password + u'\n').toUtf8());
    QStringList arguments{QStringLiteral("real"), QStringLiteral("--root"), root, QStringLiteral("--credentials"), credentials};
    // For port 0 the option is left out and the choice is the server's; start() reads the result
    // either way.
    if (port > 0)
        arguments << QStringLiteral("--port") << QString::number(port);
    if (options.delayMs > 0)
        arguments << QStringLiteral("--delay-ms") << QString::number(options.delayMs);
    // The option is repeated for each folder, so names need no separator.
    for (const QString& folder : options.unlistable)
        arguments << QStringLiteral("--unlistable") << folder;
    for (const QString& name : options.breakStor)
        arguments << QStringLiteral("--break-stor") << name;
    if (!options.intruderLog.isEmpty())
        arguments << QStringLiteral("--intrude") << options.intruderLog;
    return start(arguments, why);
}

QString FtpTestServer::tlsFile(const QString& name)
{
    const QString script = QStringLiteral(FTP_TEST_SERVER_SCRIPT);
    // The folder is cut from the script's path: "/x/server.py" and "good.pem" give
    // "/x/tls/good.pem".
    return script.left(script.lastIndexOf(u'/')) + QStringLiteral("/tls/") + name;
}

std::unique_ptr<FtpTestServer> FtpTestServer::startScripted(Behaviour behaviour, const QByteArray& listing, QString* why,
                                                           const QString& certificate, int delayMs)
{
    // Indexed by the value of Behaviour, so the names must keep the order of the enumerators in
    // the header. An enumerator added in the middle needs its name at the same place, or all later
    // ones select the wrong behaviour.
    static const char* const names[] = {"normal",     "silent",      "droplist",    "dropretr",  "dropretronce",
                                         "random",     "dropretrtwice", "shortstor", "randommlst", "shortstormlst",
                                         "silentlist", "endlesslist", "endlessjunk", "longretr",  "shortretr",
                                         "overretr",   "tls",         "stallstor"};
    const QString listingFile = writeWorkFile(listing);
    QStringList arguments{QStringLiteral("scripted"), QStringLiteral("--behaviour"), QLatin1String(names[int(behaviour)]),
                          QStringLiteral("--listing"), listingFile};
    if (!certificate.isEmpty())
        arguments << QStringLiteral("--cert") << certificate;
    if (delayMs > 0)
        arguments << QStringLiteral("--delay-ms") << QString::number(delayMs);
    auto server = start(arguments, why);
    // On success the object takes over the file and removes it in its destructor; without an
    // object it has to go here.
    if (server)
        server->m_workFile = listingFile;
    else
        QFile::remove(listingFile);
    return server;
}
