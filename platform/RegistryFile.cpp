/*
 * Holds a hive's key tree and translates it to and from the file's text. formatHive walks the tree
 * and writes a section per key, with names and values escaped; parseHive reads the lines back into
 * ParseNode objects, which finish turns into the final Key tree. The sub-keys of a Key stay sorted
 * without regard to case, because lookups are binary searches, while values keep their creation
 * order and are found through an index from folded name to position. Each escape or type prefix
 * written here has its counterpart in the reading functions, so the two sides must change
 * together.
 */
#include "RegistryFile.h"

#include <QtCore/QStringDecoder>
#include <QtCore/QStringEncoder>
#include <algorithm>
#include <map>

namespace plat::reg {

namespace {

const QString kHeaderPrefix = QStringLiteral("Varrick registry, format ");
constexpr int kFormatVersion = 1;

QString fold(const QString& s)
{
    return s.toCaseFolded();
}

// Counts name comparisons and counted moves for the current thread. Nothing here sets it back to
// zero, so the cost of an operation is the difference between two readings.
thread_local quint64 t_treeSteps = 0;

// Sub-keys are ordered without regard to case; no two sub-keys of a key compare equal.
int compareNames(const QString& a, const QString& b)
{
    ++t_treeSteps;
    return a.compare(b, Qt::CaseInsensitive);
}

// Gives the first sub-key that does not sort before name, which may be a different key or the end.
// Callers must therefore check for both before using it. The search is only right while children
// is sorted by compareNames.
auto lowerBound(auto& children, const QString& name)
{
    return std::lower_bound(children.begin(), children.end(), name,
                            [](const Key& k, const QString& n) { return compareNames(k.name, n) < 0; });
}

// The same order as the sorted vector in Key, so finish can append the map's entries without
// sorting, and spellings that differ only in case share one node.
struct NameOrder {
    bool operator()(const QString& a, const QString& b) const { return compareNames(a, b) < 0; }
};

// A key while the hive's text is read. Key lines may come in any order (edited or merged by
// hand); inserting each sub-key into a sorted vector would move half of its siblings every
// time, so sub-keys are kept in a search tree and become the sorted vector at the end.
struct ParseNode {
    Key key; // name and values; sub-keys are added by finish()
    std::map<QString, std::unique_ptr<ParseNode>, NameOrder> children;

    // A key mentioned on several lines gets a single node, which keeps the spelling of the first
    // mention. A repeated section thus adds to the key it named before.
    ParseNode& child(const QString& name)
    {
        auto [it, inserted] = children.try_emplace(name);
        if (inserted) {
            it->second = std::make_unique<ParseNode>();
            it->second->key.name = name;
        }
        return *it->second;
    }

    // Moves the contents out, so a node can be finished only once. The recursion is as deep as the
    // tree, which parseHive limits through kMaxKeyDepth.
    Key finish()
    {
        Key k = std::move(key);
        k.children.reserve(children.size());
        for (auto& entry : children)
            k.children.push_back(entry.second->finish());
        children.clear();
        return k;
    }
};

// Code units that cannot stand for themselves in the file: line breaks and other control
// characters, and halves of surrogate pairs without their partner (UTF-8 cannot carry them).
bool needsCode(const QString& s, qsizetype i)
{
    const char16_t c = s[i].unicode();
    if (c < 0x20 || c == 0x7f)
        return true;
    // Both halves of a complete pair answer false and are written as they are. 0xD83D followed by
    // 0xDE00 passes unchanged, while 0xD83D alone becomes the code d83d.
    if (QChar::isHighSurrogate(c))
        return i + 1 >= s.size() || !s[i + 1].isLowSurrogate();
    if (QChar::isLowSurrogate(c))
        return i == 0 || !s[i - 1].isHighSurrogate();
    return false;
}

// Padded to four digits because readUnitCode takes exactly four: the unit 0x1 becomes "u0001"
// behind the escape character.
QString unitCode(QChar escape, char16_t c)
{
    return escape + u'u' + QString::number(c, 16).rightJustified(4, u'0');
}

// True when no code unit of s needs more than itself in the file (most names and texts).
bool standsForItself(const QString& s, char16_t special)
{
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        // Stricter than needed: complete surrogate pairs, and quotes or backslashes in key names,
        // fail here as well. They only take the slower path, which leaves alone what needs no
        // escape.
        if (u < 0x20 || u == 0x7f || u == special || u == u'"' || u == u'\\' || QChar::isSurrogate(u))
            return false;
    }
    return true;
}

// The short escapes are tested before needsCode, which would also match line breaks and tabs and
// give them the longer form. The text a, tab, quote is written as "a\t\"".
QString quote(const QString& s)
{
    QString out = QStringLiteral("\"");
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == u'"' || c == u'\\')
            out += u'\\' + QString(c);
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else if (needsCode(s, i))
            out += unitCode(u'\\', c.unicode());
        else
            out += c;
    }
    return out + u'"';
}

