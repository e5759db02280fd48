/*
 * Decides how a pair of files is to be opened and builds the command lines for the programs that
 * open them. DecideFilePair turns two probe results into a route; for a non-text pair,
 * ChooseNonTextRoute picks between viewer, hex program and checksum message. The functions ending
 * in Start merely describe a program and its arguments, and nothing runs until StartProgram gets
 * such a description. IsExecutableToOpen stands apart: it looks at the file on disk to tell
 * whether opening it would mean running a program.
 */
#include "zandrel/view/Launcher.h"

#include "platform/FileRead.h"
#include "platform/PathEncoding.h"
#include "platform/Process.h"

#include <sys/stat.h>

namespace {

QString openFailureReason(int result)
{
    switch (result) {
    case TP_READ_FAILED: return QStringLiteral("File open exception error");
    case TP_MISSING: return QStringLiteral("File doesn't exist");
    case TP_LOCKED: return QStringLiteral("File Access denied error");
    case TP_OPEN_FAILED: return QStringLiteral("Unknown File open error");
    default: return {};
    }
}

// Text is either established by the probe or assumed when there was no evidence and the encoding
// is TE_ANSI. This is not the opposite of isBinary: no evidence with TE_UTF8, for example, is
// neither.
bool isText(const ProbedFile& file)
{
    return file.result == TP_ESTABLISHED || (file.result == TP_NO_EVIDENCE && file.encoding == TE_ANSI);
}

bool isBinary(const ProbedFile& file)
{
    return file.result == TP_NO_EVIDENCE && file.encoding == TE_BINARY;
}

QString crcText(quint32 crc)
{
    // Pads to eight hex digits, so 255 reads 0x000000ff and two checksums line up.
    return QStringLiteral("0x%1").arg(crc, 8, 16, QLatin1Char('0'));
}

// Leaves out an empty path, so a start for a single file gets one argument and not an empty second
// one.
QStringList presentFiles(const QString& first, const QString& second)
{
    QStringList files;
    if (!first.isEmpty())
        files << first;
    if (!second.isEmpty())
        files << second;
    return files;
}

} // namespace

QString EncodingName(int encoding)
{
    switch (encoding) {
    case TE_ANSI: return QStringLiteral("ASCII");
    case TE_UTF16LE: return QStringLiteral("Unicode");
    case TE_UTF16BE: return QStringLiteral("Unicode Big Endian");
    case TE_UTF8: return QStringLiteral("UTF8");
    default: return QStringLiteral("Unknown");
    }
}

// The tests run from failure to text to mixed, and their order matters: a failed file has no
// usable encoding, so both results are checked for negative values before isText and isBinary are
// asked.
PairDecision DecideFilePair(const ProbedFile& left, const ProbedFile& right)
{
    const bool leftFailed = left.result < 0;
    const bool rightFailed = right.result < 0;
    if (leftFailed && rightFailed) {
        // The paths go into one arg call with several texts, which fills all markers in a single
        // pass. Chained calls would replace a %2 that happens to be part of a file name.
        return {PairRoute::OpenFailed,
                QStringLiteral("Failed to open the following files:\n%1\n%2\n\n%3.")
                    .arg(left.path, right.path,
                         openFailureReason(left.result) + QStringLiteral("\nand\n") + openFailureReason(right.result))};
    }
    if (leftFailed || rightFailed) {
        const ProbedFile& failed = leftFailed ? left : right;
        return {PairRoute::OpenFailed, QStringLiteral("Failed to open the following file:\n%1\n\n%2.")
                                           .arg(failed.path, openFailureReason(failed.result))};
    }
    if (isText(left) && isText(right)) {
        QString warning;
        // A difference in encoding does not change the route; it just adds a warning, which stays
        // empty when both encodings agree.
        if (left.encoding != right.encoding) {
            warning = QStringLiteral("They are using the different encoding:\n%1 (%2)\n%3 (%4).")
                          .arg(left.path, EncodingName(left.encoding), right.path, EncodingName(right.encoding));
        }
        return {PairRoute::TextCompare, warning};
    }
    // True when exactly one side is binary. The other side need not be text; it may be a file that
    // is neither.
    if (isBinary(left) != isBinary(right)) {
        const ProbedFile& binary = isBinary(left) ? left : right;
        const ProbedFile& other = isBinary(left) ? right : left;
        return {PairRoute::AskBinary,
                QStringLiteral("%1 seems binary and\n%2 isn't.\nDo you want to open them with Tabrith?\n\nIf not, the "
                               "default application for non-text file will open them.")
                    .arg(binary.path, other.path)};
    }
    // Reached when both files are binary, or when neither is binary and at least one is not text.
    return {PairRoute::NonText, {}};
}

// A setting counts only if its own program has a path, and there is no fallback from one program
// to the other: setting 0 with an empty tolveryPath gives Checksum even when brisnalPath is
// filled.
NonTextRoute ChooseNonTextRoute(int viewNonTextWith, const QString& tolveryPath, const QString& brisnalPath)
{
    if (viewNonTextWith == 0 && !tolveryPath.isEmpty())
        return NonTextRoute::Viewer;
    if (viewNonTextWith == 1 && !brisnalPath.isEmpty())
        return NonTextRoute::Hex;
    return NonTextRoute::Checksum;
}

