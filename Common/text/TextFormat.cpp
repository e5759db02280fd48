/*
 * Converts between texts and numbers, tidies texts, and turns file times into calendar fields and
 * seconds and back. The functions keep no state and build on a few shared steps: tokens splits for
 * GetLastToken and CompareVersionStrings, and the two SYSTEMTIME conversions carry the functions
 * that count seconds. File times count 100-nanosecond ticks from 1601-01-01, so seconds since 1970
 * are reached by adding or subtracting GetEpochSeconds.
 */
#include "Common/text/TextFormat.h"

#include "Common/log/ProgramLog.h"
#include "Common/text/FileTextFormat.h"
#include "platform/CodePage.h"

#include <QtCore/QDate>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cwctype>
#include <string>

namespace {

constexpr qsizetype kMaxLineEndConversion = 10000000;
constexpr std::int64_t kTicksPerMillisecond = 10000;
constexpr std::int64_t kMillisecondsPerDay = 86400000;

bool isWhite(QChar c)
{
    // iswspace follows the C locale, so what counts as white beyond the ASCII blanks can depend on
    // it.
    return std::iswspace(wint_t(c.unicode())) != 0;
}

/// True (and a warning logged for function) when text is too long for a line-end conversion.
bool tooLongToConvert(const QString& text, const char* function)
{
    if (text.size() <= kMaxLineEndConversion)
        return false;
    LogPrintf("%s:: WARNING: Due to huge size of string (%ld bytes), convesion won't be done...", function,
              text.size());
    return true;
}

/// Pieces of text between runs of delimiters, each trimmed of white space; empty pieces are
/// dropped (the way the string class's tokenizer splits).
QStringList tokens(const QString& text, const QString& delimiters)
{
    QStringList out;
    QString piece;
    auto flush = [&] {
        TrimSpaces(piece);
        if (!piece.isEmpty())
            out << piece;
        piece.clear();
    };
    for (const QChar c : text) {
        if (delimiters.contains(c))
            flush();
        else
            piece += c;
    }
    // The last piece has no delimiter behind it; without this call "1.2" would lose its 2.
    flush();
    return out;
}

} // namespace

// --- Calendar fields -----------------------------------------------------------------------

bool SystemTimeFromFileTime(plat::FileTime fileTime, SYSTEMTIME& out)
{
    if (fileTime < 0)
        return false;
    // Ticks below a millisecond are dropped here, so a file time taken to fields and back can come
    // out up to 9,999 ticks smaller.
    const std::int64_t ms = fileTime / kTicksPerMillisecond;
    const std::int64_t days = ms / kMillisecondsPerDay;
    std::int64_t rest = ms % kMillisecondsPerDay;
    const QDate date = QDate(1601, 1, 1).addDays(days);
    out.wYear = std::uint16_t(date.year());
    out.wMonth = std::uint16_t(date.month());
    out.wDay = std::uint16_t(date.day());
    // Qt numbers Monday 1 to Sunday 7; the remainder turns Sunday into 0 and leaves the other days
    // as they are.
    out.wDayOfWeek = std::uint16_t(date.dayOfWeek() % 7);
    out.wHour = std::uint16_t(rest / 3600000);
    rest %= 3600000;
    out.wMinute = std::uint16_t(rest / 60000);
    rest %= 60000;
    out.wSecond = std::uint16_t(rest / 1000);
    out.wMilliseconds = std::uint16_t(rest % 1000);
    return true;
}

bool FileTimeFromSystemTime(const SYSTEMTIME& time, plat::FileTime& out)
{
    // The year bounds keep the result from going negative and within a signed 64-bit tick count:
    // 30827 is the last year that fits whole. wDayOfWeek is neither checked nor used.
    if (time.wYear < 1601 || time.wYear > 30827 || time.wHour > 23 || time.wMinute > 59 || time.wSecond > 59
        || time.wMilliseconds > 999)
        return false;
    const QDate date(time.wYear, time.wMonth, time.wDay);
    // Month and day are checked here rather than above, so 30 February or a month of 0 fails too.
    // out is still untouched at this point.
    if (!date.isValid())
        return false;
    const std::int64_t days = QDate(1601, 1, 1).daysTo(date);
    const std::int64_t ms = days * kMillisecondsPerDay + time.wHour * 3600000LL + time.wMinute * 60000LL
                            + time.wSecond * 1000LL + time.wMilliseconds;
    out = ms * kTicksPerMillisecond;
    return true;
}

// --- Texts and numbers ---------------------------------------------------------------------

long ParseHexNumber(const char* text, int count)
{
    if (!text)
        return 0;
    // strnlen keeps the read within count characters when the text has no terminator, and the copy
    // gives strtol one. "1F2C" with count 2 is read as "1F", which is 31. A negative count takes
    // the whole text, as 0 does.
    const std::string digits = count > 0 ? std::string(text, ::strnlen(text, size_t(count))) : std::string(text);
    return std::strtol(digits.c_str(), nullptr, 16);
}