// Uses "%" as its escape, since "\" separates the key names in a section line. "50%" becomes
// "50%%", and a line break becomes "%u000a".
QString escapeKeyName(const QString& s)
{
    if (standsForItself(s, u'%'))
        return s;
    QString out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == u'%')
            out += QStringLiteral("%%");
        else if (needsCode(s, i))
            out += unitCode(u'%', s[i].unicode());
        else
            out += s[i];
    }
    return out;
}

// Takes one to maxDigits digits in either case, so a hand-written "1F" is accepted for eight
// digits. A limit of 16 or less keeps the result within 64 bits. After a bad digit, out holds what
// was read so far.
bool parseHex(QStringView digits, int maxDigits, quint64& out)
{
    if (digits.isEmpty() || digits.size() > maxDigits)
        return false;
    out = 0;
    for (QChar c : digits) {
        const char16_t u = c.unicode();
        const int d = u >= u'0' && u <= u'9' ? u - u'0'
                      : u >= u'a' && u <= u'f' ? u - u'a' + 10
                      : u >= u'A' && u <= u'F' ? u - u'A' + 10
                                                : -1;
        if (d < 0)
            return false;
        out = out * 16 + quint64(d);
    }
    return true;
}

// Reads the code unit after "u" of an escape at text[pos]; pos moves past it.
bool readUnitCode(QStringView text, qsizetype& pos, QString& out)
{
    quint64 code = 0;
    // Needs five units from pos: the "u" and four digits. On failure pos and out stay as they
    // were.
    if (pos + 5 > text.size() || text[pos] != u'u' || !parseHex(text.mid(pos + 1, 4), 4, code))
        return false;
    // Added as a bare code unit, so an unpaired surrogate returns exactly as it was before it was
    // written.
    out += QChar(char16_t(code));
    pos += 5;
    return true;
}

// Reads a quoted text starting at text[pos]; pos moves past the closing quote.
bool readQuoted(QStringView text, qsizetype& pos, QString& out)
{
    out.clear();
    if (pos >= text.size() || text[pos] != u'"')
        return false;
    ++pos;
    while (pos < text.size()) {
        // Copies everything up to the next quote or backslash in one piece, so plain text is not
        // appended unit by unit.
        qsizetype plainEnd = pos;
        while (plainEnd < text.size() && text[plainEnd] != u'"' && text[plainEnd] != u'\\')
            ++plainEnd;
        out += text.sliced(pos, plainEnd - pos);
        pos = plainEnd;
        if (pos == text.size())
            return false;
        // Steps past the character found. If it was the closing quote, pos is where the caller
        // goes on reading; otherwise it was a backslash and the escape follows.
        if (text[pos++] == u'"')
            return true;
        if (pos >= text.size())
            return false;
        const QChar e = text[pos];
        // Handled before pos moves on, because readUnitCode expects to stand on the "u" and
        // advances pos itself.
        if (e == u'u') {
            if (!readUnitCode(text, pos, out))
                return false;
            continue;
        }
        ++pos;
        if (e == u'\\' || e == u'"')
            out += e;
        else if (e == u'n')
            out += u'\n';
        else if (e == u'r')
            out += u'\r';
        else if (e == u't')
            out += u'\t';
        else
            return false;
    }
    return false;
}

bool unescapeKeyName(QStringView text, QString& out)
{
    out.clear();
    for (qsizetype pos = 0; pos < text.size();) {
        const QChar c = text[pos++];
        if (c != u'%') {
            out += c;
        } else if (pos < text.size() && text[pos] == u'%') {
            // The first "%" is already behind pos, so one is added and the second skipped: "50%%"
            // reads as "50%".
            out += c;
            ++pos;
        } else if (!readUnitCode(text, pos, out)) {
            return false;
        }
    }
    // An empty part, as between two separators in a row, is refused, so no key below the top gets
    // an empty name from a file.
    return !out.isEmpty();
}