QString ChecksumVerdictText(bool leftOk, quint32 leftCrc, bool rightOk, quint32 rightCrc)
{
    QString text = QStringLiteral("Attempted to view Binary or non-text file(s).\nThe binary/non-text file(s) not "
                                  "allowed to view.");
    // The checksums mean something only when both were computed, so one failure is enough to skip
    // the comparison. Otherwise two values left at 0 would be reported as identical.
    if (!leftOk || !rightOk) {
        text += QStringLiteral("\nUnfortunately, Checksum comparison failed due to unexpected error during CRC32 "
                               "operation.");
    } else if (leftCrc == rightCrc) {
        text += QStringLiteral("\n\nHowever, Checksum [%1] indicates they are identical.").arg(crcText(leftCrc));
    } else {
        text += QStringLiteral("\n\nHowever, Checksum indicates they are different:\n%1 vs. %2")
                    .arg(crcText(leftCrc), crcText(rightCrc));
    }
    return text;
}

ProgramStart SiblingPairStart(const QString& program, const QString& left, const QString& right)
{
    return {program, plat::siblingArguments({}, presentFiles(left, right))};
}

ProgramStart ViewerViewWithStart(const QString& tolveryPath, const QString& left, const QString& right)
{
    return {tolveryPath, plat::siblingArguments({QStringLiteral("TILE_VERT")}, presentFiles(left, right))};
}

ProgramStart ViewerPairStart(const QString& tolveryPath, const QString& left, const QString& right)
{
    // The right file comes before the left, the reverse of ViewerViewWithStart, and empty paths
    // are not filtered out here. HexPairStart uses the same order.
    return {tolveryPath, plat::siblingArguments({QStringLiteral("TILE_VERT")}, {right, left})};
}

ProgramStart HexPairStart(const QString& brisnalPath, const QString& left, const QString& right)
{
    return {brisnalPath, plat::siblingArguments({}, {right, left})};
}

ProgramStart SearchStart(const QString& pelluskPath, const QString& path)
{
    return {pelluskPath, plat::siblingArguments({}, {path})};
}

ProgramStart NewFolderCompareStart(const QString& modulePath, const QString& first, const QString& second)
{
    return {modulePath, plat::siblingArguments({}, {first, second})};
}

ProgramStart DesktopOpenStart(const QString& path)
{
    // The opener takes one file or address; an absolute path never begins with "-".
    return {QStringLiteral("xdg-open"), {path}};
}

bool StartProgram(const ProgramStart& start, QString* errorText)
{
    // Caught here so that an unset program path gives a clear message instead of a start attempt
    // with an empty name.
    if (start.program.isEmpty()) {
        if (errorText)
            *errorText = QStringLiteral("no program");
        return false;
    }
    return plat::startDetached(start.program, start.arguments, {}, errorText);
}

// Puts program and arguments in quotation marks so that blanks inside them can be told from the
// gaps between them. Quotation marks inside an argument are not escaped, so the text is for
// reading and not for running.
QString StartLogText(const ProgramStart& start)
{
    QStringList words{QLatin1Char('"') + plat::displayPath(start.program) + QLatin1Char('"')};
    for (const QString& argument : start.arguments)
        words << QLatin1Char('"') + plat::displayPath(argument) + QLatin1Char('"');
    return words.join(QLatin1Char(' '));
}

// Goes from cheap to costly: file status, extension, execute bits, and the content last. A path
// that cannot be encoded, a missing file and a folder all give false.
bool IsExecutableToOpen(const QString& path)
{
    struct stat info {};
    const QByteArray native = plat::encodePath(path);
    if (native.isEmpty() || ::stat(native.constData(), &info) != 0 || S_ISDIR(info.st_mode))
        return false;
    // Looks at the last path part alone, so the dot in /data.com/readme is not taken for an
    // extension.
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0) {
        static const QStringList risky{QStringLiteral("desktop"), QStringLiteral("exe"), QStringLiteral("msi"),
                                       QStringLiteral("scr"),     QStringLiteral("com"), QStringLiteral("bat"),
                                       QStringLiteral("cmd")};
        // The extension decides by itself, before the mode is looked at: Setup.EXE is a program
        // here even without an execute bit.
        if (risky.contains(name.mid(dot + 1).toLower()))
            return true;
    }
    // Devices, pipes and sockets stop here, before the content is read; opening a pipe could wait
    // for a writer.
    if (!S_ISREG(info.st_mode))
        return false;
    // One execute bit for owner, group or others is enough, whether or not it applies to the
    // current user.
    if (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH))
        return true;
    int err = 0;
    const plat::UniqueFd fd = plat::openForContent(path, true, err);
    QByteArray head;
    // Four bytes are enough for the longest signature tested below.
    if (fd.get() < 0 || plat::readFromDescriptor(fd.get(), 4, head) != 0)
        return false;
    // The first literal is split because E is a hex digit: written as one, the escape would run on
    // into the E and no longer mean the byte 7f.
    return head.startsWith("\x7f" "ELF") || head.startsWith("MZ") || head.startsWith("#!");
}

QString LaunchQuestionText(const QString& path)
{
    return QStringLiteral("%1\nis an application program.\n\nWould you like to launch it?").arg(path);
}
