/*
 * Runs the poppler tools on a PDF file and turns what they produce into a page count or a list of
 * page texts.
 */
#include "testsupport/PdfPages.h"

#include "testsupport/TempDir.h"

#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>

namespace testsupport {

namespace {

/// Runs a tool to its end; its standard output, or a null array when it failed.
QByteArray run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(QStandardPaths::findExecutable(program), arguments);
    // waitForFinished is also false when the program never started, so a missing tool gives the
    // same null result as a failed one.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    // Callers tell failure by isNull(), so a tool that succeeded without printing anything must
    // return an empty array that is not null.
    QByteArray output = process.readAllStandardOutput();
    if (output.isNull())
        output = QByteArray("");
    return output;
}

} // namespace

bool havePdfTools()
{
    return !QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty()
           && !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty();
}

int renderedPdfPages(const QString& path)
{
    TempDir pages;
    if (run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("10"), QStringLiteral("-png"), path,
                                         pages.file(QStringLiteral("page"))})
            .isNull())
        return -1;
    return int(QDir(pages.path()).entryList({QStringLiteral("page*.png")}, QDir::Files).size());
}

QStringList pdfPageTexts(const QString& path)
{
    const QByteArray text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (text.isNull())
        return {};
    // pdftotext ends every page with a form feed.
    QStringList pages = QString::fromUtf8(text).split(u'\f');
    // "A\fB\f" splits into "A", "B" and an empty rest, which is dropped. Only one piece goes, so a
    // blank last page still counts.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

} // namespace testsupport