// A list of items separated by "," (an empty text is an empty list).
template <typename ReadItem>
bool readList(QStringView text, ReadItem readItem)
{
    // readItem must move pos past its item. For "01,02" pos goes from 0 to 2, over the comma to 3,
    // then to 5, which is the end.
    qsizetype pos = 0;
    while (pos < text.size()) {
        if (!readItem(pos))
            return false;
        if (pos == text.size())
            break;
        if (text[pos] != u',' || ++pos == text.size())
            return false; // the list ends with an item, not a comma
    }
    return true;
}

// Collects the file text as UTF-8 piece by piece, without a UTF-16 copy of the whole file.
class Utf8Writer {
public:
    Utf8Writer& operator<<(QStringView s)
    {
        // Grows the buffer to the encoder's worst case, encodes in place and then cuts it back to
        // the bytes really written.
        const qsizetype old = m_out.size();
        const qsizetype need = old + m_encoder.requiredSpace(s.size());
        // At least doubling the capacity keeps reallocations few, although a hive is written in
        // very many small pieces.
        if (need > m_out.capacity())
            m_out.reserve(qMax(need, 2 * m_out.capacity()));
        m_out.resize(need);
        m_out.resize(m_encoder.appendToBuffer(m_out.data() + old, s) - m_out.constData());
        return *this;
    }
    QByteArray take() { return std::move(m_out); }

private:
    // Stateless means that each piece is encoded on its own. A surrogate pair must therefore not
    // be split over two pieces; the writers pass names and texts whole.
    QStringEncoder m_encoder{QStringEncoder::Utf8, QStringEncoder::Flag::Stateless};
    QByteArray m_out;
};

// Collects a value's text for formatValue and formatValueLine.
struct TextWriter {
    QString text;
    TextWriter& operator<<(QStringView s)
    {
        text += s;
        return *this;
    }
};

// The writers take pieces, so that a hive of many values is written without a string per piece.
template <typename Writer>
void writeQuoted(Writer& out, const QString& s)
{
    // Passes the quote as the special character because standsForItself tests for it anyway, so
    // nothing extra is excluded. Both branches give the same text; this one avoids building a
    // string.
    if (standsForItself(s, u'"'))
        out << u"\"" << s << u"\"";
    else
        out << quote(s);
}

template <typename Writer>
void writeHex(Writer& out, quint64 n, int digits)
{
    // Filled from the right, which gives the leading zeros: 0x1f with 8 digits becomes "0000001f".
    // The array has room for the 16 digits of a QWord, the longest number written.
    char16_t text[16];
    for (int i = digits - 1; i >= 0; --i, n >>= 4)
        text[i] = u"0123456789abcdef"[n & 15];
    out << QStringView(text, digits);
}

template <typename Writer>
void writeValue(Writer& out, const RegValue& v)
{
    switch (v.type) {
    case RegType::String:
    case RegType::ExpandString:
        out << (v.type == RegType::String ? u"sz:" : u"expand:");
        writeQuoted(out, v.text);
        break;
    case RegType::DWord:
        out << u"dword:";
        writeHex(out, quint32(v.number), 8);
        break;
    case RegType::QWord:
        out << u"qword:";
        writeHex(out, v.number, 16);
        break;
    case RegType::Binary:
        // The bytes 01 and ff become "hex:01,ff". No bytes give a bare "hex:", which readList
        // takes as an empty list.
        out << u"hex:" << QString::fromLatin1(v.bytes.toHex(','));
        break;
    case RegType::MultiString:
        // An empty list and a list with one empty string stay distinct: the first is "multi:" and
        // the second is multi:"".
        out << u"multi:";
        for (qsizetype i = 0; i < v.strings.size(); ++i) {
            if (i > 0)
                out << u",";
            writeQuoted(out, v.strings[i]);
        }
        break;
    case RegType::None:
        break;
    }
}

template <typename Writer>
void writeValueLine(Writer& out, const QString& name, const RegValue& v)
{
    // The default value is a bare "@". A value really named "@" is written in quotes, so its line
    // starts differently and the two cannot be confused.
    if (name.isEmpty())
        out << u"@";
    else
        writeQuoted(out, name);
    out << u"=";
    writeValue(out, v);
}

// path must already be escaped, as it goes into the line unchanged. An empty one gives "[]", the
// section for the top's own values.
void writeSection(Utf8Writer& out, const Key& key, const QString& path)
{
    out << u"\n[" << path << u"]\n";
    for (const NamedValue& v : key.values()) {
        writeValueLine(out, v.name, v.value);
        out << u"\n";
    }
}

