// The markup parsers: HTML with its script-section variants ASP and PHP, and the simpler Sgml
// and XML. One scanner serves all five; MarkupKind selects the differences.
#include "editlib/syntax/LineParsers.h"
#include "editlib/syntax/ParserKit.h"

using namespace syntax_detail;

namespace {

// Colours one line of markup, keeping the open tag, string, comment, entity or script section as
// cookie bits. For each code unit the step first lets an open string or comment consume it, then
// tries the end of a section, and only then passes it to the script or the markup rules. A word
// stays open in s.wordStart until a code unit that cannot belong to it arrives, or until the loop
// ends inside a tag. A parser object serves a single run over one line, and its result is the
// cookie for the next line.
enum : quint32 {
    kMarkupLineComment = 0x1,   // ASP and PHP script sections
    kTag = 0x2,
    kComment = 0x4,       // "<!--"; in a PHP section "/*"
    kMarkupString = 0x8,
    kSingleString = 0x10,
    kEntity = 0x20,
    kScript = 0x40,       // HTML, ASP: script section; PHP: variable
    kPhpSection = 0x80,
};

enum class MarkupKind { HTML, ASP, PHP, Sgml, XML };

struct Markup {
    MarkupKind kind;
    bool html() const { return kind == MarkupKind::HTML || kind == MarkupKind::ASP || kind == MarkupKind::PHP; }
    bool sgmlOrXml() const { return !html(); }
    /// The bit of a script section, or 0.
    quint32 sectionBit() const
    {
        if (kind == MarkupKind::PHP)
            return kPhpSection;
        return html() ? quint32(kScript) : 0u;
    }
    // 0x8E is 0x80 + 0x08 + 0x04 + 0x02: section, double-quoted string, comment and tag. 0x4E has
    // 0x40 as the section bit instead. Line comments, single-quoted strings and entities therefore
    // end with the line, and so does the PHP variable bit.
    quint32 keptAtEnd() const { return kind == MarkupKind::PHP ? 0x8Eu : 0x4Eu; }
    // Narrower than keptAtEnd: an empty line also ends an open tag or double-quoted string. PHP
    // keeps 0x84, HTML and ASP 0x44, Sgml and XML 0x04.
    quint32 keptOnEmptyLine() const
    {
        return kind == MarkupKind::PHP ? (kComment | kPhpSection) : html() ? (kComment | kScript) : kComment;
    }
};

const ListSet kAspScriptLists{{KeywordListId::ASPScript, ColorKeyword}};
const ListSet kPhpLists{{KeywordListId::PHP1, ColorKeyword},
                        {KeywordListId::PHP2, ColorOperator},
                        {KeywordListId::PHP3, ColorUserList2}};

/// The lists of Sgml or XML inside a tag; after the loop the entity list as well.
ListSet TagLists(MarkupKind kind, bool withEntities)
{
    ListSet lists = kind == MarkupKind::Sgml
        ? ListSet{{KeywordListId::Sgml1, ColorKeyword}, {KeywordListId::Sgml2, ColorUserList1}}
        : ListSet{{KeywordListId::XML1, ColorKeyword}, {KeywordListId::XML2, ColorUserList1}};
    // Appends at count, so the ListSet needs room for a third entry.
    if (withEntities)
        lists.lists[std::size_t(lists.count++)] = {KeywordListId::HtmlEntity, ColorUserList2};
    return lists;
}

// A full stop belongs to the word whatever its neighbours are, so "index.html" is looked up as one
// word.
bool IsMarkupWordPart(char16_t c)
{
    return IsWordCharAt(c) || c == u'.';
}

class MarkupParser {
public:
    MarkupParser(MarkupKind kind, quint32 cookie, const char16_t* chars, int length, TextColorBlock* blocks,
                 int& blockCount)
        : m{kind}, m_cookie(cookie), m_line(chars, length, blocks, blockCount)
    {
    }

