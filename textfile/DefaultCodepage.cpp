/*
 * Decides how a file's bytes are to be read: which encoding, and for 8-bit text which code page.
 * GuessFileEncoding starts from the process-wide default, reads the head of the file and lets a
 * byte-order mark settle the encoding. Only without a mark, and when the caller asks for it, does
 * it look for a code page declared in a resource script, HTML or XML file, chosen by the file's
 * extension. A guess of 0 means nothing usable was declared, and the default stays.
 */
#include "textfile/DefaultCodepage.h"

#include "textfile/CharConversion.h"

#include "platform/CodePage.h"
#include "platform/FileRead.h"
#include "platform/Paths.h"

#include <atomic>

namespace {

// Holds 0 until SetDefaultCodepage has run, and ResolveCodePage turns 0 into the system ANSI code
// page, so an early reader still gets a usable value.
std::atomic<int> g_defaultCodepage{0};

// A declaration that lies beyond this many bytes is not seen.
constexpr qint64 kGuessBytes = 4096;

/// The encoding the first four bytes of a file show, as far as the guess cares: that of their
/// byte-order mark, 8-bit text when the first two are not zero, else -1 (short files included).
int encodingOfStart(const QByteArray& head)
{
    if (head.size() < 4)
        return -1;
    const auto b = [&](int i) { return static_cast<unsigned char>(head.at(i)); };
    // UCS-4 marks begin like the UTF-16 ones and must be ruled out first.
    if ((b(0) == 0xFF && b(1) == 0xFE && b(2) == 0 && b(3) == 0)
        || (b(0) == 0 && b(1) == 0 && b(2) == 0xFE && b(3) == 0xFF))
        return -1;
    int markLength = 0;
    // The 8-bit encoding is 0, so a nonzero result here means that a mark was found.
    if (const int marked = EncodingOfMark(reinterpret_cast<const unsigned char*>(head.constData()), 4, markLength))
        return marked;
    return b(0) != 0 && b(1) != 0 ? kEncoding8Bit : -1;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

/// The value of an attribute of the tag that begins at tag (which is lower-cased), "" when
/// the tag lacks it. Stops at the tag's ">".
QByteArray attributeValue(const QByteArray& tag, const QByteArray& name)
{
    qsizetype i = 0;
    const qsizetype size = tag.size();
    // Past "<" and the tag's own name.
    while (i < size && !isSpace(tag.at(i)) && tag.at(i) != '>')
        ++i;
    while (i < size && tag.at(i) != '>') {
        // Slash and question mark count as separators, so the ends "/>" and "?>" do not turn into
        // attribute names.
        while (i < size && (isSpace(tag.at(i)) || tag.at(i) == '/' || tag.at(i) == '?'))
            ++i;
        const qsizetype nameStart = i;
        while (i < size && !isSpace(tag.at(i)) && tag.at(i) != '=' && tag.at(i) != '>' && tag.at(i) != '/'
               && tag.at(i) != '?')
            ++i;
        const QByteArray attribute = tag.mid(nameStart, i - nameStart);
        while (i < size && isSpace(tag.at(i)))
            ++i;
        QByteArray value;
        if (i < size && tag.at(i) == '=') {
            ++i;
            while (i < size && isSpace(tag.at(i)))
                ++i;
            if (i < size && (tag.at(i) == '"' || tag.at(i) == '\'')) {
                const char quote = tag.at(i++);
                const qsizetype close = tag.indexOf(quote, i);
                // A quote that is never closed gives up on the whole tag, since where the value
                // ends cannot be told.
                if (close < 0)
                    return {};
                value = tag.mid(i, close - i);
                i = close + 1;
            } else {
                // An unquoted value ends only at white space or ">", so the slash in
                // content=text/html stays part of it.
                const qsizetype valueStart = i;
                while (i < size && !isSpace(tag.at(i)) && tag.at(i) != '>')
                    ++i;
                value = tag.mid(valueStart, i - valueStart);
            }
        }
        // The first attribute of that name wins. One without "=" has an empty value, which the
        // callers cannot tell from a missing one.
        if (attribute == name)
            return value.trimmed();
        if (attribute.isEmpty() && i < size && tag.at(i) != '>')
            ++i;   // a stray character: step over it
    }
    return {};
}

/// A code page that 8-bit text can be read in, from a charset name or number; 0 when none.
int codepageOfCharset(const QByteArray& charset)
{
    // A name is tried first, then a plain number, so "1252" works as well as a charset name; text
    // that is neither gives 0.
    int codePage = plat::codePageFromCharsetName(charset);
    if (codePage == 0) {
        bool isNumber = false;
        codePage = charset.toInt(&isNumber);
        if (!isNumber)
            return 0;
    }
    // The special numbers are no declaration, and UTF-16 and UTF-32 are no 8-bit text.
    if (codePage <= 3 || codePage == plat::kCpUtf16LE || codePage == plat::kCpUtf16BE || codePage == 12000
        || codePage == 12001)
        return 0;
    return plat::isCodePageSupported(codePage) ? codePage : 0;
}

int guessFromResourceScript(const QByteArray& head)
{
    static const QByteArray pragma("#pragma code_page(");
    for (const QByteArray& line : head.split('\n')) {
        if (!line.startsWith(pragma))
            continue;
        QByteArray rest = line.mid(pragma.size()).trimmed();
        qsizetype digits = 0;
        while (digits < rest.size() && rest.at(digits) >= '0' && rest.at(digits) <= '9')
            ++digits;
        // Nine digits always fit an int, ten may not. A word in the parentheses has no digits and
        // is passed over as well.
        if (digits == 0 || digits > 9)
            continue;
        const int codePage = rest.left(digits).toInt();
        if (codePage > 3 && plat::isCodePageSupported(codePage))
            return codePage;
    }
    return 0;
}

int guessFromHtml(const QByteArray& lowerHead)
{
    for (qsizetype at = lowerHead.indexOf("<meta"); at >= 0; at = lowerHead.indexOf("<meta", at + 5)) {
        const qsizetype end = lowerHead.indexOf('>', at);
        // When the head ends inside the tag, the length -1 takes everything that is left.
        const QByteArray tag = lowerHead.mid(at, end < 0 ? -1 : end - at + 1);
        if (attributeValue(tag, "http-equiv") != "content-type")
            continue;
        const QByteArray content = attributeValue(tag, "content");
        const qsizetype charset = content.indexOf("charset=");
        if (charset < 0)
            continue;
        // Skips the eight characters of "charset=". In "text/html; charset=windows-1251" it is
        // found at 11, so the name begins at 19.
        QByteArray name = content.mid(charset + 8);
        const qsizetype semicolon = name.indexOf(';');
        if (semicolon >= 0)
            name.truncate(semicolon);
        // An unusable charset lets the search go on to the next meta tag.
        if (const int codePage = codepageOfCharset(name.trimmed()))
            return codePage;
    }
    return 0;
}

int guessFromXml(const QByteArray& lowerHead)
{
    const qsizetype at = lowerHead.indexOf("<?xml");
    if (at < 0)
        return 0;
    const qsizetype end = lowerHead.indexOf('>', at);
    // Only the first declaration is looked at, and one without an encoding attribute gives an
    // empty name and so 0.
    return codepageOfCharset(attributeValue(lowerHead.mid(at, end < 0 ? -1 : end - at + 1), "encoding"));
}

} // namespace

int SetDefaultCodepage(int mode, int codePage)
{
    int value = plat::systemAnsiCodePage();
    // Only mode 2 with a nonzero code page takes the caller's choice; every other combination
    // falls back to the system ANSI code page. The chosen number is stored as given, without
    // checking that it can be converted.
    if (mode == 2 && codePage != 0)
        value = codePage;
    g_defaultCodepage = value;
    return value;
}

int GetDefaultCodepage()
{
    return g_defaultCodepage;
}

int GuessCodepageFromContent(const QString& path, const QByteArray& head)
{
    const QString extension = plat::extension(path).toLower();
    // Callers may pass more than the limit; the cut keeps the search equally short for them.
    const QByteArray examined = head.left(kGuessBytes);
    if (extension == u"rc")
        return guessFromResourceScript(examined);
    // Tags, attributes and charset names may be in either case, so the HTML and XML searches get a
    // lower-cased copy.
    if (extension == u"htm" || extension == u"html")
        return guessFromHtml(examined.toLower());
    if (extension == u"xml" || extension == u"xsl")
        return guessFromXml(examined.toLower());
    return 0;
}

void GuessFileEncoding(const QString& path, int& encoding, int& codePage, bool guessFromContent)
{
    // Both results are set before the file is read, so an unreadable file leaves 8-bit text in the
    // default code page.
    encoding = kEncoding8Bit;
    codePage = GetDefaultCodepage();
    QByteArray head;
    if (!plat::readFileHead(path, kGuessBytes, head))
        return;
    const int start = encodingOfStart(head);
    // A mark outranks any declaration in the text, and codePage then keeps the default. The value
    // -1 fails both tests and leaves the results as they were set above.
    if (start > 0) {
        encoding = start;
    } else if (start == kEncoding8Bit && guessFromContent) {
        // A declared charset changes codePage alone; the encoding stays 8-bit.
        if (const int guessed = GuessCodepageFromContent(path, head))
            codePage = guessed;
    }
}
