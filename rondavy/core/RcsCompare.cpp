/*
 * Compares two resource files and writes their differences to a report, or writes the items of
 * each to its own processed file for a side-by-side display. CompareResourceFiles() picks a reader
 * by the extension of the first path, fills one RcsList per file and passes both to
 * compareRcsLink(). That function walks the lists in step, which works only if both are sorted
 * alike, and for a format check it compares the format specifiers and double quotes of paired
 * values. RESX input takes a branch of its own that also writes sorted copies. Outcomes travel
 * back as plain numbers, so a changed return value affects the callers too.
 */
#include "rondavy/core/RcsEngine.h"
#include "rondavy/core/RcsHelpers.h"
#include "rondavy/core/RcsSourceText.h"

#include "Common/feedback/Messages.h"
#include "Common/files/FileHelpers.h"
#include "Common/log/ProgramLog.h"
#include "Common/text/PrintfFormat.h"
#include "Common/text/TextFile.h"
#include "platform/FileInfo.h"
#include "platform/FileRead.h"
#include "platform/PathEncoding.h"

#include <functional>

#include <sys/stat.h>

namespace {

const QString kRule = QString(77, u'=');

// False past the end of the text, so the scanning loops need no bounds check of their own.
bool IsDigit(const QString& text, qsizetype i)
{
    return i < text.size() && text[i] >= u'0' && text[i] <= u'9';
}

} // namespace

// Collects the specifiers in their order and drops the text between them: "%-5.2f of %d%%" gives
// "%-5.2f%d". A sign that is the last character gives nothing.
QString ExtractPrintfSpecifiers(const QString& text, QChar sign)
{
    QString out;
    const qsizetype n = text.size();
    qsizetype i = 0;
    for (;;) {
        const qsizetype at = text.indexOf(sign, i);
        if (at < 0 || at + 1 >= n)
            break;
        if (text[at + 1] == sign) {
            i = at + 2;   // a doubled sign is a literal
            continue;
        }
        // Goes out before what follows is known, so a bare sign counts as well: "50% off" gives
        // "%".
        out += sign;
        qsizetype j = at + 1;
        if (text[j] == u'-' || text[j] == u'+' || text[j] == u'0' || text[j] == u'#')
            out += text[j++];
        while (IsDigit(text, j))
            out += text[j++];
        // A point without digits is dropped, which makes %.f and %f equal.
        if (j < n && text[j] == u'.') {
            if (IsDigit(text, j + 1)) {
                out += text[j++];
                while (IsDigit(text, j))
                    out += text[j++];
            } else {
                ++j;
            }
        }
        const QStringView rest = QStringView(text).mid(j);
        // The first match ends the loop, so ll must stand before l. Otherwise %lld would give its
        // second l as the conversion letter and lose the d.
        for (const char16_t* prefix : {u"ll", u"I32", u"I64", u"l", u"L", u"h"}) {
            if (rest.startsWith(QStringView(prefix))) {
                out += QStringView(prefix);
                j += QStringView(prefix).size();
                break;
            }
        }
        if (j >= n)
            break;
        const QChar c = text[j];
        // A numbered insert such as %1!s! is taken with its format between the marks; without a
        // closing mark the rest of the text is taken.
        if (c == u'!') {
            const qsizetype close = text.indexOf(u'!', j + 1);
            const qsizetype end = close < 0 ? n : close + 1;
            out += text.mid(j, end - j);
            i = end;
        } else if (c == u':' && j + 1 < n && text[j + 1].isLetter()) {
            out += text.mid(j, 2);
            i = j + 2;
        } else if (c == sign) {
            i = j;   // the start of the next specifier
        } else if (c.isLetter()) {
            out += c;
            i = j + 1;
        } else {
            i = j + 1;
        }
    }
    return out.trimmed();
}