    quint32 run();

private:
    int redefineColor(int p) const;
    // HTML is left out because the contents of its script section are not scanned; step and
    // redefineColor handle that case apart.
    bool inSection() const { return m.sectionBit() && m.kind != MarkupKind::HTML && (m_cookie & m.sectionBit()); }
    /// Classifies the open word at a word end; true when it got a block (and so ends).
    bool classifyAtWordEnd(int end);
    void classifyAfterLoop();
    /// A word in an HTML tag: a tag name right after "<" or "/", or an attribute; -1 otherwise.
    int htmlTagWordColor(int start, int end) const
    {
        // "td" has "<" before it in "<td" and "/" in "</td", so both can match the tag list. In
        // "<a td" it follows a space and can only be an attribute.
        const char16_t before = m_line.at(start - 1);
        if ((before == u'<' || before == u'/') && m_line.inList(KeywordListId::HtmlTag, start, end))
            return ColorKeyword;
        return m_line.inList(KeywordListId::HtmlAttribute, start, end) ? int(ColorUserList1) : -1;
    }
    /// One code unit of the line.
    StepResult step(int i);
    /// A code unit of an ASP or PHP script section; false when it starts a line comment.
    bool scriptCharacter(int i, char16_t c, char16_t before);
    /// A code unit of markup outside strings, comments and sections (only with blocks).
    void markupCharacter(int i, char16_t c);
    /// The word step: a word part starts or continues the word, anything else ends an open word
    /// when it gets a block.
    void wordStep(int i, char16_t c)
    {
        if (IsMarkupWordPart(c)) {
            if (s.wordStart < 0)
                s.wordStart = i;
        } else if (s.wordStart >= 0) {
            // The result is not needed: classifyAtWordEnd drops the word itself once it is
            // finished with it, and otherwise wordStart keeps its value.
            classifyAtWordEnd(i);
        }
    }
    void dropWord() { s.wordStart = -1; }