QString AnsiToWideAlloc(const char* text)
{
    if (!text)
        return {};
    QString wide = plat::toUtf16(QByteArray(text), plat::kCpAcp);
    if (wide.isNull())
        wide = QStringLiteral("");
    return wide;
}

QString IntToText(int value)
{
    return QString::number(value);
}

bool IsAllDigits(const QString& text)
{
    // The range test takes ASCII digits alone; digits of other scripts, which QChar::isDigit
    // accepts, give false. ParseSizeText relies on this before it hands the text to strtoll.
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

bool IsBlankText(const QString& text)
{
    // A fixed set, independent of the locale, unlike the test the trimming functions use.
    static const QString kBlanks = QStringLiteral(" \f\n\r\t\v");
    for (const QChar c : text) {
        if (!kBlanks.contains(c))
            return false;
    }
    return true;
}

void TrimLeftSpaces(QString& text)
{
    qsizetype start = 0;
    while (start < text.size() && isWhite(text.at(start)))
        ++start;
    if (start > 0)
        text.remove(0, start);
}

void TrimRightSpaces(QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && isWhite(text.at(end - 1)))
        --end;
    if (end < text.size())
        text.truncate(end);
}

void TrimSpaces(QString& text)
{
    // Trimming the right end first leaves less text to move when the front is removed.
    TrimRightSpaces(text);
    TrimLeftSpaces(text);
}

QString GetLastToken(const QString& text, const QString& delimiters)
{
    const QStringList pieces = tokens(text, delimiters);
    return pieces.isEmpty() ? QString() : pieces.last();
}

int AppendStringArray(QStringList& destination, const QStringList& source)
{
    destination.append(source);
    return int(source.size());
}

QString PadToWidth(const QString& text, int width)
{
    // The last argument keeps a text longer than width whole instead of cutting it.
    return text.leftJustified(width, u' ', false);
}

QString PadTextRight(const QString& text, QChar fill, int width)
{
    // For width 4, "ab" gets two fill characters, "abcd" none and "abcde" one. The last case also
    // keeps the count from going negative.
    const qsizetype count = text.size() > width ? 1 : width - text.size();
    return text + QString(count, fill);
}

QString PadTextLeft(const QString& text, QChar fill, int width)
{
    const qsizetype count = text.size() > width ? 1 : width - text.size();
    return QString(count, fill) + text;
}

QString AddSuffixBeforeExtension(const QString& fileName, const QString& suffix)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // A dot before the last slash belongs to a folder: in "v1.2/readme" the dot is at 2 and the
    // slash at 4, so the suffix goes to the end. Without a slash lastIndexOf gives -1, so a dot at
    // position 0 counts and ".cfg" gets the suffix in front.
    if (dot >= 0 && dot > fileName.lastIndexOf(u'/'))
        return fileName.left(dot) + suffix + fileName.mid(dot);
    return fileName + suffix;
}

QString InsertBeforeLastDot(const QString& name, const QString& insert)
{
    return AddSuffixBeforeExtension(name, insert);
}

QString ConvertToExternalCR(const QString& text)
{
    if (tooLongToConvert(text, "ConvertToExternalCR"))
        return text;
    QString out = text;
    // Pairs are folded to LF first; otherwise the next step would turn an existing CR LF into CR
    // CR LF. A lone CR is left as it is.
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return out;
}

QString ConvertToInternalCR(const QString& text)
{
    // Tested before the length, so a huge text with nothing to convert comes back without a
    // warning.
    if (!text.contains(QStringLiteral("\r\n")))
        return text;
    if (tooLongToConvert(text, "ConvertToInternalCR"))
        return text;
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return out;
}

void ReplaceTabBySpaces(QString& text, int tabSize)
{
    if (text.isEmpty()) {
        LogPrintf("Can't proceed ReplaceTabBySpaces() due to empty filename (%s)...", text);
        return;
    }
    if (!text.contains(u'\t'))
        return;
    // A size of at least 1 keeps the remainder below from dividing by zero; with 1 each tab
    // becomes one blank.
    const qsizetype size = qMax(tabSize, 1);
    QString out;
    out.reserve(text.size() + text.size() / 4 * size);
    qsizetype column = 0;
    for (const QChar c : text) {
        if (c == u'\t') {
            // With a size of 4, a tab at column 5 gives 4 - 1 = 3 blanks and ends at column 8; a
            // tab already on a stop gives a full 4.
            const qsizetype blanks = size - column % size;
            out += QString(blanks, u' ');
            column += blanks;
        } else {
            out += c;
            // A line end starts the columns again.
            column = (c == u'\n' || c == u'\r') ? 0 : column + 1;
        }
    }
    text = out;
}

