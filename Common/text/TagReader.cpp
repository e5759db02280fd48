/*
 * Walks HTML or XML markup held in a byte range, without building a tree, and converts entities
 * and encodings of the text it yields. Next moves from one sibling tag to the next, EnterChildren
 * goes down a level and Leave comes back up once More is false. Three positions are shared:
 * m_tagStart is the current tag's "<", m_attrPos is how far its attributes have been enumerated,
 * and m_pos is where the walk continues. While m_pos still equals m_tagStart the element is
 * untouched, and the next move skips it whole. The reader yields raw bytes; entity decoding and
 * character set conversion are separate steps for the caller.
 */
#include "Common/text/TagReader.h"

#include "Common/system/LazyFunctionTable.h"
#include "platform/CodePage.h"

#include <cstring>

namespace {

// Besides elements without content this holds ones whose end tag may be left out, such as "p",
// "td" and "body". They are treated as having no content, so what follows their start tag is read
// as siblings. The null at the end stops the loop in IsHtmlEmptyElement.
const char* const kHtmlEmptyElements[] = {
    "area",   "base",  "basefont", "body",  "br",      "col",    "colgroup", "dd",     "dt",    "frame",
    "head",   "hr",    "html",     "img",   "input",   "isindex", "li",      "link",   "meta",  "optgroup",
    "option", "p",     "param",    "tbody", "td",      "tfoot",  "th",       "thead",  "tr",    "nextid",
    "bgsound", "embed", "keygen",  "marquee", "spacer", "wbr",   nullptr};

bool isSpace(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool isQuote(int c)
{
    return c == '"' || c == '\'';
}

// What ends a tag name for the name search and the list of empty elements.
bool endsName(int c)
{
    return isSpace(c) || c == '[' || c == '>' || isQuote(c) || c == '=';
}

bool isTokenDelimiter(int c)
{
    return c == '/' || c == '<' || c == '=' || c == '>' || c == '[' || c == ']';
}

// Folds A to Z only and leaves bytes above 127 as they are, so the bytes of a multi-byte character
// must match exactly.
int asciiLower(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

// Joins the bytes low one first, so 41 00 (hex) becomes "A". An odd byte at the end is dropped.
// The quint8 casts keep bytes above 127 from being sign-extended into the other half.
QString fromUtf16Le(const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size() / 2);
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        text += QChar(char16_t(quint8(bytes[i]) | quint8(bytes[i + 1]) << 8));
    return text;
}

// The reverse of fromUtf16Le: a character outside the 16-bit range goes out as its two surrogates,
// four bytes in all, and no byte-order mark is added.
QByteArray toUtf16Le(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    for (const QChar c : text) {
        bytes += char(c.unicode() & 0xFF);
        bytes += char(c.unicode() >> 8);
    }
    return bytes;
}

// The character of "#123" or "#x1F600"; false when it is not a number or names no character.
bool parseCharacterReference(QStringView name, char32_t& code)
{
    if (name.size() < 2 || name[0] != u'#')
        return false;
    // Only a small "x" selects hexadecimal. "#x41" leaves the digits "41", which give 4 * 16 + 1 =
    // 65, the letter "A"; "#x" alone leaves no digits and is refused below.
    const bool hex = name[1] == u'x';
    const QStringView digits = name.mid(hex ? 2 : 1);
    if (digits.isEmpty())
        return false;
    char32_t value = 0;
    for (const QChar c : digits) {
        int digit = -1;
        if (c >= u'0' && c <= u'9')
            digit = c.unicode() - u'0';
        else if (hex && c >= u'a' && c <= u'f')
            digit = c.unicode() - u'a' + 10;
        else if (hex && c >= u'A' && c <= u'F')
            digit = c.unicode() - u'A' + 10;
        if (digit < 0)
            return false;
        value = value * (hex ? 16 : 10) + char32_t(digit);
        // Testing after each digit also prevents overflow: a value that passed is at most
        // 0x10FFFF, so times 16 plus 15 it still fits in 32 bits, however many digits follow.
        if (value > 0x10FFFF)
            return false;
    }
    // Zero and the surrogate range name no character. On every failure code keeps the value the
    // caller gave it.
    if (value == 0 || (value >= 0xD800 && value <= 0xDFFF))
        return false;
    code = value;
    return true;
}

} // namespace

// A null first or an end not after it gives an empty reader. The bytes are not copied, so they
// must outlive the reader. kHtml does not imply kNoCase: without the latter "<BR>" does not match
// the lower-case list.
CTagReader::CTagReader(const char* first, const char* end, unsigned flags)
    : m_data(first),
      m_size(first && end > first ? end - first : 0),
      m_noCase((flags & kNoCase) != 0),
      m_emptyElements((flags & kHtml) ? kHtmlEmptyElements : nullptr)
{
}

const char* const* CTagReader::HtmlEmptyElements()
{
    return kHtmlEmptyElements;
}

// Reads length bytes from both sides without looking for a terminator, so callers check beforehand
// that both have that many.
bool CTagReader::namesEqual(const char* a, const char* b, qsizetype length) const
{
    if (!m_noCase)
        return std::memcmp(a, b, size_t(length)) == 0;
    for (qsizetype i = 0; i < length; ++i)
        if (asciiLower(static_cast<unsigned char>(a[i])) != asciiLower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Returns the index of the first match at or after from, or -1. The loop bound keeps the
// comparison inside the data.
qsizetype CTagReader::find(qsizetype from, const char* pattern) const
{
    const qsizetype n = qsizetype(std::strlen(pattern));
    for (qsizetype i = qMax<qsizetype>(from, 0); i + n <= m_size; ++i)
        if (std::memcmp(m_data + i, pattern, size_t(n)) == 0)
            return i;
    return -1;
}

qsizetype CTagReader::nameEnd(qsizetype from) const
{
    qsizetype i = from;
    while (at(i) != -1 && !endsName(at(i)))
        ++i;
    return i;
}

// Out-of-range limits are clamped and a reversed range gives an empty array. That array is empty
// but not null, because a null name from GetAttribute means there are no more attributes.
QByteArray CTagReader::bytes(qsizetype from, qsizetype to) const
{
    from = qBound<qsizetype>(0, from, m_size);
    to = qBound<qsizetype>(0, to, m_size);
    return to > from ? QByteArray(m_data + from, to - from) : QByteArray("");
}

// False at the end of the data and also at "</" or "]>", which close the enclosing element or
// declaration. A loop over siblings therefore stops at the parent's end, and Leave must be called
// to get past it.
bool CTagReader::More() const
{
    if (m_pos >= last())
        return false;
    const int c = at(m_pos), d = at(m_pos + 1);
    return !((c == '<' && d == '/') || (c == ']' && d == '>'));
}

// Returns the length of the listed name found at pos, or 0. The byte after the name must end it,
// so "th" does not match the start of "thead"; requiring pos + n < m_size makes sure that byte
// exists.
qsizetype CTagReader::IsHtmlEmptyElement(const char* const* list, qsizetype pos) const
{
    if (!list || pos < 0)
        return 0;
    for (; *list; ++list) {
        const qsizetype n = qsizetype(std::strlen(*list));
        if (pos + n < m_size && namesEqual(m_data + pos, *list, n) && endsName(at(pos + n)))
            return n;
    }
    return 0;
}

// Counts "<" and "[" up and ">" and "]" down, ignoring those inside quotes, until depth falls to
// stopDepth. The result is the index just past the closing character, or the end of the data when
// it is missing. With stopAtBracket it is the index of the first "[" itself, with depth not
// counting it.
qsizetype CTagReader::skipDeclarationBody(qsizetype from, int& depth, int stopDepth, bool stopAtBracket) const
{
    int quote = 0;
    qsizetype i = from;
    for (; at(i) != -1 && depth > stopDepth; ++i) {
        const int c = at(i);
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (isQuote(c)) {
            quote = c;
        } else if (c == '<' || c == '[') {
            if (c == '[' && stopAtBracket)
                return i;
            ++depth;
        } else if (c == '>' || c == ']') {
            --depth;
        }
    }
    return i;
}

void CTagReader::SkipElement()
{
    // Does nothing once the walk has left the tag's start, so an element already skipped or
    // entered is not skipped again.
    if (m_pos != m_tagStart || !More())
        return;
    const bool listed = m_emptyElements && IsHtmlEmptyElement(m_emptyElements, m_tagStart + 1) > 0;
    int depth = 0;
    // Each "<" adds one to depth. "<a><b/></a>" goes 1, 2, back to 1 at "/>", 2 at the next "<"
    // and 0 at its "/". The walk thus ends just past "</", before the closing name; GetInnerText
    // and GetOuterText rely on this.
    do {
        const qsizetype i = m_pos++;
        const bool afterOpen = i > m_tagStart && at(i - 1) == '<';
        switch (at(i)) {
        case '<':
            ++depth;
            break;
        case '/':
            // Two levels go: the one this closing tag's own "<" has just added and the one of the
            // element it closes.
            if (afterOpen)
                depth -= 2;
            break;
        case '>':
            if (at(i - 1) == '/' || listed)
                --depth;
            break;
        case '?':
            if (afterOpen) {
                // The instruction's body is jumped over, so that any "<" or ">" in it is not
                // counted. Without a "?>" the rest of the data belongs to it.
                const qsizetype end = find(m_pos, "?>");
                m_pos = end < 0 ? m_size : end + 2;
                --depth;
            }
            break;
        case '!':
            if (!afterOpen)
                break;
            // Comments and CDATA sections are jumped over as a whole for the same reason, since
            // their text may look like tags.
            if (at(m_pos) == '-' || at(m_pos) == '[') {
                const qsizetype end = find(m_pos + 1, at(m_pos) == '-' ? "-->" : "]]>");
                m_pos = end < 0 ? m_size : end + 3;
                --depth;
            } else {
                // A declaration inside a skipped element ends where it began, not at depth 0.
                m_pos = skipDeclarationBody(m_pos, depth, depth - 1, false);
            }
            break;
        default:
            break;
        }
    } while (m_pos <= last() && m_pos < m_size && depth > 0);
}

CTagReader& CTagReader::Next()
{
    SkipElement();
    for (;;) {
        while (More() && at(m_pos) != '<')
            ++m_pos;
        // In HTML mode the end tag of a listed element, such as "</p>", does not close a parent,
        // because its start tag never opened a level. It is stepped over and the search goes on;
        // otherwise More would end the sibling loop there.
        if (m_emptyElements && m_pos < last() && at(m_pos) == '<' && at(m_pos + 1) == '/') {
            const qsizetype n = IsHtmlEmptyElement(m_emptyElements, m_pos + 2);
            if (n > 0) {
                m_pos += 2 + n;
                continue;
            }
        }
        break;
    }
    // This also happens when no tag was found. More is then false and SkipElement returns at once,
    // so further calls of Next stay at the same place.
    m_tagStart = m_attrPos = m_pos;
    return *this;
}

// Moves on before comparing, so the tag the reader stands on is not considered and repeated calls
// find one match after another. Only siblings are searched; when none matches, More is false
// afterwards.
CTagReader& CTagReader::FindTag(const char* name)
{
    if (!name)
        name = "";
    const qsizetype n = qsizetype(std::strlen(name));
    for (;;) {
        Next();
        if (!More())
            break;
        const qsizetype end = nameEnd(m_pos + 1);
        if (end - (m_pos + 1) == n && namesEqual(m_data + m_pos + 1, name, n))
            break;
    }
    return *this;
}

// Returns the next quoted string with its quotes, a single delimiter, or a word. ' href="a b"'
// gives href, then =, then "a b" in quotes. At the end of the data start equals end and delimiter
// is false, which GetAttribute takes as its stop; an unclosed quote runs to the end.
TagToken CTagReader::nextToken(qsizetype from, bool& delimiter) const
{
    qsizetype i = qMax<qsizetype>(from, 0);
    while (isSpace(at(i)))
        ++i;
    const int c = at(i);
    delimiter = c != -1 && (isQuote(c) || isTokenDelimiter(c));
    if (c == -1)
        return {i, i};
    if (isQuote(c)) {
        qsizetype j = i + 1;
        while (at(j) != -1 && at(j) != c)
            ++j;
        return {i, at(j) == c ? j + 1 : j};
    }
    if (isTokenDelimiter(c))
        return {i, i + 1};
    qsizetype j = i;
    while (at(j) != -1 && !isSpace(at(j)) && !isQuote(at(j)) && !isTokenDelimiter(at(j)))
        ++j;
    return {i, j};
}

// With a name, looks for that attribute from m_attrPos on and leaves m_attrPos alone, so
// attributes already enumerated are not found. With a null name, returns the next attribute's
// name, stores its value through defaultOrValue and advances m_attrPos; a null result means there
// are no more.
QByteArray CTagReader::GetAttribute(const char* name, QByteArray* defaultOrValue)
{
    QByteArray pendingName, pendingValue;
    bool haveName = false, haveValue = false, afterEquals = false;
    qsizetype pos = m_attrPos;
    qsizetype tagEnd = m_size;
    for (;;) {
        bool delimiter = false;
        const TagToken token = nextToken(pos, delimiter);
        if (!delimiter && token.start == token.end)
            break;
        pos = token.end;
        const int c = at(token.start);
        if (delimiter && isQuote(c)) {
            // A lone quote at the end of the data is a token of one byte, where the opening quote
            // would also pass for the closing one. It is kept as the value.
            const qsizetype length = token.end - token.start;
            if (length < 2)
                pendingValue = bytes(token.start, token.end);
            else
                pendingValue = bytes(token.start + 1, at(token.end - 1) == c ? token.end - 1 : token.end);
            haveValue = true;
            afterEquals = false;
        } else if (delimiter && c == '=') {
            afterEquals = true;
            continue;
        } else if (delimiter && (c == '>' || c == '[')) {
            tagEnd = token.start;
            break;
        } else if (delimiter) {
            continue;
        } else if (afterEquals) {
            pendingValue = bytes(token.start, token.end);
            haveValue = true;
            afterEquals = false;
        } else {
            // A newer name replaces one that got no value. In '<input checked type="x">' the words
            // input and checked are dropped this way, and the first pair is type with x. A quoted
            // string needs no "=", which is how '<!ENTITY n "v">' yields n with v.
            pendingName = bytes(token.start, token.end);
            haveName = true;
        }
        if (haveName && haveValue) {
            if (!name) {
                m_attrPos = pos;
                if (defaultOrValue)
                    *defaultOrValue = pendingValue;
                return pendingName;
            }
            const qsizetype n = qsizetype(std::strlen(name));
            if (pendingName.size() == n && namesEqual(pendingName.constData(), name, n))
                return pendingValue;
            haveName = haveValue = false;
        }
    }
    if (name)
        return defaultOrValue && !defaultOrValue->isNull() ? *defaultOrValue : QByteArray("");
    // Staying on the closing character makes further enumerating calls return null again.
    m_attrPos = tagEnd;
    return QByteArray();
}

// Moves m_pos to the first byte of the content and returns true, or leaves m_pos unchanged when
// the tag has none. Moving it off m_tagStart is what makes the following Next find the first child
// instead of skipping the element.
bool CTagReader::FindContentStart()
{
    qsizetype i = m_attrPos;
    if (at(i) == '<')
        ++i;
    // A declaration has content only when a "[" outside quotes comes before its ">", as in a
    // DOCTYPE with an internal subset. Comments and CDATA sections have no child tags.
    if (at(i) == '!') {
        if (at(i + 1) == '-' || at(i + 1) == '[')
            return false;
        int quote = 0;
        for (++i; at(i) != -1; ++i) {
            const int c = at(i);
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (isQuote(c)) {
                quote = c;
            } else if (c == '[') {
                m_pos = i + 1;
                return true;
            } else if (c == '>') {
                return false;
            }
        }
        return false;
    }
    while (at(i) != -1 && at(i) != '>')
        ++i;
    if (at(i) == -1 || at(i - 1) == '/' || at(i - 1) == '?')
        return false;
    if (m_emptyElements && IsHtmlEmptyElement(m_emptyElements, m_tagStart + 1) > 0)
        return false;
    m_pos = i + 1;
    return true;
}

bool CTagReader::EnterChildren()
{
    if (FindContentStart())
        return true;
    // Makes More false, so a loop over the children runs zero times. The reader's place among the
    // siblings is given up by this.
    m_pos = last();
    return false;
}

// Steps over the two characters that end the children and returns false when the reader is not at
// such an end. After "</" the name and ">" are still ahead; the following Next passes them as
// text.
bool CTagReader::Leave()
{
    if (m_pos >= last())
        return false;
    const int c = at(m_pos), d = at(m_pos + 1);
    if ((c == '<' && d == '/') || (c == ']' && d == '>')) {
        m_pos += 2;
        return true;
    }
    return false;
}

// Keeps a leading "!" or "?", so a declaration gives a name such as "!ENTITY". A comment gives
// just "!-" and a CDATA section "![". The result is empty while no tag has been reached.
QByteArray CTagReader::GetTagName() const
{
    if (m_tagStart < 0)
        return QByteArray("");
    const qsizetype i = m_tagStart + 1;
    if (at(i) == '!' && (at(i + 1) == '-' || at(i + 1) == '['))
        return bytes(i, i + 2);
    qsizetype end = i;
    for (int c = at(end); c != -1 && !isSpace(c) && !isQuote(c) && c != '/' && c != '=' && c != '>' && c != '[';
         c = at(++end)) {
    }
    return bytes(i, end);
}

// Gives the tag's name with its attributes as written. Delimiters inside quotes do not end it, so
// '<a href="x/y">' gives 'a href="x/y"'.
QByteArray CTagReader::GetTagText() const
{
    if (m_tagStart < 0)
        return QByteArray("");
    const qsizetype i = m_tagStart + 1;
    if (at(i) == '!' && (at(i + 1) == '-' || at(i + 1) == '['))
        return bytes(i, i + 2);
    int quote = 0;
    qsizetype end = i;
    for (; at(end) != -1; ++end) {
        const int c = at(end);
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (isQuote(c)) {
            quote = c;
        } else if (c == '/' || c == '<' || c == '>' || c == '[') {
            break;
        }
    }
    return bytes(i, end);
}

// Moves the reader past the element as a side effect. For "<a>hi</a>" the ">" is at 2 and the walk
// ends at 7, so bytes 3 to 5 give "hi"; the 2 taken off is the "</". For "<a/>" the range is
// reversed and bytes returns an empty array.
QByteArray CTagReader::GetInnerText()
{
    const qsizetype start = m_tagStart;
    SkipElement();
    if (start < 0)
        return QByteArray("");
    const qsizetype walkEnd = m_pos;
    qsizetype contentStart = -1;
    if (at(start + 1) == '!' && at(start + 2) == '-') {
        contentStart = find(start, "-");
    } else if (at(start + 1) == '!') {
        contentStart = find(start, "[");
    } else {
        int quote = 0;
        for (qsizetype i = start; at(i) != -1; ++i) {
            const int c = at(i);
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (isQuote(c)) {
                quote = c;
            } else if (c == '>') {
                contentStart = i;
                break;
            }
        }
    }
    if (contentStart < 0)
        return QByteArray("");
    return bytes(contentStart + 1, walkEnd - 2);
}

QByteArray CTagReader::GetOuterText()
{
    const qsizetype start = m_tagStart;
    SkipElement();
    if (start < 0)
        return QByteArray("");
    const qsizetype walkEnd = m_pos;
    // "<a/>" and comments end the walk on their ">" and are complete. After a closing tag the walk
    // stands behind "</", so the name and its ">" are added below.
    if (at(walkEnd - 1) == '>')
        return bytes(start, walkEnd);
    const qsizetype close = find(walkEnd, ">");
    return bytes(start, close < 0 ? m_size : close + 1);
}

// --- Entities ------------------------------------------------------------------------------

CEntityMap::CEntityMap(bool defaults)
{
    if (defaults) {
        Set(QStringLiteral("amp"), QStringLiteral("&"));
        Set(QStringLiteral("quot"), QStringLiteral("\""));
        Set(QStringLiteral("apos"), QStringLiteral("'"));
        Set(QStringLiteral("lt"), QStringLiteral("<"));
        Set(QStringLiteral("gt"), QStringLiteral(">"));
    }
}

void CEntityMap::Set(const QString& name, const QString& value)
{
    // A later value for the same name replaces the earlier one. m_longestName only grows and lets
    // DecodeEntities reject long candidates without a lookup.
    m_map.insert(name, value);
    m_longestName = qMax(m_longestName, name.size());
}

bool CEntityMap::Lookup(const QString& name, QString& value) const
{
    const auto it = m_map.constFind(name);
    if (it == m_map.constEnd())
        return false;
    value = *it;
    return true;
}

// Adds the "!ENTITY" tags among the siblings after the reader's position, so the reader must
// already be inside the declaration that holds them. An entry whose name or value cannot be
// converted is left out. The reader ends up where More is false.
void CEntityMap::AddDeclarations(CTagReader& reader, CCharsetConverter& converter)
{
    for (reader.FindTag("!ENTITY"); reader.More(); reader.FindTag("!ENTITY")) {
        QByteArray value;
        const QByteArray name = reader.GetAttribute(nullptr, &value);
        QString wideName, wideValue;
        if (!name.isNull() && ConvertToWideText(converter, name, wideName)
            && ConvertToWideText(converter, value, wideValue))
            Set(wideName, wideValue);
    }
}

// Replacements are not scanned again: "&amp;lt;" becomes "&lt;" and not "<".
QString DecodeEntities(const QString& text, const CEntityMap& map)
{
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    // The ";" after the current "&", found once for every "&" before it, so that a text of many
    // "&" and a far ";" is not searched again for each of them.
    qsizetype semicolon = -1;
    while (i < text.size()) {
        if (text[i] != u'&') {
            out += text[i++];
            continue;
        }
        if (semicolon <= i)
            semicolon = text.indexOf(u';', i + 1);
        // Without a ";" ahead nothing more can be an entity, so the rest is copied as written.
        if (semicolon < 0) {
            out += QStringView(text).mid(i);
            break;
        }
        const QStringView name = QStringView(text).mid(i + 1, semicolon - i - 1);
        QString replacement;
        char32_t code = 0;
        bool replaced = false;
        if (name.startsWith(u'#')) {
            replaced = parseCharacterReference(name, code);
            if (replaced)
                replacement = QString::fromUcs4(&code, 1);
        } else if (name.size() <= map.LongestName()) {
            replaced = map.Lookup(name.toString(), replacement);
        }
        if (replaced) {
            out += replacement;
            i = semicolon + 1;
        } else {
            // Only the "&" is copied and the scan resumes right behind it, so an entity that
            // starts before the same ";" is still found: in "&x&amp;" the first "&" stays and
            // "&amp;" is decoded.
            out += text[i++];
        }
    }
    return out;
}

// Replaces both kinds of quotes too, so the result fits into an attribute value quoted either way.
// Text that is already encoded is encoded once more: "&amp;" becomes "&amp;amp;".
QString EncodeEntities(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'"':
            out += QStringLiteral("&quot;");
            break;
        case u'&':
            out += QStringLiteral("&amp;");
            break;
        case u'\'':
            out += QStringLiteral("&apos;");
            break;
        case u'<':
            out += QStringLiteral("&lt;");
            break;
        case u'>':
            out += QStringLiteral("&gt;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// --- Conversions ---------------------------------------------------------------------------

QString BytesToWideText(const QByteArray& bytes, int codePage)
{
    if (codePage == plat::kCpUtf16LE)
        return fromUtf16Le(bytes);
    return plat::toUtf16(bytes, codePage);
}

QByteArray WideTextToBytes(const QString& text, int codePage)
{
    if (codePage == plat::kCpUtf16LE)
        return toUtf16Le(text);
    return plat::fromUtf16(text, codePage);
}

// The converter's output is read as UTF-16 with the low byte first. When the conversion fails,
// text keeps its old content.
bool ConvertToWideText(CCharsetConverter& converter, const QByteArray& bytes, QString& text)
{
    QByteArray utf16;
    if (!converter.ConvertAll(bytes, utf16))
        return false;
    text = fromUtf16Le(utf16);
    return true;
}

// Treats chars as a set, not as a prefix or suffix: "--a-b-" trimmed of "-" gives "a-b". If every
// character is in the set, from reaches to and the result is empty.
QString TrimCharacters(const QString& text, const QString& chars)
{
    qsizetype from = 0, to = text.size();
    while (from < to && chars.contains(text[from]))
        ++from;
    while (to > from && chars.contains(text[to - 1]))
        --to;
    return text.mid(from, to - from);
}