    Markup m;
    quint32 m_cookie;
    LineScan m_line;
    ScanState s;
};

// Tests the inner states before the outer ones. A string inside a tag gives 0x0A and shows as a
// string; when it closes, 0x02 is left and the tag colour returns.
int MarkupParser::redefineColor(int p) const
{
    if (m_cookie & (kMarkupLineComment | kComment))
        return ColorComment;
    if (m_cookie & (kMarkupString | kSingleString))
        return ColorString;
    if (m_cookie & kTag)
        return ColorPreprocessor;
    if (m.kind == MarkupKind::HTML && (m_cookie & kScript))
        return ColorFunctionName;
    if (inSection())
        return ColorNormalText;
    return IsMarkupWordPart(m_line.at(p)) ? ColorNormalText : ColorOperator;
}

bool MarkupParser::classifyAtWordEnd(int end)
{
    const int start = s.wordStart;
    LineScan& line = m_line;
    int color = -1;
    // A section can open inside a tag without clearing kTag. While both bits are set, words follow
    // the tag rules below.
    if (inSection() && !(m_cookie & kTag)) {
        if (m.kind == MarkupKind::PHP && (m_cookie & kScript))
            line.addBlock(start, ColorUserList1);
        color = ListColorOf(line, m.kind == MarkupKind::ASP ? kAspScriptLists : kPhpLists, start, end);
        if (color < 0 && line.isNumber(start, end))
            color = ColorNumber;
        // Tried last, so a listed word before a parenthesis keeps the colour of its list.
        if (color < 0 && line.parenthesisFollows(end))
            color = ColorFunctionName;
    } else if (m_cookie & kTag) {
        color = m.html() ? htmlTagWordColor(start, end) : ListColorOf(line, TagLists(m.kind, false), start, end);
        if (color < 0 && line.isNumber(start, end))
            color = ColorNumber;
    } else if (m_cookie & kEntity) {
        if (line.inList(KeywordListId::HtmlEntity, start, end))
            color = ColorUserList2;
    } else if (m.html()) {
        // Outside tags and entities an HTML word ends without a colour of its own.
        dropWord();
        // The word is done although it got no block, so it is dropped here and the result is still
        // false.
        s.recolorFromPrevious();
        return false;
    } else if (line.isNumber(start, end)) {
        color = ColorNumber;
    }
    // Without a colour nothing changes, and wordStart stays set.
    if (color < 0)
        return false;
    line.addBlock(start, color);
    dropWord();
    s.recolorFromPrevious();
    return true;
}

// Handles a word that the end of the scan cut off inside a tag; outside a tag such a word gets no
// block. For HTML it also tries the entity list and a following parenthesis, which
// classifyAtWordEnd does not do for tag words.
void MarkupParser::classifyAfterLoop()
{
    if (s.wordStart < 0 || !(m_cookie & kTag))
        return;
    const int start = s.wordStart;
    const int end = s.i;
    LineScan& line = m_line;
    int color = -1;
    if (m.html()) {
        color = htmlTagWordColor(start, end);
        if (color < 0 && line.inList(KeywordListId::HtmlEntity, start, end))
            color = ColorUserList2;
        if (color < 0 && line.isNumber(start, end))
            color = ColorNumber;
        if (color < 0 && line.parenthesisFollows(end))
            color = ColorFunctionName;
    } else {
        color = ListColorOf(line, TagLists(m.kind, true), start, end);
        if (color < 0 && line.isNumber(start, end))
            color = ColorNumber;
    }
    if (color >= 0)
        line.addBlock(start, color);
}

bool MarkupParser::scriptCharacter(int i, char16_t c, char16_t before)
{
    LineScan& line = m_line;
    if (m.kind == MarkupKind::ASP) {
        // In ASP the apostrophe starts a comment rather than a string. Returning false makes step
        // end the line, so the rest stays in the comment colour.
        if (c == u'\'') {
            line.addBlock(i, ColorComment);
            m_cookie |= kMarkupLineComment;
            return false;
        }
        if (c == u'"') {
            line.addBlock(i, ColorString);
            // The string bit is set even without blocks, because it is carried to the next line;
            // the word step only serves colours.
            m_cookie |= kMarkupString;
        } else if (line.hasBlocks()) {
            wordStep(i, c);
        }
        return true;
    }
    // PHP
    if (i > 0 && c == u'/' && before == u'/') {
        // The second slash reveals the comment, so its block starts one position back. "#" below
        // is complete in itself and starts its block at i.
        line.addBlock(s.prev, ColorComment);
        m_cookie |= kMarkupLineComment;
        return false;
    }
    if (c == u'#') {
        line.addBlock(i, ColorComment);
        m_cookie |= kMarkupLineComment;
        return false;
    }
    if (i > 0 && c == u'*' && before == u'/') {
        line.addBlock(s.prev, ColorComment);
        m_cookie |= kComment;
        s.commentJustOpened = true;
    } else if (c == u'"') {
        line.addBlock(i, ColorString);
        m_cookie |= kMarkupString;
    } else if (c == u'\'' && (i == 0 || !IsWordCharAt(before))) {
        line.addBlock(i, ColorString);
        m_cookie |= kSingleString;
    } else {
        s.commentJustOpened = false;
        if (line.hasBlocks()) {
            // Has to run before the variable bit is cleared below. In "$foo=" the "$" sets the bit
            // and the word starts at 1; the "=" ends the word while the bit is still set, so the
            // name gets the variable colour, and only then is the bit removed.
            wordStep(i, c);
            if (c == u'$') {
                m_cookie |= kScript;
                dropWord();
            } else if (!IsWordCharAt(c)) {
                m_cookie &= ~kScript;
            }
        }
    }
    return true;
}

void MarkupParser::markupCharacter(int i, char16_t c)
{
    LineScan& line = m_line;
    // The open word is classified first, under the state it was read in. In "&amp;" the word
    // starts at 1, and the ";" at 4 looks it up in the entity list before the entity bit is
    // cleared below.
    wordStep(i, c);
    const bool inTag = m_cookie & kTag;
    if (m.html()) {
        // Serves plain HTML: for ASP and PHP, step has already taken "<?" and "<%".
        if (c == u'<' && (line.at(i + 1) == u'?' || line.at(i + 1) == u'%')) {
            line.addBlock(i, ColorFunctionName);
            m_cookie |= kScript;
            dropWord();
        } else if (c == u'<') {
            // Two blocks split the bracket from the tag: for "<b>" at 0 the operator colour starts
            // at 0 and the tag colour at 1.
            line.addBlock(i, ColorOperator);
            line.addBlock(i + 1, ColorPreprocessor);
            m_cookie |= kTag;
            dropWord();
        } else if (inTag && c == u'>') {
            m_cookie &= ~kTag;
            dropWord();
            s.recolorFromPrevious();
        } else if (c == u'&') {
            // No block is added yet, since the name is coloured only if the entity list knows it.
            m_cookie |= kEntity;
            dropWord();
        } else if ((m_cookie & kEntity) && c == u';') {
            m_cookie &= ~kEntity;
            dropWord();
        }
        return;
    }
    if (c == u'<' || c == u'{') {
        // Sgml starts the tag colour after the opening character, XML on it.
        line.addBlock(m.kind == MarkupKind::Sgml ? i + 1 : i, ColorPreprocessor);
        m_cookie |= kTag;
        dropWord();
    } else if (inTag && (c == u'>' || c == u'}')) {
        m_cookie &= ~kTag;
        dropWord();
        // Sgml colours the closing character again as an operator; XML leaves it the tag colour.
        if (m.kind == MarkupKind::Sgml)
            s.recolorFromPrevious();
        else
            s.redefine = true;
    } else if (c == u'&') {
        m_cookie |= kEntity;
        dropWord();
    } else if ((m_cookie & kEntity) && c == u';') {
        m_cookie &= ~kEntity;
        dropWord();
    }
}

StepResult MarkupParser::step(int i)
{
    LineScan& line = m_line;
    const int n = line.length();
    const char16_t c = line.at(i);
    const char16_t before = line.at(i - 1);
    const quint32 section = m.sectionBit();
    // In XML a backslash in a string is ordinary text, so the last quote of "C:\" closes it.
    const bool escapes = m.kind != MarkupKind::XML;

    if (m_cookie & kMarkupString) {
        if (c == u'"' && !(escapes && IsEscapedQuote(line, i))) {
            m_cookie &= ~kMarkupString;
            s.redefine = true;
        }
    } else if (m_cookie & kSingleString) {
        if (c == u'\'' && !(escapes && IsEscapedQuote(line, i))) {
            m_cookie &= ~kSingleString;
            s.redefine = true;
        }
    } else if ((m_cookie & kComment) && m.kind == MarkupKind::PHP && (m_cookie & kPhpSection)) {
        if (i >= 1 && c == u'/' && before == u'*' && !s.commentJustOpened) {
            m_cookie &= ~kComment;
            s.redefine = true;
        }
        s.commentJustOpened = false;
    } else if (m_cookie & kComment) {
        // The two dashes may be those of the opening mark, so "<!-->" closes at index 4. The test
        // on i keeps i - 2 inside the line.
        if (i > 1 && c == u'>' && before == u'-' && line.at(i - 2) == u'-') {
            m_cookie &= ~kComment;
            s.redefine = true;
        }
    } else if (section && (m_cookie & section) && i > 0 && c == u'>' && (before == u'?' || before == u'%')) {
        // Reached only when no string or comment is open, so "?>" inside either does not end the
        // section. Both closing marks are accepted, whichever mark opened it.
        m_cookie &= ~section;
        s.redefine = true;
    } else if (m.kind == MarkupKind::HTML && (m_cookie & kScript)) {
        // The rest of an HTML script section is not looked at.
    } else if (inSection()) {
        if (!scriptCharacter(i, c, before))
            return StepResult::EndLine;
    } else {
        // In HTML, ASP and PHP text outside tags, quotes are plain punctuation; in Sgml and XML
        // they open a string anywhere.
        const bool quotesHere = m.sgmlOrXml() || (m_cookie & kTag);
        if (quotesHere && c == u'"') {
            line.addBlock(i, ColorString);
            m_cookie |= kMarkupString;
        } else if (quotesHere && c == u'\'' && (i == 0 || !IsWordCharAt(before))) {
            line.addBlock(i, ColorString);
            m_cookie |= kSingleString;
        } else if (c == u'<' && n - i >= 4 && line.at(i + 1) == u'!' && line.at(i + 2) == u'-'
                   && line.at(i + 3) == u'-') {
            // Tested ahead of the general "<" rule, which would open a tag. The comment also ends
            // a tag that is still open.
            line.addBlock(i, ColorComment);
            m_cookie &= ~kTag;
            m_cookie |= kComment;
            // Scanning goes on after the four characters.
            s.prev = i + 3;
            // For "<!-- x" at 0 this sets prev to 3 and i to 4. Moved tells ScanLine that the
            // position has already been set.
            s.i = i + 4;
            return StepResult::Moved;
        } else if ((m.kind == MarkupKind::ASP || m.kind == MarkupKind::PHP) && c == u'<'
                   && (line.at(i + 1) == u'?' || line.at(i + 1) == u'%')) {
            // The opening mark itself takes the normal text colour, and from the next code unit on
            // the script rules apply.
            line.addBlock(i, ColorNormalText);
            m_cookie |= section;
            dropWord();
        } else if (line.hasBlocks()) {
            markupCharacter(i, c);
        }
    }
    return StepResult::Advance;
}

quint32 MarkupParser::run()
{
    if (m_line.length() == 0)
        return m_cookie & m.keptOnEmptyLine();
    // The callbacks read and change the same m_cookie and s that ScanLine is given, so each change
    // of state is seen by the next code unit.
    ScanLine(
        m_line, s, m_cookie, true, [this](int p) { return redefineColor(p); }, [this](int i) { return step(i); });
    classifyAfterLoop();
    return m_cookie & m.keptAtEnd();
}

} // namespace