// Collects the parts from an open sign to its close sign, both included: "{0} of {{x}} {1:N2}"
// gives "{0}{1:N2}".
QString ExtractPairedSpecifiers(const QString& text, QChar open, QChar close)
{
    QString out;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        if (text[i] != open) {
            ++i;
            continue;
        }
        if (i + 1 < n && text[i + 1] == open) {
            // A doubled open sign is literal text, so both characters are passed over.
            i += 2;
            continue;
        }
        qsizetype j = i + 1;
        while (j < n) {
            if (text[j] == close) {
                // A doubled close sign inside a part does not end it.
                if (j + 1 < n && text[j + 1] == close) {
                    j += 2;
                    continue;
                }
                break;
            }
            ++j;
        }
        // A part that is never closed reaches to the end of the text.
        const qsizetype end = j < n ? j + 1 : n;
        out += text.mid(i, end - i);
        i = end;
    }
    return out.trimmed();
}

// Returns an empty string when the specifiers agree, else both sides for the report. Order counts:
// "%s %d" against "%d %s" gives "[%s%d] vs. [%d%s]".
QString CompareFormatSpecifiers(const QString& specifiers, const QString& value1, const QString& value2)
{
    QString a, b;
    // Exactly two characters mean an open and a close sign. Otherwise the first one is the sign,
    // with % for an empty string.
    if (specifiers.size() == 2) {
        a = ExtractPairedSpecifiers(value1, specifiers[0], specifiers[1]);
        b = ExtractPairedSpecifiers(value2, specifiers[0], specifiers[1]);
    } else {
        const QChar sign = specifiers.isEmpty() ? QChar(u'%') : specifiers[0];
        a = ExtractPrintfSpecifiers(value1, sign);
        b = ExtractPrintfSpecifiers(value2, sign);
    }
    return a == b ? QString() : FormatText("[%s] vs. [%s]", a, b);
}

// With even counts allowed, 2 against 4 passes, while 2 against 3 gives "[2] vs. [3]". An empty
// result means no complaint.
QString CompareQuoteCounts(const QString& value1, const QString& value2, bool evenCountsAllowed)
{
    const int a = int(value1.count(u'"'));
    const int b = int(value2.count(u'"'));
    if (a == b || (evenCountsAllowed && a % 2 == 0 && b % 2 == 0))
        return {};
    return FormatText("[%d] vs. [%d]", a, b);
}