// A key with sub-keys and no values needs no section: its sub-keys' sections imply it.
void writeKey(Utf8Writer& out, const Key& key, const QString& path)
{
    // A key with neither values nor sub-keys still gets its section, because no other line would
    // mention it and it would be gone after the next read.
    if (!key.values().empty() || key.children.empty())
        writeSection(out, key, path);
    for (const Key& c : key.children)
        writeKey(out, c, path + u'\\' + escapeKeyName(c.name));
}

} // namespace

quint64 treeSteps()
{
    return t_treeSteps;
}

namespace detail {

// An object that moves a MoveCounter member along with itself adds a step for each move, in the
// same counter as the name comparisons.
MoveCounter::MoveCounter(MoveCounter&&) noexcept
{
    ++t_treeSteps;
}

MoveCounter& MoveCounter::operator=(MoveCounter&&) noexcept
{
    ++t_treeSteps;
    return *this;
}

} // namespace detail

// Must agree with compareNames about equality, since lookups search with that one and confirm the
// hit with this one. It leaves the step counter alone.
bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Names that differ only in case are ordered by code unit, so "ABC" comes before "abc" and a sort
// gives one fixed result.
bool nameLess(const QString& a, const QString& b)
{
    const int c = a.compare(b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
}

// The pointer leads into m_values, so adding or removing a value of this key may invalidate it.
const RegValue* Key::value(const QString& valueName) const
{
    const auto it = m_index.constFind(fold(valueName));
    return it == m_index.cend() ? nullptr : &m_values[*it].value;
}

void Key::setValue(const QString& valueName, const RegValue& v)
{
    const QString folded = fold(valueName);
    const auto it = m_index.constFind(folded);
    if (it != m_index.cend()) {
        // Only the value is replaced; the name keeps its first spelling and its place in the
        // order.
        m_values[*it].value = v;
        return;
    }
    // Indexed before the append, while the size still equals the position the new value will get.
    m_index.insert(folded, qsizetype(m_values.size()));
    m_values.push_back({valueName, v});
}

bool Key::removeValue(const QString& valueName)
{
    const auto it = m_index.constFind(fold(valueName));
    if (it == m_index.cend())
        return false;
    // Copied out first, because the iterator is gone once the index entry is erased.
    const qsizetype at = *it;
    m_values.erase(m_values.begin() + at);
    m_index.erase(it);
    // The values behind the gap have moved down by one. After removing b from a, b, c, the entry
    // for c must change from 2 to 1, or lookups would read the wrong element.
    for (qsizetype i = at; i < qsizetype(m_values.size()); ++i)
        m_index[fold(m_values[i].name)] = i;
    return true;
}

const Key* Key::child(const QString& childName) const
{
    const auto it = lowerBound(children, childName);
    return it != children.end() && sameName(it->name, childName) ? &*it : nullptr;
}

Key* Key::child(const QString& childName)
{
    return const_cast<Key*>(std::as_const(*this).child(childName));
}

Key& Key::makeChild(const QString& childName, bool* created)
{
    const auto it = lowerBound(children, childName);
    const bool found = it != children.end() && sameName(it->name, childName);
    if (created)
        *created = !found;
    if (found)
        return *it;
    Key k;
    k.name = childName;
    // Inserting at the found position keeps the vector sorted. It may move the other sub-keys, so
    // pointers to them must not be kept across this call.
    return *children.insert(it, std::move(k));
}

bool Key::removeChild(const QString& childName)
{
    const auto it = lowerBound(children, childName);
    if (it == children.end() || !sameName(it->name, childName))
        return false;
    children.erase(it);
    return true;
}

// childName must exist, and newName must not belong to another sub-key; neither is checked here.
// Registry::renameKey tests both before it calls this.
void Key::renameChild(const QString& childName, const QString& newName)
{
    const auto it = lowerBound(children, childName);
    Key moved = std::move(*it);
    children.erase(it);
    moved.name = newName;
    // Searched again after the erase, because the new name may sort elsewhere and the old
    // positions no longer hold.
    children.insert(lowerBound(children, newName), std::move(moved));
}

// An empty path returns this key itself, which is how the top of a hive is addressed.
const Key* Key::find(const QStringList& path) const
{
    const Key* k = this;
    for (const QString& part : path) {
        k = k->child(part);
        if (!k)
            return nullptr;
    }
    return k;
}

Key* Key::find(const QStringList& path)
{
    return const_cast<Key*>(std::as_const(*this).find(path));
}

Key& Key::makePath(const QStringList& path, bool* created)
{
    Key* k = this;
    bool any = false;
    for (const QString& part : path) {
        bool made = false;
        // Going down is valid across inserts, since each step changes only the sub-keys of the key
        // just reached and not its siblings.
        k = &k->makeChild(part, &made);
        any = any || made;
    }
    if (created)
        *created = any;
    return *k;
}

// from must be neither to nor a key below it, because the sub-keys of to are moved away while from
// is still being read. With overwrite false, values already in to win; sub-keys are merged in
// either case.
void mergeKey(Key& to, const Key& from, bool overwrite)
{
    for (const NamedValue& v : from.values())
        if (overwrite || !to.value(v.name))
            to.setValue(v.name, v.value);
    if (from.children.empty())
        return;
    // Both lists are sorted: one pass merges them, where an insert per sub-key of from would
    // move the sub-keys of to behind it each time.
    std::vector<Key> merged;
    merged.reserve(to.children.size() + from.children.size());
    auto mine = to.children.begin();
    const auto end = to.children.end();
    for (const Key& theirs : from.children) {
        int order = -1;
        // With a, c in to and b, c in from: a is moved over, c sorts after b so b is copied in,
        // then c meets c and the two are merged.
        while (mine != end && (order = compareNames(mine->name, theirs.name)) < 0)
            merged.push_back(std::move(*mine++));
        if (mine != end && order == 0) {
            merged.push_back(std::move(*mine++));
            // The sub-key is already at its final place in merged when its own merge starts. The
            // space reserved above covers both lists, so later additions do not relocate it.
            mergeKey(merged.back(), theirs, overwrite);
        } else {
            merged.push_back(theirs);
        }
    }
    // The sub-keys of to that sort behind the last one of from are still left over here.
    std::move(mine, end, std::back_inserter(merged));
    to.children = std::move(merged);
}

QString formatKeyName(const QString& name)
{
    return escapeKeyName(name);
}

QString formatValue(const RegValue& v)
{
    TextWriter out;
    writeValue(out, v);
    return out.text;
}

QString formatValueLine(const QString& name, const RegValue& v)
{
    TextWriter out;
    writeValueLine(out, name, v);
    return out.text;
}

bool parseValue(QStringView text, RegValue& out)
{
    // The first colon ends the type name; later ones belong to the content, as in sz:"a:b".
    const qsizetype colon = text.indexOf(u':');
    if (colon < 0)
        return false;
    const QStringView type = text.first(colon);
    const QStringView rest = text.sliced(colon + 1);
    out = RegValue();
    if (type == u"sz" || type == u"expand") {
        out.type = type == u"sz" ? RegType::String : RegType::ExpandString;
        qsizetype pos = 0;
        // Nothing may follow the closing quote, so text left over makes the value invalid instead
        // of being dropped.
        return readQuoted(rest, pos, out.text) && pos == rest.size();
    }
    if (type == u"dword" || type == u"qword") {
        out.type = type == u"dword" ? RegType::DWord : RegType::QWord;
        return parseHex(rest, out.type == RegType::DWord ? 8 : 16, out.number);
    }
    if (type == u"hex") {
        out.type = RegType::Binary;
        return readList(rest, [&](qsizetype& pos) {
            quint64 byte = 0;
            // Each byte needs exactly two digits: "0a,ff" is read, while "a,ff" fails because the
            // comma is taken as the second digit.
            if (pos + 2 > rest.size() || !parseHex(rest.sliced(pos, 2), 2, byte))
                return false;
            out.bytes.append(char(byte));
            pos += 2;
            return true;
        });
    }
    if (type == u"multi") {
        out.type = RegType::MultiString;
        return readList(rest, [&](qsizetype& pos) {
            QString s;
            if (!readQuoted(rest, pos, s))
                return false;
            out.strings << s;
            return true;
        });
    }
    return false;
}

QByteArray formatHive(const Key& top)
{
    Utf8Writer out;
    out << kHeaderPrefix << QString::number(kFormatVersion) << u"\n";
    // Values of the top go into a "[]" section ahead of all others. A top without values needs
    // none, since the header alone reads back as an empty tree.
    if (!top.values().empty())
        writeSection(out, top, QString());
    for (const Key& c : top.children)
        writeKey(out, c, escapeKeyName(c.name));
    return out.take();
}

// The 1-based number of the first line of text that is not valid UTF-8.
int firstBadUtf8Line(const QByteArray& text)
{
    // Cutting the bytes at line feeds cannot split a character, because that byte does not occur
    // inside a UTF-8 sequence. Each line gets a fresh decoder, so an error is tied to its own
    // line.
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QStringDecoder decode(QStringDecoder::Utf8);
        (void)QString(decode(lines[i]));
        if (decode.hasError())
            return int(i + 1);
    }
    // When no line shows an error by itself, the last one is named.
    return int(lines.size());
}