// The parser is a temporary, so what has to outlive the line is in the returned cookie.
quint32 ParseHTMLLine(quint32 cookie, const char16_t* chars, int length, TextColorBlock* blocks, int& blockCount)
{
    return MarkupParser(MarkupKind::HTML, cookie, chars, length, blocks, blockCount).run();
}

quint32 ParseASPLine(quint32 cookie, const char16_t* chars, int length, TextColorBlock* blocks, int& blockCount)
{
    return MarkupParser(MarkupKind::ASP, cookie, chars, length, blocks, blockCount).run();
}

quint32 ParsePHPLine(quint32 cookie, const char16_t* chars, int length, TextColorBlock* blocks, int& blockCount)
{
    return MarkupParser(MarkupKind::PHP, cookie, chars, length, blocks, blockCount).run();
}

quint32 ParseSgmlLine(quint32 cookie, const char16_t* chars, int length, TextColorBlock* blocks, int& blockCount)
{
    return MarkupParser(MarkupKind::Sgml, cookie, chars, length, blocks, blockCount).run();
}

// XML differs from Sgml in its keyword lists, in where the tag colour starts and ends, and in the
// backslash rule for strings.
quint32 ParseXMLLine(quint32 cookie, const char16_t* chars, int length, TextColorBlock* blocks, int& blockCount)
{
    return MarkupParser(MarkupKind::XML, cookie, chars, length, blocks, blockCount).run();
}