// Returns 0 for no reported difference, 1 for at least one, 10 if the report could not be finished
// and -1 for a merge. Both lists must be ordered by section, id and kind without regard to case,
// since an item is called missing as soon as the other list has moved past its key.
int compareRcsLink(const RcsList& list1, const RcsList& list2, const QString& path1, const QString& path2,
                   const QString& outputPath, const QString& specifiers, std::uint32_t options, bool isResourceScript)
{
    if (options & RcsOptMerge) {
        LogText(QStringLiteral("Merging shouldn't call compareRcsLink().Terminating..."));
        return -1;
    }
    const bool checkFormat = options & RcsOptCheckFormat;
    RcsAnsiOutput out(outputPath, false, options & RcsOptRewriteOutput);
    out += kRule + u'\n' + GetDateTimeText() + u'\n'
           + FormatText("Comparing %s (aka RCS1)\nand %s (aka RCS2)\n", path1, path2);
    if (checkFormat)
        out += QStringLiteral("\tTo Detect Bad Format-specifier Or Mismatching Double-quote(s)\n");
    else if (options & RcsOptMissingIds)
        out += QStringLiteral("\tTo Detect Missing Resource ID\n");
    else if (options & RcsOptStringValues)
        out += QStringLiteral("\tTo Find String-value Difference\n");
    out += kRule + u'\n';

    // Used only to tell whether an item has a specifier at all. For a pair such as {} the open
    // sign is enough: {0} gives the non-empty "{0".
    const QChar firstSign = specifiers.isEmpty() ? QChar(u'%') : specifiers[0];
    bool wrote = false;
    auto isHeader = [&](const RcsLink* item) {
        return isResourceScript && item && (item->strId == u"_DIALOG_HEADER" || item->strId == u"_MENU_HEADER");
    };
    // Takes the pointer by reference and moves it on, perhaps to null, so the walk has to test
    // both pointers afterwards.
    auto skipHeaders = [&](const RcsLink*& item) {
        while (isHeader(item))
            item = item->pNext;
    };
    auto onlyIn = [&](int side, const QString& what, const QString& label, const RcsLink& item) {
        // In a format check an unpaired item without a specifier is left out and does not count as
        // a difference.
        if (checkFormat && ExtractPrintfSpecifiers(item.strValue, firstSign).isEmpty())
            return;
        const QString head = what.isEmpty() ? FormatText("Only in RC%d:\n", side)
                                             : FormatText("Only in RC%d: (%s:%s)\n", side, what, label);
        out += head + FormatText("%s\t%s\t%s\t%s\t%s\n\n", item.strSection, item.strId, item.strValue, item.strKind,
                                 item.strDetail);
        wrote = true;
    };

    const RcsLink* p1 = list1.head();
    const RcsLink* p2 = list2.head();
    // Each round either moves one list past the smaller key or both past a pair. With ids A, C
    // against A, B the pair A is passed, B is reported for RC2, and C is left to the loops at the
    // end.
    for (;;) {
        skipHeaders(p1);
        skipHeaders(p2);
        if (!p1 || !p2)
            break;
        int c = p1->strSection.compare(p2->strSection, Qt::CaseInsensitive);
        if (c) {
            // A reference to p1 or p2 itself, so the assignment below moves the walk on.
            const RcsLink*& smaller = c < 0 ? p1 : p2;
            onlyIn(c < 0 ? 1 : 2, QStringLiteral("Section"), smaller->strSection, *smaller);
            smaller = smaller->pNext;
            continue;
        }
        c = p1->strId.compare(p2->strId, Qt::CaseInsensitive);
        if (c) {
            const RcsLink*& smaller = c < 0 ? p1 : p2;
            onlyIn(c < 0 ? 1 : 2, QStringLiteral("Id"), smaller->strId, *smaller);
            smaller = smaller->pNext;
            continue;
        }
        // A format check pairs items by section and id alone; their kinds are not compared.
        if (checkFormat) {
            const QString formats = CompareFormatSpecifiers(specifiers, p1->strValue, p2->strValue);
            const QString quotes = CompareQuoteCounts(p1->strValue, p2->strValue, options & RcsOptEvenQuotesOk);
            if (!formats.isEmpty() || !quotes.isEmpty()) {
                out += FormatText("Diff Format found: RC1 vs RC2:\t%s\t%s\n", p1->strSection, p1->strId);
                if (!formats.isEmpty())
                    out += FormatText("Bad Formats:\t%s\n", formats);
                if (!quotes.isEmpty())
                    out += FormatText("Different # of double-quotes:\t%s\n", quotes);
                out += FormatText("RC#1:\t%s\n", p1->strValue) + FormatText("RC#2:\t%s\n\n", p2->strValue);
                wrote = true;
            }
            p1 = p1->pNext;
            p2 = p2->pNext;
            continue;
        }
        c = p1->strKind.compare(p2->strKind, Qt::CaseInsensitive);
        if (c) {
            const RcsLink*& smaller = c < 0 ? p1 : p2;
            onlyIn(c < 0 ? 1 : 2, QStringLiteral("Control"), smaller->strKind, *smaller);
            smaller = smaller->pNext;
            continue;
        }
        // Values are compared only on request and without regard to case. Without the option, two
        // items with the same section, id and kind pass as equal.
        if ((options & RcsOptStringValues) && p1->strValue.compare(p2->strValue, Qt::CaseInsensitive) != 0) {
            out += QStringLiteral("Diff Value found: RC1 vs RC2:\n")
                   + FormatText("%s\t%s\t%s\t%s\n", p1->strSection, p1->strId, p1->strKind, p1->strDetail)
                   + FormatText("%s\n%s\n\n", p1->strValue, p2->strValue);
            wrote = true;
        }
        p1 = p1->pNext;
        p2 = p2->pNext;
    }
    // At most one list still has items here. Headers may stand between them, so each item is
    // tested.
    for (; p1; p1 = p1->pNext)
        if (!isHeader(p1))
            onlyIn(1, {}, {}, *p1);
    for (; p2; p2 = p2->pNext)
        if (!isHeader(p2))
            onlyIn(2, {}, {}, *p2);
    out += QStringLiteral("\n\n");
    // Tested before the result is given, because a difference found is of no use without a
    // complete report.
    if (!out.finish())
        return 10;
    return wrote ? 1 : 0;
}