int CompareVersionStrings(const QString& first, const QString& second)
{
    const QString separators = QStringLiteral(".,");
    // tokens drops empty pieces, so "1..2" has the parts 1 and 2 and equals "1.2".
    const QStringList a = tokens(first, separators);
    const QStringList b = tokens(second, separators);
    auto number = [](const QStringList& parts, qsizetype i) -> long long {
        if (i >= parts.size())
            return 0;
        // The leading digits of a part count; a part without any is 0.
        const QByteArray latin = parts.at(i).toLatin1();
        return std::strtoll(latin.constData(), nullptr, 10);
    };
    for (qsizetype i = 0; i < qMax(a.size(), b.size()); ++i) {
        const long long x = number(a, i);
        const long long y = number(b, i);
        // Parts compare as numbers, from the left, and the first difference decides: 1.10 is newer
        // than 1.9.
        if (x != y)
            return x > y ? 1 : -1;
    }
    return 0;
}

// --- Byte counts ---------------------------------------------------------------------------

std::int64_t ParseSizeText(const QString& text)
{
    QString t = text;
    t.remove(u',');
    t.remove(u' ');
    if (t.isEmpty())
        return 0;
    const QByteArray latin = t.toLatin1();
    // Plain digits need no unit check. strtoll stops at LLONG_MAX when there are too many of them.
    if (IsAllDigits(t))
        return std::strtoll(latin.constData(), nullptr, 10);

    // Reading ends at the first character that is no digit, and a text without leading digits
    // gives 0.
    const long long number = std::strtoll(latin.constData(), nullptr, 10);
    if (t.size() == 1)
        return number;
    // One and two letters are both tested because "2KB" ends in B: lastTwo matches, the shift is
    // 10 and the result 2048. "512B" matches no unit and stays 512.
    const QString last = t.right(1).toUpper();
    const QString lastTwo = t.right(2).toUpper();
    int shift = 0;
    if (last == u"K" || lastTwo == u"KB")
        shift = 10;
    else if (last == u"M" || lastTwo == u"MB")
        shift = 20;
    else if (last == u"G" || lastTwo == u"GB")
        shift = 30;
    else if (last == u"T" || lastTwo == u"TB")
        shift = 40;
    if (shift == 0)
        return number;
    // A count beyond the 64-bit range stays at its limit instead of wrapping round.
    const long long limit = LLONG_MAX >> shift;
    if (number > limit)
        return LLONG_MAX;
    // The number just below -limit, times the unit, is exactly LLONG_MIN, so nothing is lost at
    // that edge.
    if (number < -limit)
        return LLONG_MIN;
    // A multiplication, since shifting a negative number left is undefined before C++20.
    return number * (1LL << shift);
}

QString FitSizeTextToLength(std::int64_t count, int maxLength)
{
    static const char16_t* const kSuffixes[4] = {u" K", u" M", u" G", u" T"};
    // The lambda is the measure FitSizeText applies to a candidate text, here its length in
    // characters.
    return FitSizeText(count, kSuffixes, [&](const QString& text) { return text.size() <= maxLength; });
}

// --- Times ---------------------------------------------------------------------------------

qint64 FileTimeToSeconds(plat::FileTime time)
{
    return time / 10000000;
}

std::int64_t SecondsToFileTime(std::int64_t& seconds, plat::FileTime& fileTime)
{
    // The caller's variable holds ticks afterwards, not seconds. The product must fit in 64 bits,
    // so callers check the range first, as SecondsToSystemTime does.
    seconds *= 10000000;
    fileTime = seconds;
    return seconds;
}

std::int64_t GetEpochSeconds()
{
    SYSTEMTIME epoch;
    // The fields not set here are 0 by default, which makes this midnight. The date is fixed and
    // in range, so the result of the conversion needs no check.
    epoch.wYear = 1970;
    epoch.wMonth = 1;
    epoch.wDay = 1;
    plat::FileTime fileTime = 0;
    FileTimeFromSystemTime(epoch, fileTime);
    return FileTimeToSeconds(fileTime);
}

bool SystemTimeToSeconds(const SYSTEMTIME& time, std::int64_t& seconds)
{
    plat::FileTime fileTime = 0;
    if (!FileTimeFromSystemTime(time, fileTime))
        return false;
    // Both terms count from 1601, so 1970-01-02 gives 86,400 and earlier dates than 1970 come out
    // negative. Milliseconds are already cut off.
    seconds = FileTimeToSeconds(fileTime) - GetEpochSeconds();
    return true;
}

bool SecondsToSystemTime(std::int64_t seconds, SYSTEMTIME& time)
{
    std::int64_t value = seconds + GetEpochSeconds();
    // Below 0 lies before 1601; the upper bound keeps the multiplication in SecondsToFileTime from
    // overflowing.
    if (value < 0 || value > LLONG_MAX / 10000000)
        return false;
    plat::FileTime fileTime = 0;
    SecondsToFileTime(value, fileTime);
    return SystemTimeFromFileTime(fileTime, time);
}
