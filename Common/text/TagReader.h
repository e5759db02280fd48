#pragma once
// A reader of tagged text (XML or HTML) held as 8-bit bytes, without a tree: it moves from
// tag to tag at one level, skips whole elements, finds a tag by name and reads attribute
// values. It serves the guess of a file's code page (the charset of an HTML "meta" tag, the
// encoding of an "?xml" declaration), so its input is whatever a file holds: every scan is
// bounded by the range, an unterminated quote, comment or declaration ends at its end, and
// the reader never fails.
//
// Also here: entity tables and entity decoding for the texts the reader gives, and the
// conversions between byte strings and wide strings they need.
#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QString>

class CCharsetConverter;

/// One token of a tag: [start, end) as offsets into the reader's range.
struct TagToken {
    qsizetype start = 0;
    qsizetype end = 0;
};

class CTagReader {
public:
    static constexpr unsigned kNoCase = 0x10;   ///< tag and attribute names compare without regard to case
    static constexpr unsigned kHtml = 0x20;     ///< HTML mode: the list of elements without end tag applies

    /// Reads [first, end); the caller keeps the bytes alive.
    CTagReader(const char* first, const char* end, unsigned flags);

    /// True while the current position lies before the last byte and does not stand on "</"
    /// or "]>" (the end of the current level).
    bool More() const;
    /// Moves to the next tag at the current level.
    CTagReader& Next();
    /// Moves to the next tag at the current level named name (8-bit, "?xml" and "!ENTITY"
    /// included); More() turns false when there is none.
    CTagReader& FindTag(const char* name);
    /// name given: the value of that attribute of the current tag, else *defaultOrValue (empty
    /// when null). name null: the next attribute's name, its value stored in *defaultOrValue,
    /// and the attribute position moved past it; a null array at the end of the tag.
    QByteArray GetAttribute(const char* name, QByteArray* defaultOrValue);
    /// At the tag start: moves past the whole element; otherwise nothing.
    void SkipElement();
    /// The length of the name of list found at position pos of the range (followed by white
    /// space, "[", ">", a quote or "="), 0 when none is there. list is null-terminated.
    qsizetype IsHtmlEmptyElement(const char* const* list, qsizetype pos) const;

    /// Past the start tag to its content: true when the tag has content (not a comment, a
    /// marked section, an empty or, in HTML mode, a listed element), the position then after
    /// its ">" (or the "[" of a declaration).
    bool FindContentStart();
    /// FindContentStart; without content the level is left empty (More() false).
    bool EnterChildren();
    /// Steps over the "</" or "]>" that ends a level; false when not there.
    bool Leave();
    QByteArray GetTagName() const;
    QByteArray GetTagText() const;
    /// SkipElement, then the element's content (empty when it has none).
    QByteArray GetInnerText();
    /// SkipElement, then the element's whole text from its "<" to the ">" that ends it.
    QByteArray GetOuterText();

    /// The built-in list of HTML elements without end tag (36 names, null-terminated).
    static const char* const* HtmlEmptyElements();

    /// Offsets into the range, for callers that want to know where the reader stands;
    /// the tag start is -1 before the first move.
    qsizetype TagStart() const { return m_tagStart; }
    qsizetype Position() const { return m_pos; }
    qsizetype AttributePosition() const { return m_attrPos; }

private:
    int at(qsizetype i) const { return i >= 0 && i < m_size ? static_cast<unsigned char>(m_data[i]) : -1; }
    qsizetype last() const { return m_size > 0 ? m_size - 1 : 0; }
    bool namesEqual(const char* a, const char* b, qsizetype length) const;
    qsizetype find(qsizetype from, const char* pattern) const;
    qsizetype nameEnd(qsizetype from) const;
    qsizetype skipDeclarationBody(qsizetype from, int& depth, int stopDepth, bool stopAtBracket) const;
    TagToken nextToken(qsizetype from, bool& delimiter) const;
    QByteArray bytes(qsizetype from, qsizetype to) const;

    const char* m_data;
    qsizetype m_size;
    qsizetype m_tagStart = -1;
    qsizetype m_attrPos = 0;
    qsizetype m_pos = 0;
    bool m_noCase;
    const char* const* m_emptyElements;
};

/// Entity names and their replacements (exact keys).
class CEntityMap {
public:
    /// With defaults: "amp", "quot", "apos", "lt" and "gt", the entities XML predefines.
    explicit CEntityMap(bool defaults = true);
    /// Sets a replacement, dropping the former one.
    void Set(const QString& name, const QString& value);
    /// False when the name has no replacement.
    bool Lookup(const QString& name, QString& value) const;
    /// Adds the first name and value of every "!ENTITY" tag at the reader's level, converted by
    /// converter (opened to "UTF-16LE"). May throw DllProxyException (see CCharsetConverter).
    void AddDeclarations(CTagReader& reader, CCharsetConverter& converter);
    qsizetype Count() const { return m_map.size(); }
    /// The length of the longest name that has a replacement (a longer one has none).
    qsizetype LongestName() const { return m_longestName; }

private:
    QHash<QString, QString> m_map;
    qsizetype m_longestName = 0;
};

/// Replaces each "&name;" of text: "&#" and decimal digits or "&#x" and hexadecimal digits give
/// that character (a surrogate pair beyond U+FFFF), any other name its replacement in map.
/// A name not in the map, or a number that is no character, is left as it stands.
QString DecodeEntities(const QString& text, const CEntityMap& map);
/// Writes double quote, "&", single quote, "<" and ">" as entities.
QString EncodeEntities(const QString& text);

/// Bytes in a code page as a wide string; code page 1200 means the bytes already are
/// UTF-16 (little-endian) and are taken as they are.
QString BytesToWideText(const QByteArray& bytes, int codePage);
/// The reverse; code page 1200 gives the UTF-16 little-endian bytes unchanged.
QByteArray WideTextToBytes(const QString& text, int codePage);
/// Bytes through a converter opened to "UTF-16LE"; false when the conversion fails.
bool ConvertToWideText(CCharsetConverter& converter, const QByteArray& bytes, QString& text);
/// text without the characters of chars at either end.
QString TrimCharacters(const QString& text, const QString& chars);
