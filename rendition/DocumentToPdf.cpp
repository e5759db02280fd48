#include "rendition/DocumentToPdf.h"

#include "rendition/DocumentConverter.h"
#include "rendition/Ghostscript.h"

#include "Common/feedback/Messages.h"
#include "Common/files/FileHelpers.h"
#include "Common/log/ProgramLog.h"
#include "platform/AtomicFile.h"
#include "platform/FileRead.h"
#include "platform/PathEncoding.h"
#include "platform/Process.h"
#include "platform/TempFolder.h"
#include "platform/UniqueFd.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QUrl>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

QByteArray FirstBytes(const QString& path, int count)
{
    QByteArray bytes;
    plat::readFileHead(path, count, bytes);
    return bytes;
}

/// A work folder of one run in the private temporary folder, removed with its content.
class WorkFolder {
public:
    WorkFolder()
    {
        const QString base = plat::privateTempFolder();
        if (base.isEmpty())
            return;
        QByteArray pattern = plat::encodePath(base + QStringLiteral("/convert_XXXXXX"));
        if (::mkdtemp(pattern.data()))
            m_path = plat::decodePath(pattern);
    }
    ~WorkFolder()
    {
        if (!m_path.isEmpty())
            QDir(m_path).removeRecursively();
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    const QString& path() const { return m_path; }

private:
    QString m_path;
};

/// A converter profile folder locked for this run: the first one that no other run holds.
class ProfileLease {
public:
    ProfileLease()
    {
        const QString base = plat::privateTempSubFolder(QStringLiteral("soffice_profiles"));
        if (base.isEmpty())
            return;
        for (int number = 1; number <= 64; ++number) {
            const QString lock = base + QStringLiteral("/%1.lock").arg(number);
            plat::UniqueFd fd(::open(plat::encodePath(lock).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
            if (fd.get() < 0)
                continue;
            if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
                continue;
            m_lock = std::move(fd);
            m_folder = base + QStringLiteral("/%1").arg(number);
            SeedConverterProfile(m_folder);
            return;
        }
    }
    bool isValid() const { return m_lock.get() >= 0; }
    const QString& folder() const { return m_folder; }

private:
    plat::UniqueFd m_lock;
    QString m_folder;
};

/// Waits for a child's end through a descriptor of the process (pidfd), which wakes the moment
/// it ends, rather than by looking again and again; by looking where the system has no pidfd.
class ExitWatch {
public:
    explicit ExitWatch(plat::ChildProcess& process)
        : m_process(process), m_fd(int(::syscall(SYS_pidfd_open, process.pid(), 0)))
    {
    }
    /// True once the child has ended (and is reaped), false after timeoutMs.
    bool wait(int timeoutMs)
    {
        if (m_fd.get() < 0)
            return m_process.waitForFinished(timeoutMs);
        pollfd ready{m_fd.get(), POLLIN, 0};
        int got = 0;
        do
            got = ::poll(&ready, 1, timeoutMs);
        while (got < 0 && errno == EINTR);
        if (got < 0)
            return m_process.waitForFinished(timeoutMs);
        // Readable: the child has ended, and the reaping wait returns at once.
        return got > 0 ? m_process.waitForFinished(1000) : m_process.waitForFinished(0);
    }

private:
    plat::ChildProcess& m_process;
    plat::UniqueFd m_fd;
};

/// The extension for the work copy's name: the document's own when it is plain letters and
/// digits (the converter may read the type from it), else none.
QString SafeExtension(const QString& document)
{
    const QString name = QFileInfo(document).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0)
        return {};
    const QString extension = name.mid(dot + 1);
    if (extension.isEmpty() || extension.size() > 8)
        return {};
    for (const QChar c : extension)
        if (c.unicode() > 127 || !c.isLetterOrNumber())
            return {};
    return u'.' + extension;
}

} // namespace

plat::UniqueFd OpenDocumentFile(const QString& path, QString* errorText)
{
    int error = ENOENT;
    plat::UniqueFd fd;
    if (!path.isEmpty())
        fd = plat::openForContent(path, true, error);
    if (fd.get() >= 0)
        return fd;
    switch (error) {
    case ENOENT:
        *errorText = FormatString("File %s doesn't exist.", path);
        break;
    case EISDIR:
        *errorText = FormatString("%s is a folder, not a document.", path);
        break;
    case plat::kNotRegularFileError:
        *errorText = FormatString("%s is not a regular file (a pipe, socket or device): it is not read.", path);
        break;
    default:
        *errorText = LogErrorText(error, FormatString("Opening %s failed.", path));
        break;
    }
    return plat::UniqueFd();
}

DocumentKind DocumentKindOf(const QString& path)
{
    const QByteArray head = FirstBytes(path, 5);
    if (head.startsWith("%PDF-"))
        return DocumentKind::Pdf;
    if (head.startsWith("%!"))
        return DocumentKind::PostScript;
    return DocumentKind::Other;
}

bool SeedConverterProfile(const QString& profileFolder)
{
    const QString user = profileFolder + QStringLiteral("/user");
    const QString settings = user + QStringLiteral("/registrymodifications.xcu");
    if (PathExists(settings))
        return true;
    if (!QDir().mkpath(user))
        return false;
    QFile file(settings);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    const QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
                            "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
                            "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
                            "<item oor:path=\"/org.openoffice.Setup/Product\"><prop oor:name=\"ooSetupLastVersion\" "
                            "oor:op=\"fuse\"><value>99.9</value></prop></item>\n"
                            "</oor:items>\n";
    return file.write(text) == text.size();
}

QString DocumentConverterMissingText()
{
    return QStringLiteral("The document converter is not installed. Install the packages %1 and try again.")
        .arg(DocumentConverterPackages().join(QStringLiteral(", ")));
}

DocumentToPdf::DocumentToPdf() : DocumentToPdf(FindDocumentConverter(), psu_FindGhostscript()) {}

DocumentToPdf::DocumentToPdf(QString officeProgram, QString gsProgram)
    : m_office(std::move(officeProgram)), m_gs(std::move(gsProgram))
{
}

ConversionResult DocumentToPdf::Convert(const QString& document, const QString& pdfPath) const
{
    QString refused;
    const plat::UniqueFd opened = OpenDocumentFile(document, &refused);
    struct stat status {};
    if (opened.get() < 0 || ::fstat(opened.get(), &status) != 0)
        return {false, refused};
    // An empty file holds no page: the office converter would still make a blank one, and a
    // blank PDF must not pass for the rendition of a document.
    if (status.st_size == 0)
        return {false, FormatString("%s is empty: there is nothing to render.", document)};
    if (pdfPath.isEmpty())
        return {false, QStringLiteral("The PDF filename is empty.")};
    switch (DocumentKindOf(document)) {
    case DocumentKind::Pdf:
        // A PDF without a page would pass on as one: nothing is rendered from it.
        if (GsPdfPageCount(m_gs, document) == 0)
            return {false, FormatString("%s has no page: there is nothing to render.", document)};
        if (QString error; !plat::copyFileAtomically(document, pdfPath, &error))
            return {false, FormatString("Copying %s to %s failed: %s", document, pdfPath, error)};
        return {true, {}};
    case DocumentKind::PostScript: {
        QString error;
        int pages = -1;
        if (GsConvertFile(m_gs, QStringLiteral("pdfwrite"), document, pdfPath, &error, pump, &pages) == 1)
            return {true, {}};
        return {false, error};
    }
    case DocumentKind::Other:
        break;
    }
    return ConvertOffice(document, pdfPath);
}

ConversionResult DocumentToPdf::ConvertOffice(const QString& document, const QString& pdfPath) const
{
    if (m_office.isEmpty())
        return {false, DocumentConverterMissingText()};
    WorkFolder work;
    if (work.path().isEmpty())
        return {false, QStringLiteral("No private temporary folder for the document converter.")};
    ProfileLease profile;
    if (!profile.isValid())
        return {false, QStringLiteral("No free profile folder for the document converter.")};

    // The converter names its output after its input: a link of a plain name keeps both plain.
    const QString input = work.path() + QStringLiteral("/document") + SafeExtension(document);
    const QString target = QFileInfo(document).absoluteFilePath();
    if (::symlink(plat::encodePath(target).constData(), plat::encodePath(input).constData()) != 0)
        return {false, LogErrorText(errno, FormatString("Linking %s into the work folder failed.", document))};
    const QString outFolder = work.path() + QStringLiteral("/out");
    const QString logPath = work.path() + QStringLiteral("/converter.log");
    plat::UniqueFd log(::open(plat::encodePath(logPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));

    const QStringList arguments{
        QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.folder()).toString(QUrl::FullyEncoded),
        QStringLiteral("--headless"), QStringLiteral("--invisible"), QStringLiteral("--norestore"),
        QStringLiteral("--nologo"), QStringLiteral("--nodefault"), QStringLiteral("--nolockcheck"),
        QStringLiteral("--convert-to"), QStringLiteral("pdf"), QStringLiteral("--outdir"), outFolder, input};
    LogPrintf("DocumentToPdf:: converting %s with %s", document, m_office);
    plat::ProcessOptions options;
    options.outputFd = log.get();
    // The converter starts processes of its own (oosplash, soffice.bin): they all end with this
    // process and with the run.
    options.endWithStarter = true;
    plat::ChildProcess process;
    if (!process.start(m_office, arguments, options))
        return {false, FormatString("The document converter %s could not be started: %s", m_office, process.errorText())};
    QElapsedTimer clock;
    clock.start();
    // Without a pump the one wait ends the moment the converter does.
    ExitWatch ended(process);
    while (!ended.wait(pump ? 100 : timeLimitMs)) {
        if (clock.elapsed() > timeLimitMs) {
            process.terminate();
            return {false, FormatString("The document converter did not finish %s within %d seconds.", document,
                                        timeLimitMs / 1000)};
        }
        if (pump && !pump()) {
            process.terminate();
            return {false, FormatString("The conversion of %s was cancelled.", document)};
        }
    }
    const QString output = outFolder + QStringLiteral("/document.pdf");
    if (GetFileSize64(output) <= 0 || !FirstBytes(output, 5).startsWith("%PDF-")) {
        QFile logFile(logPath);
        const QString said = logFile.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(logFile.read(4096)).trimmed()
                                                               : QString();
        return {false, FormatString("The document converter could not read %s (exit code %d). %s", document,
                                    process.exitCode(), said)};
    }
    // Written as a new file of the user's: the converter's own is a private work file.
    if (QString error; !plat::copyFileAtomically(output, pdfPath, &error))
        return {false, FormatString("Writing the PDF to %s failed: %s", pdfPath, error)};
    LogPrintf("DocumentToPdf:: %s created...", pdfPath);
    return {true, {}};
}