// The result is in capitals for any extension, so .ini and .INI both give INI; .rc and .rc2 share
// one name and thus one reader.
QString ResourceFormatName(const QString& path)
{
    const QString ext = FileExtension(path);
    if (ext.compare(u".rc", Qt::CaseInsensitive) == 0 || ext.compare(u".rc2", Qt::CaseInsensitive) == 0)
        return QStringLiteral("RC");
    if (ext.compare(u".mc", Qt::CaseInsensitive) == 0)
        return QStringLiteral("MC");
    if (ext.compare(u".mtx", Qt::CaseInsensitive) == 0)
        return QStringLiteral("MTX");
    if (ext.compare(u".resx", Qt::CaseInsensitive) == 0)
        return QStringLiteral("RESX");
    return ext.mid(1).toUpper();
}

// Returns 1 if the copy was written or is already up to date, 0 if the user keeps the other file,
// and -1 on failure. Callers stop only on a negative value, so a refusal does not end the run.
int WriteResxUtf8Copy(const QString& inputPath, const ResxText& text, const RcsList& list)
{
    const QString copy = InsertBeforeExtension(inputPath, QStringLiteral("_utf8"));
    plat::FileStamp stamp;
    quint32 type = 0;
    if (plat::itemStamp(copy, stamp, type) == 0) {
        // A link or anything but a file at the name is never written through or over.
        if (type != S_IFREG)
            return -1;
        // The whole text is made here only to compare it with a copy already there; a new copy
        // is made a piece at a time as it is written.
        QByteArray existing;
        // A copy that cannot be read counts as different and leads to the question.
        // ResxSortedText() has to give the same bytes as WriteResxProcessedFile() writes, or an
        // unchanged copy would raise the question on every run.
        if (plat::readWholeFile(copy, existing) && existing == ResxSortedText(text, list).toUtf8())
            return 1;
        // Another file of that name is never replaced without asking.
        const int answer = AppMessageBox(
            FormatString("\"%s\" already exists.\nDo you want to replace it with the sorted copy of \"%s\"?", copy,
                         inputPath),
            MB_YESNO | MB_ICONQUESTION);
        if (answer != IDYES)
            return 0;
    }
    return WriteResxProcessedFile(copy, text, list) ? 1 : -1;
}

// Serves both the processed files and the UTF-8 copy, so a change here alters both.
bool WriteResxProcessedFile(const QString& path, const ResxText& text, const RcsList& list)
{
    return WriteResxEntries(path, ToCrLf(text.header), list, ToCrLf(text.trailer), true);
}

namespace {

/// The two lists of a run, freed on every path.
struct RunLists {
    RcsList first;
    RcsList second;
};

// Other results do not end a run; for a side-by-side display they are handed back at its end.
bool IsFatalRead(int result)
{
    return result == RcsReadCannotOpen || result == RcsReadRefused;
}

} // namespace