ParseResult parseHive(const QByteArray& text)
{
    ParseResult r;
    // Throws away what was read so far, so a failed result carries an error and an empty tree, not
    // part of a hive.
    auto fail = [&r](qsizetype lineIndex, const QString& why) {
        r.top = Key();
        r.errorLine = int(lineIndex + 1);
        r.error = why;
        return r;
    };
    QStringDecoder decode(QStringDecoder::Utf8);
    const QString all = decode(text);
    // The function counts from 1 and fail adds one to its index, hence the subtraction.
    if (decode.hasError())
        return fail(firstBadUtf8Line(text) - 1, QStringLiteral("not valid UTF-8"));
    bool header = false;
    ParseNode top;
    Key* current = nullptr; // only section lines change the tree's shape, and they reset this
    qsizetype i = -1;
    for (QStringView rawLine : QStringView(all).tokenize(u'\n')) {
        // Counted before blank and comment lines are skipped, so that error numbers match the
        // lines of the file.
        ++i;
        // Also removes the carriage return of files with Windows line ends. Spaces that belong to
        // names or texts are kept, as they stand inside brackets or quotes.
        const QStringView line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        // The header is the first line that is neither blank nor a comment. A file without any
        // such line does not get here and gives an empty tree without an error.
        if (!header) {
            bool ok = false;
            const int version = line.startsWith(kHeaderPrefix) ? line.sliced(kHeaderPrefix.size()).toInt(&ok) : 0;
            if (!ok)
                return fail(i, QStringLiteral("the first line is not \"%1N\"").arg(kHeaderPrefix));
            if (version != kFormatVersion)
                return fail(i, QStringLiteral("format %1 is not one this program reads").arg(version));
            header = true;
            continue;
        }
        if (line.startsWith(u'[')) {
            if (!line.endsWith(u']'))
                return fail(i, QStringLiteral("a key line must end with \"]\""));
            // Only the outer brackets are cut off, so a key name may itself contain "]": the line
            // "[a]b]" names the key "a]b".
            const QStringView path = line.sliced(1, line.size() - 2);
            // Separators are one fewer than names. With a limit of 512, 511 separators make 512
            // names and pass, which agrees with splitKeyPath. The limit also bounds the recursion
            // in finish and writeKey.
            if (path.count(u'\\') >= kMaxKeyDepth)
                return fail(i, QStringLiteral("a key path deeper than %1 keys").arg(kMaxKeyDepth));
            ParseNode* node = &top;
            QString name;
            for (QStringView part : path.split(u'\\')) {
                // Splitting an empty path yields one empty part, which unescapeKeyName would
                // refuse, so the loop ends first and node stays at the top.
                if (path.isEmpty())
                    break; // "[]": the top of the hive
                if (!unescapeKeyName(part, name))
                    return fail(i, QStringLiteral("bad key name"));
                node = &node->child(name);
            }
            current = &node->key;
            continue;
        }
        if (!current)
            return fail(i, QStringLiteral("a value before the first key line"));
        QString name;
        // Position 1 is just behind a leading "@", with name left empty. For a quoted name,
        // readQuoted moves pos behind the closing quote. In both cases "=" must follow at once,
        // without spaces.
        qsizetype pos = 1;
        if (line[0] != u'@') {
            pos = 0;
            if (!readQuoted(line, pos, name))
                return fail(i, QStringLiteral("bad value name"));
        }
        RegValue v;
        if (pos >= line.size() || line[pos] != u'=' || !parseValue(line.sliced(pos + 1), v))
            return fail(i, QStringLiteral("bad value"));
        // If a name occurs twice in a key, the later value wins but keeps the place and spelling
        // of the first.
        current->setValue(name, v);
    }
    r.top = top.finish();
    return r;
}

} // namespace plat::reg