// Returns 11 or 21 for an empty first or second path, 10 for an empty output path and -1 or -2 for
// a first or second file that does not exist. Later results come from the readers and from
// compareRcsLink(). The strings are taken by value because the delimiter and comment sign may be
// replaced below.
int CompareResourceFiles(QString path1, QString path2, QString comment, QString delimiter, QString sign1,
                         QString sign2, QString outputPath, std::uint32_t options)
{
    // Taken from the first path alone; the second file is read in the same way whatever its
    // extension.
    QString format = ResourceFormatName(path1);
    if (path1.isEmpty())
        return 11;
    if (path2.isEmpty())
        return 21;
    if (outputPath.isEmpty())
        return 10;
    const QString processed1 = GetProcessedFileName1(outputPath);
    const QString processed2 = GetProcessedFileName2(outputPath);
    if (!PathExists(path1))
        return -1;
    if (!PathExists(path2))
        return -2;
    QString specifiers = QStringLiteral("%");
    const bool display = options & RcsOptSideBySide;
    RunLists lists;
    if (format == u"RESX") {
        specifiers = QStringLiteral("{}");
        ResxText text1, text2;
        // An output that cannot be written ends the run as a failure.
        if (ReadResxFile(path1, lists.first, text1) == RcsReadCannotOpen)
            return 10;
        if ((options & RcsOptResxUtf8Copy) && WriteResxUtf8Copy(path1, text1, lists.first) < 0)
            return 10;
        if (!WriteResxProcessedFile(processed1, text1, lists.first))
            return 10;
        if (ReadResxFile(path2, lists.second, text2) == RcsReadCannotOpen)
            return 10;
        // Comparing a file with itself must not make its copy, and perhaps ask about it, a second
        // time.
        if ((options & RcsOptResxUtf8Copy) && path2 != path1 && WriteResxUtf8Copy(path2, text2, lists.second) < 0)
            return 10;
        if (!WriteResxProcessedFile(processed2, text2, lists.second))
            return 10;
        // Only a notice: the comparison goes on after it.
        if (text1.header != text2.header && !display)
            AppMessageBox(FormatString("%s\nand\n%s\nhave a different version format.", path1, path2),
                          MB_OK | MB_ICONEXCLAMATION);
        // For the display the report is still written, with no options set, but whether it holds
        // differences is not passed on; only a failed write is.
        const int compared = compareRcsLink(lists.first, lists.second, path1, path2, outputPath, specifiers,
                                            display ? 0u : options, false);
        if (compared == 10)
            return 10;
        return display ? RcsReadOk : compared;
    }
    // How an input of this format is read: an unreadable first one ends the run (a resource
    // script that cannot be read is no empty script).
    std::function<int(const QString&, RcsList&)> read;
    if (format == u"RC") {
        read = [&](const QString& path, RcsList& list) { return ReadRcFile(path, options, list); };
    } else if (format == u"MC" || format == u"MTX") {
        const auto reader = format == u"MC" ? ReadMcFile : ReadMtxFile;
        // The reader is captured by value because it goes out of scope before the function is
        // called. What is captured by reference belongs to the whole function and outlives the
        // calls.
        read = [&, reader](const QString& path, RcsList& list) { return reader(path, options, list); };
    } else {
        // These two formats have fixed signs, which replace those passed in, and they keep % as
        // the specifier sign.
        if (format.compare(u"INI", Qt::CaseInsensitive) == 0 || format.compare(u"IPS", Qt::CaseInsensitive) == 0) {
            comment = QStringLiteral(";");
            delimiter = QStringLiteral("=");
        } else {
            // One character from each: { and } give the pair {}, while % and an empty string give
            // the single sign %.
            specifiers = sign1.left(1) + sign2.left(1);
        }
        read = [&](const QString& path, RcsList& list) {
            return ReadKeyValueFile(path, comment, delimiter, options, list);
        };
    }
    const int first = read(path1, lists.first);
    if (IsFatalRead(first))
        return first;
    if (display) {
        // One input at a time: its processed file is written and its items freed before the next
        // is read. A second input that cannot be read leaves no processed file behind.
        if (!DumpResourceItems(lists.first, processed1, format))
            return 10;
        lists.first.clear();
    }
    const int second = read(path2, lists.second);
    if (IsFatalRead(second)) {
        // Written before the second input was tried, so it has to be removed again.
        if (display)
            DeleteFileForce(processed1);
        return second;
    }
    // A result of the second file other than success goes before that of the first. Only the
    // display returns it; a comparison returns its own outcome.
    const int result = second == RcsReadOk ? first : second;
    if (display)
        return DumpResourceItems(lists.second, processed2, format) ? result : 10;
    return compareRcsLink(lists.first, lists.second, path1, path2, outputPath, specifiers, options, format == u"RC");
}
