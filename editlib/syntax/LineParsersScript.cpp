// The parsers of script and configuration languages: the one-pass scanner of the C parser with
// the comment, string and state rules of each language.
#include "editlib/syntax/LineParsers.h"
#include "editlib/syntax/ParserKit.h"

#include <array>

using namespace syntax_detail;

namespace {

// These bits make up the cookie: each parser receives the state left by the line above and returns
// the state for the line below. Several bits change meaning with the language; 0x20 is a brace
// comment in Pascal but a section name in INI, so a cookie is only valid for the parser that
// produced it. Each value is a single bit, so states can combine, as 0x20 and 0x40 do inside a CSS
// property value.
enum : quint32 {
    kScriptLineComment = 0x1,
    kLabel = 0x2,          // Batch: label; InnoSetup: preprocessor line
    kScriptBlockComment = 0x4,   // Pascal, InnoSetup "(*"; AutoLISP, SIOD ";|"; CSS "/*"; Batch TEXT block
    kScriptString = 0x8,
    kScriptCharLiteral = 0x10,
    kState20 = 0x20,       // Pascal, InnoSetup brace comment; Ruby variable; INI section; CSS braces
    kState40 = 0x40,       // InnoSetup section header; INI key name; CSS property value
};

/// The word rule of the C parser: a word character, or a full stop between two code units that
/// are not word-start characters; with allFullStops every full stop.
bool IsWordPart(const LineScan& line, int p, bool allFullStops)
{
    const char16_t c = line.at(p);
    if (IsWordCharAt(c))
        return true;
    if (c != u'.')
        return false;
    // A full stop at position 0 fails the test p > 0 and counts as an operator unless allFullStops
    // is set. At the last position the right neighbour is read one place past the line, so at()
    // has to accept that index.
    return allFullStops || (p > 0 && !IsWordStartCharAt(line.at(p - 1)) && !IsWordStartCharAt(line.at(p + 1)));
}

/// Ends a string (bit 0x8) or character literal (bit 0x10) at the closing quote. True when the
/// line's cookie was in one of them (the code unit is then used up).
bool EndQuoted(const LineScan& line, ScanState& s, quint32& cookie, bool escapes = true)
{
    // Callers ask this before StartQuoted within the same step. An opening quote therefore sets
    // its bit after this test has run, and is not mistaken for its own closing quote.
    const int i = s.i;
    const char16_t c = line.at(i);
    // While the string bit is set, only a double quote is examined, so the apostrophe in "it's"
    // neither ends the string nor opens a character literal.
    if (cookie & kScriptString) {
        if (c == u'"' && !(escapes && IsEscapedQuote(line, i))) {
            cookie &= ~kScriptString;
            // The closing quote keeps the string colour; the redefine flag asks for a fresh colour
            // for what follows it.
            s.redefine = true;
        }
        return true;
    }
    if (cookie & kScriptCharLiteral) {
        if (c == u'\'' && !(escapes && IsEscapedQuote(line, i))) {
            cookie &= ~kScriptCharLiteral;
            s.redefine = true;
        }
        return true;
    }
    return false;
}

/// Starts a string at a double quote or a character literal at a single quote that does not
/// follow a word character. True when it did.
bool StartQuoted(LineScan& line, int i, quint32& cookie, bool charLiterals = true)
{
    const char16_t c = line.at(i);
    if (c == u'"') {
        line.addBlock(i, ColorString);
        cookie |= kScriptString;
        return true;
    }
    // An apostrophe inside a word, as in don't, opens nothing. The test i == 0 comes first so that
    // the code unit before the line is not consulted.
    if (charLiterals && c == u'\'' && (i == 0 || !IsWordCharAt(line.at(i - 1)))) {
        line.addBlock(i, ColorString);
        cookie |= kScriptCharLiteral;
        return true;
    }
    return false;
}

/// True when the line holds text (any case, ASCII letters) at i, all of it within the line.
bool HasTextAt(const LineScan& line, int i, std::u16string_view text)
{
    // The bounds test works on the remaining length: with i = 4 in a line of 6 code units, 2 are
    // left and a text of 4 fails.
    if (i < 0 || line.length() - i < int(text.size()))
        return false;
    for (std::size_t k = 0; k < text.size(); ++k) {
        char16_t c = line.at(i + int(k));
        // Only the line's code unit is raised to upper case, so the text argument must be given in
        // capitals; one with small letters could not match.
        if (c >= u'a' && c <= u'z')
            c = char16_t(c - (u'a' - u'A'));
        if (c != text[k])
            return false;
    }
    return true;
}

// ---- Python, Shell, TCL, Perl, Ruby, Fortran, TEX and Basic --------------------------------

enum class FunctionRule { Parenthesis, DollarNext, None };

// The defaults are the rules of Python, Shell and TCL, which add nothing but their keyword lists.
// The other languages change single fields. ParseScript only reads this struct, so one constant
// object per language serves every line.
struct ScriptRules {
    char16_t commentChar = u'#';
    bool perlDollarHash = false;      ///< "$#" is no comment
    bool rubyVariables = false;       ///< "$" and "@" start a variable (bit 0x20)
    bool fortranColumnC = false;      ///< "C" or "c" at position 0 starts a comment
    bool allFullStops = false;        ///< every full stop is a word character
    bool basicQuotes = false;         ///< no character literals, strings without escapes
    bool carryWithBackslash = true;   ///< end of line as C; otherwise only bit 0x4 continues
    FunctionRule functionRule = FunctionRule::Parenthesis;
    ListSet lists;
};

void ClassifyScriptWord(LineScan& line, const ScriptRules& rules, int start, int end)
{
    // Keyword lists and numbers are tried before the parenthesis rule, so a keyword followed by
    // "(" keeps its keyword colour. With the other two function rules the parenthesis is ignored.
    if (ClassifyWord(line, rules.lists, rules.functionRule == FunctionRule::Parenthesis, start, end))
        return;
    // Reached only by words that are neither in a list nor numbers. The dollar sign must follow
    // directly, since end is the first position after the word; it may be one past the line.
    if (rules.functionRule == FunctionRule::DollarNext && line.at(end) == u'$')
        line.addBlock(start, ColorFunctionName);
}

/// The redefine colours that every parser of this family starts with: comments, then strings
/// and character literals; -1 when neither applies.
int QuotedOrCommentColor(quint32 cookie, quint32 commentBits)
{
    // The caller passes the comment bits because 0x20 means a comment in the Pascal family only.
    // Comments win over strings if both kinds of bit are set.
    if (cookie & commentBits)
        return ColorComment;
    if (cookie & (kScriptString | kScriptCharLiteral))
        return ColorString;
    return -1;
}

// ScanLine drives the two main lambdas: step advances the state by one code unit, and
// redefineColor names the colour that the current state calls for at a position. They share the
// cookie, the scan state and the line by reference, so a bit changed in step is seen at once by
// redefineColor.
quint32 ParseScript(const ScriptRules& rules, quint32 cookie, const char16_t* chars, int length,
                    TextColorBlock* blocks, int& blockCount)
{
    LineScan line(chars, length, blocks, blockCount);
    // An empty line drops an open string or line comment; the block comment bit alone passes
    // through.
    if (line.length() == 0)
        return cookie & kScriptBlockComment;

    ScanState s;
    const auto classify = [&](int start, int end) { ClassifyScriptWord(line, rules, start, end); };
    const auto redefineColor = [&](int p) {
        const int color = QuotedOrCommentColor(cookie, kScriptLineComment | kScriptBlockComment);
        if (color >= 0)
            return color;
        if (rules.rubyVariables && (cookie & kState20))
            return int(ColorUserList1);
        return int(IsWordPart(line, p, rules.allFullStops) ? ColorNormalText : ColorOperator);
    };
    const auto step = [&](int i) {
        const char16_t c = line.at(i);
        // Quoted text comes before every other rule, so the "#" in "a#b" stays part of the string.
        if (EndQuoted(line, s, cookie, !rules.basicQuotes))
            return StepResult::Advance;
        if (rules.rubyVariables && (cookie & kState20)) {
            // A variable runs to the first code unit that is no word character.
            if (IsWordCharAt(c))
                return StepResult::Advance;
            // Control falls through after the variable ends, because the code unit that ended it
            // may itself start a comment, a string or another variable.
            cookie &= ~kState20;
            s.recolorFromPrevious();
        }
        // The preceding dollar sign is looked at only when the Perl rule is on and the code unit
        // is the comment character, so at position 0 a Perl "#" reads at(-1).
        const bool comment = (c == rules.commentChar && !(rules.perlDollarHash && line.at(i - 1) == u'$'))
                             || (rules.fortranColumnC && i == 0 && (c == u'C' || c == u'c'));
        if (comment) {
            line.addBlock(i, ColorComment);
            cookie |= kScriptLineComment;
            return StepResult::EndLine;
        }
        // Any other "#" has already returned as a comment, so in Perl only the one in "$#" gets
        // here and is coloured as an operator. In the next branch StartQuoted does its work inside
        // the condition, and its empty body keeps the opening quote away from WordStep.
        if (rules.perlDollarHash && c == u'#') {
            line.addBlock(i, ColorOperator);
            s.recolorFromPrevious();
        } else if (StartQuoted(line, i, cookie, !rules.basicQuotes)) {
        } else if (rules.rubyVariables && (c == u'$' || c == u'@')) {
            line.addBlock(i, ColorUserList1);
            cookie |= kState20;
        } else if (line.hasBlocks()) {
            WordStep(s, IsWordPart(line, i, rules.allFullStops), classify);
        }
        return StepResult::Advance;
    };
    ScanLine(line, s, cookie, true, redefineColor, step);
    // A word that touches the end of the line has no following code unit to end it, so it is
    // classified here.
    if (s.wordStart >= 0)
        classify(s.wordStart, s.i);
    // This function does not set the block comment bit itself. For TEX and Basic, which turn the
    // backslash rule off, a string or comment begun on this line therefore ends with it.
    return rules.carryWithBackslash ? CookieAfterLine(line, cookie) : (cookie & kScriptBlockComment);
}

// The rules come in by value, so the caller may pass {} for the defaults or a local object it has
// just filled in.
ScriptRules WithLists(ScriptRules rules, std::initializer_list<ListColor> lists)
{
    rules.lists = ListSet(lists);
    return rules;
}

// ---- Pascal and InnoSetup -----------------------------------------------------------------

quint32 ParsePascalFamily(bool innoSetup, quint32 cookie, const char16_t* chars, int length,
                          TextColorBlock* blocks, int& blockCount)
{
    LineScan line(chars, length, blocks, blockCount);
    const int n = line.length();
    // Both comment forms, "(*" and the brace, last across an empty line; strings, section headers
    // and preprocessor lines do not.
    if (n == 0)
        return cookie & (kScriptBlockComment | kState20);

    static const ListSet kPascalLists{{KeywordListId::Pascal, ColorKeyword}};
    static const ListSet kInnoSetupLists{{KeywordListId::InnoSetup1, ColorKeyword},
                                         {KeywordListId::InnoSetup2, ColorUserList1}};
    // A line continued from a "(*" comment still counts as being at its first character, since 0x4
    // is masked out. A cookie of 0x20, an open brace comment, makes this false. Only the InnoSetup
    // line starts use the flag.
    bool firstChar = (cookie & ~kScriptBlockComment) == 0;
    ScanState s;
    const auto classify = [&](int start, int end) {
        ClassifyWord(line, innoSetup ? kInnoSetupLists : kPascalLists, true, start, end);
    };
    const auto redefineColor = [&](int p) {
        const int color = QuotedOrCommentColor(cookie, kScriptLineComment | kScriptBlockComment | kState20);
        if (color >= 0)
            return color;
        if (innoSetup && (cookie & kLabel))
            return int(ColorPreprocessor);
        if (innoSetup && (cookie & kState40))
            return int(ColorFunctionName);
        return int(IsWordPart(line, p, false) ? ColorNormalText : ColorOperator);
    };
    const auto step = [&](int i) {
        const char16_t c = line.at(i);
        const char16_t before = line.at(i - 1);
        // The order of this chain is the nesting rule. Open strings and comments come first, so
        // quotes inside a comment start no string and comment marks inside a string start no
        // comment. The body is empty because EndQuoted has already changed the state.
        if (EndQuoted(line, s, cookie)) {
        } else if (cookie & kScriptBlockComment) {
            // "(*)" opens a comment without closing it.
            if (c == u')' && before == u'*' && line.at(i - 2) != u'(') {
                cookie &= ~kScriptBlockComment;
                s.redefine = true;
            }
        } else if (cookie & kState20) {
            if (c == u'}') {
                cookie &= ~kState20;
                s.redefine = true;
            }
        } else if (i > 0 && c == u'/' && before == u'/') {
            // The comment is recognised at the second slash, so its block is placed back at s.prev
            // to colour the first slash too. The "(*" branch below does the same for its
            // parenthesis.
            line.addBlock(s.prev, ColorComment);
            cookie |= kScriptLineComment;
            return StepResult::EndLine;
        } else if (innoSetup && (cookie & kState40)) {
            if (c == u']') {
                cookie &= ~kState40;
                s.redefine = true;
            }
        } else if (StartQuoted(line, i, cookie)) {
        } else if (i > 0 && c == u'*' && before == u'(') {
            line.addBlock(s.prev, ColorComment);
            cookie |= kScriptBlockComment;
        } else if (c == u'{') {
            line.addBlock(i, ColorComment);
            cookie |= kState20;
        } else {
            if (innoSetup && firstChar) {
                // A comment begun here is completed at the next position.
                const struct {
                    char16_t c;
                    int color;
                    quint32 state;
                } kLineStarts[] = {{u';', ColorComment, kScriptLineComment},
                                   {u'#', ColorPreprocessor, kLabel},
                                   {u'[', ColorFunctionName, kState40}};
                // A match returns without clearing firstChar, and blanks do not clear it either.
                // In "[Setup] ; note" the bracket opens the header, "]" closes it, the blank
                // leaves the flag alone, and ";" is still matched as a comment start.
                for (const auto& start : kLineStarts) {
                    if (c == start.c) {
                        line.addBlock(i, start.color);
                        cookie |= start.state;
                        return StepResult::Advance;
                    }
                }
                if (!IsSpaceCharAt(c))
                    firstChar = false;
            }
            if (line.hasBlocks())
                WordStep(s, IsWordPart(line, i, false), classify);
        }
        return StepResult::Advance;
    };
    ScanLine(line, s, cookie, true, redefineColor, step);
    if (s.wordStart >= 0)
        classify(s.wordStart, s.i);
    // A backslash as the last code unit passes the whole cookie on, open strings included.
    // Otherwise only the two comment bits survive. The early return for empty lines guarantees
    // that n - 1 is a valid position.
    return line.at(n - 1) == u'\\' ? cookie : (cookie & (kScriptBlockComment | kState20));
}

// ---- AutoLISP and SIOD --------------------------------------------------------------------

quint32 ParseLispFamily(bool siod, quint32 cookie, const char16_t* chars, int length, TextColorBlock* blocks,
                        int& blockCount)
{
    LineScan line(chars, length, blocks, blockCount);
    if (line.length() == 0)
        return cookie & kScriptBlockComment;

    static const ListSet kAutoLispLists{{KeywordListId::AutoLISP, ColorKeyword}};
    static const ListSet kSiodLists{{KeywordListId::SIOD1, ColorKeyword},
                                    {KeywordListId::SIOD2, ColorUserList1},
                                    {KeywordListId::SIOD3, ColorUserList2}};
    ScanState s;
    // This flag lives for one line only, so a parameter list on the line after the defun is judged
    // afresh.
    bool defunSeen = false;
    const auto classify = [&](int start, int end) {
        // In "(defun area (r)", if the list holds "defun", the flag is set at that word. Then "r"
        // follows a parenthesis but gets no function colour. Without the flag every first
        // parameter would look like a call. A word directly followed by "(" is coloured in either
        // case.
        if (const int color = ListColorOf(line, siod ? kSiodLists : kAutoLispLists, start, end); color >= 0) {
            // After a keyword that begins with "defun" (any case), an opening parenthesis before
            // a word no longer makes it a function name.
            defunSeen = defunSeen || (end - start >= 5 && HasTextAt(line, start, u"DEFUN"));
            line.addBlock(start, color);
        } else if (line.isNumber(start, end))
            line.addBlock(start, ColorNumber);
        else if ((!defunSeen && line.previousNonSpace(start) == u'(') || line.at(end) == u'(')
            line.addBlock(start, ColorFunctionName);
    };
    const auto redefineColor = [&](int p) {
        const int color = QuotedOrCommentColor(cookie, kScriptLineComment | kScriptBlockComment);
        if (color >= 0)
            return color;
        return int(IsWordPart(line, p, true) ? ColorNormalText : ColorOperator);
    };
    const auto step = [&](int i) {
        const char16_t c = line.at(i);
        const char16_t before = line.at(i - 1);
        if (EndQuoted(line, s, cookie)) {
        } else if (cookie & kScriptBlockComment) {
            // In ";|;" the last semicolon follows a bar, yet that bar belongs to the opening mark.
            // The flag blocks the close for one code unit and is then cleared, so ";|;|;" closes
            // at its fifth code unit.
            if (i >= 1 && c == u';' && before == u'|' && !s.commentJustOpened) {
                cookie &= ~kScriptBlockComment;
                s.redefine = true;
            }
            s.commentJustOpened = false;
        } else if (i > 0 && c == u'|' && before == u';') {
            line.addBlock(s.prev, ColorComment);
            cookie |= kScriptBlockComment;
            s.commentJustOpened = true;
        } else if (i > 0 && before == u';') {
            // A semicolon can only be judged one position later, when it is known whether a bar
            // follows. By then AutoLISP goes back to s.prev to colour the semicolon as well, while
            // SIOD colours from the code unit after it.
            line.addBlock(siod ? i : s.prev, ColorComment);
            cookie |= kScriptLineComment;
            return StepResult::EndLine;
        } else if (StartQuoted(line, i, cookie)) {
        } else {
            s.commentJustOpened = false;
            if (line.hasBlocks())
                WordStep(s, IsWordPart(line, i, true), classify);
        }
        return StepResult::Advance;
    };
    ScanLine(line, s, cookie, true, redefineColor, step);
    if (s.wordStart >= 0)
        classify(s.wordStart, s.i);
    // A trailing backslash has no effect in this family; an open string ends with its line.
    return cookie & kScriptBlockComment;
}

} // namespace

quint32 ParsePythonLine(quint32 cookie, const char16_t* chars, int length, TextColorBlock* blocks, int& blockCount)
{
    // The rules are built on the first call and reused after that. The order of the lists matters:
    // ListColorOf stops at the first list that holds the word, so a word in two lists takes the
    // colour of the earlier one.
    static const ScriptRules rules = WithLists({}, {{KeywordListId::Python1, ColorKeyword},
                                                   {KeywordListId::Python2, ColorUserList1},
                                                   {KeywordListId::Python3, ColorUserList2}});
    return ParseScript(rules, cookie, chars, length, blocks, blockCount);
}

quint32 ParseShellLine(quint32 cookie, const char16_t* chars, int length, TextColorBlock* blocks, int& blockCount)
{
    // Both the "#" comment and the parenthesis rule for function names come from the defaults.
    static const ScriptRules rules = WithLists({}, {{KeywordListId::Shell1, ColorKeyword},
                                                   {KeywordListId::Shell2, ColorUserList1}});
    return ParseScript(rules, cookie, chars, length, blocks, blockCount);
}

quint32 ParseTCLLine(quint32 cookie, const char16_t* chars, int length, TextColorBlock* blocks, int& blockCount)
{
    static const ScriptRules rules = WithLists({}, {{KeywordListId::TCL, ColorKeyword}});
    return ParseScript(rules, cookie, chars, length, blocks, blockCount);
}

quint32 ParsePerlLine(quint32 cookie, const char16_t* chars, int length, TextColorBlock* blocks, int& blockCount)
{
    // A lambda fills in the changed field so that the finished object can still be const and
    // static.
    static const ScriptRules rules = [] {
        ScriptRules r;
        r.perlDollarHash = true;
        return WithLists(r, {{KeywordListId::Perl, ColorKeyword}});
    }();
    return ParseScript(rules, cookie, chars, length, blocks, blockCount);
}

quint32 ParseRubyLine(quint32 cookie, const char16_t* chars, int length, TextColorBlock* blocks, int& blockCount)
{
    // ParseScript colours variables with ColorUserList1, so that colour marks "$" and "@" names
    // here and not words of a keyword list.
    static const ScriptRules rules = [] {
        ScriptRules r;
        r.rubyVariables = true;
        return WithLists(r, {{KeywordListId::Ruby1, ColorKeyword}, {KeywordListId::Ruby2, ColorPreprocessor}});
    }();
    return ParseScript(rules, cookie, chars, length, blocks, blockCount);
}

quint32 ParseFortranLine(quint32 cookie, const char16_t* chars, int length, TextColorBlock* blocks, int& blockCount)
{
    // With the column rule, a line whose first code unit is "c" is a comment as a whole; a
    // statement such as "call f" must be indented to be read as code. A name before "(" gets no
    // function colour, as the same form is also used for arrays.
    static const ScriptRules rules = [] {
        ScriptRules r;
        r.commentChar = u'!';
        r.fortranColumnC = true;
        r.functionRule = FunctionRule::None;
        return WithLists(r, {{KeywordListId::Fortran, ColorKeyword}});
    }();
    return ParseScript(rules, cookie, chars, length, blocks, blockCount);
}

quint32 ParseTEXLine(quint32 cookie, const char16_t* chars, int length, TextColorBlock* blocks, int& blockCount)
{
    // Full stops join words, so "fig.one" is looked up as one word. A line ending in a backslash
    // does not extend its state to the next line, which suits a language where "\\" ends a row.
    static const ScriptRules rules = [] {
        ScriptRules r;
        r.commentChar = u'%';
        r.allFullStops = true;
        r.carryWithBackslash = false;
        r.functionRule = FunctionRule::DollarNext;
        return WithLists(r, {{KeywordListId::TEX1, ColorKeyword}, {KeywordListId::TEX2, ColorUserList1}});
    }();
    return ParseScript(rules, cookie, chars, length, blocks, blockCount);
}

quint32 ParseBasicLine(quint32 cookie, const char16_t* chars, int length, TextColorBlock* blocks, int& blockCount)
{
    // Without escapes, the quote in "C:\" closes the string although a backslash precedes it. A
    // doubled quote needs no rule of its own: in "a""b" the second quote closes, the third opens
    // again, and the text keeps the string colour throughout.
    static const ScriptRules rules = [] {
        ScriptRules r;
        r.commentChar = u'\'';
        r.basicQuotes = true;
        r.carryWithBackslash = false;
        return WithLists(r, {{KeywordListId::Basic, ColorKeyword}});
    }();
    return ParseScript(rules, cookie, chars, length, blocks, blockCount);
}

quint32 ParsePascalLine(quint32 cookie, const char16_t* chars, int length, TextColorBlock* blocks, int& blockCount)
{
    // With false, the line-start rules for ";", "#" and "[" stay off, and the Pascal keyword list
    // is used.
    return ParsePascalFamily(false, cookie, chars, length, blocks, blockCount);
}

quint32 ParseInnoSetupLine(quint32 cookie, const char16_t* chars, int length, TextColorBlock* blocks,
                           int& blockCount)
{
    // True adds the line-start rules and the InnoSetup lists to the Pascal comment and string
    // rules.
    return ParsePascalFamily(true, cookie, chars, length, blocks, blockCount);
}

quint32 ParseAutoLISPLine(quint32 cookie, const char16_t* chars, int length, TextColorBlock* blocks, int& blockCount)
{
    // False selects the AutoLISP list and colours a line comment from its semicolon.
    return ParseLispFamily(false, cookie, chars, length, blocks, blockCount);
}

quint32 ParseSIODLine(quint32 cookie, const char16_t* chars, int length, TextColorBlock* blocks, int& blockCount)
{
    // True selects the three SIOD lists and starts the comment colour one code unit after the
    // semicolon.
    return ParseLispFamily(true, cookie, chars, length, blocks, blockCount);
}

// ---- INI ------------------------------------------------------------------------------------

quint32 ParseINILine(quint32 cookie, const char16_t* chars, int length, TextColorBlock* blocks, int& blockCount)
{
    LineScan line(chars, length, blocks, blockCount);
    if (line.length() == 0)
        return cookie & kScriptBlockComment;

    bool firstChar = (cookie & ~kScriptBlockComment) == 0;
    ScanState s;
    // With no lists and no function names, ClassifyWord can only colour numbers here.
    const auto classify = [&](int start, int end) { ClassifyWord(line, ListSet(), false, start, end); };
    const auto redefineColor = [&](int p) {
        const int color = QuotedOrCommentColor(cookie, kScriptLineComment | kScriptBlockComment);
        if (color >= 0)
            return color;
        if (cookie & kState20)
            return int(ColorFunctionName);
        if (cookie & kState40)
            return int(ColorKeyword);
        return int(IsWordPart(line, p, false) ? ColorNormalText : ColorOperator);
    };
    const auto step = [&](int i) {
        const char16_t c = line.at(i);
        if (EndQuoted(line, s, cookie)) {
        } else if (cookie & kState20) {
            if (c == u']') {
                cookie &= ~kState20;
                s.redefine = true;
            }
        } else if (cookie & kState40) {
            // The key name runs up to the code unit before "=", which then takes its colour from
            // the redefine step.
            if (line.at(i + 1) == u'=') {
                cookie &= ~kState40;
                s.redefine = true;
            }
        } else if (StartQuoted(line, i, cookie)) {
        } else {
            // A section header leaves the flag set: what follows "]" starts a key name.
            if (firstChar) {
                // Semicolons and brackets have a meaning of their own only while firstChar holds.
                // In "ab=c;d" the flag was cleared at "a", so the semicolon is plain value text.
                if (c == u';') {
                    line.addBlock(i, ColorComment);
                    cookie |= kScriptLineComment;
                    return StepResult::EndLine;
                }
                if (c == u'[') {
                    line.addBlock(i, ColorFunctionName);
                    cookie |= kState20;
                    return StepResult::Advance;
                }
                line.addBlock(i, ColorKeyword);
                cookie |= kState40;
                if (!IsSpaceCharAt(c))
                    firstChar = false;
            }
            if (line.hasBlocks())
                WordStep(s, IsWordPart(line, i, false), classify);
        }
        return StepResult::Advance;
    };
    ScanLine(line, s, cookie, true, redefineColor, step);
    if (s.wordStart >= 0)
        classify(s.wordStart, s.i);
    // Section, key and string bits are dropped, so each line is read as a new entry.
    return cookie & kScriptBlockComment;
}

// ---- Batch ----------------------------------------------------------------------------------

namespace {

bool IsBatchWordChar(char16_t c)
{
    // With "@" as a word character, "@echo" reaches the lists as one word, sign included. The full
    // stop keeps a program name and its extension together, which InBatchPrograms relies on.
    return c == u'_' || c == u'@' || c == u'.' || IsWordCharAt(c);
}

/// True when the word is in the second Batch list, also with ".COM" or ".EXE" after an entry.
bool InBatchPrograms(const LineScan& line, int start, int end)
{
    if (line.inList(KeywordListId::Batch2, start, end))
        return true;
    // For "format.com" the suffix matches at position 6, and "format" is looked up alone. The
    // length must exceed 4 so that a name remains in front of the suffix.
    return end - start > 4 && (HasTextAt(line, end - 4, u".COM") || HasTextAt(line, end - 4, u".EXE"))
           && line.inList(KeywordListId::Batch2, start, end - 4);
}

} // namespace

quint32 ParseBatchLine(quint32 cookie, const char16_t* chars, int length, TextColorBlock* blocks, int& blockCount)
{
    LineScan line(chars, length, blocks, blockCount);
    const int n = line.length();
    if (n == 0)
        return cookie & kScriptBlockComment;

    bool firstChar = (cookie & ~kScriptBlockComment) == 0;
    ScanState s;
    const auto classify = [&](int start, int end) {
        if (cookie & kScriptBlockComment) {
            line.addBlock(start, ColorComment);
        } else if (line.inList(KeywordListId::Batch1, start, end)) {
            line.addBlock(start, ColorKeyword);
            // The rest of the line is the label to go to.
            const int wordLength = end - start;
            // HasTextAt only checks that the text begins here, so the length test is what rules
            // out longer words.
            if ((wordLength == 4 && HasTextAt(line, start, u"GOTO"))
                || (wordLength == 5 && HasTextAt(line, start, u"GOSUB")))
                cookie = kLabel;
        } else if (InBatchPrograms(line, start, end)) {
            line.addBlock(start, ColorUserList1);
        } else if (line.inList(KeywordListId::Batch3, start, end)) {
            line.addBlock(start, ColorUserList2);
        } else if (line.isNumber(start, end)) {
            line.addBlock(start, ColorNumber);
        }
    };
    const auto redefineColor = [&](int p) {
        const int color = QuotedOrCommentColor(cookie, kScriptLineComment | kScriptBlockComment);
        if (color >= 0)
            return color;
        if (cookie & kLabel)
            return int(ColorPreprocessor);
        return int(IsBatchWordChar(line.at(p)) ? ColorNormalText : ColorOperator);
    };
    const auto comment = [&](int i) {
        line.addBlock(i, ColorComment);
        cookie |= kScriptLineComment;
        return StepResult::EndLine;
    };
    const auto step = [&](int i) {
        const char16_t c = line.at(i);
        if (EndQuoted(line, s, cookie))
            return StepResult::Advance;
        // This precedes the quote test, so a quote in a label starts no string. One block covers
        // the remaining text, hence the end of the scan.
        if (cookie & kLabel) {
            line.addBlock(i, ColorPreprocessor);
            return StepResult::EndLine;
        }
        if (StartQuoted(line, i, cookie))
            return StepResult::Advance;
        if (firstChar) {
            // firstChar stays set throughout a TEXT block, so these two tests run at each position
            // outside quotes and ENDTEXT is also found after other text.
            if (HasTextAt(line, i, u"TEXT")) {
                line.addBlock(i, ColorComment);
                cookie |= kScriptBlockComment;
                return StepResult::Advance;
            }
            if (HasTextAt(line, i, u"ENDTEXT")) {
                line.addBlock(i, ColorComment);
                // The next code unit, "N", is outside the block and clears firstChar. That keeps
                // the "TEXT" within "ENDTEXT" from opening a new block three positions later.
                cookie &= ~kScriptBlockComment;
                return StepResult::Advance;
            }
            // Inside a TEXT block the rest of a line that began with blanks gets nothing.
            if (cookie & kScriptBlockComment)
                return StepResult::Advance;
            const char16_t next = line.at(i + 1);
            // A blank or the end of the line must follow, so "REMOVE" is no comment.
            if (HasTextAt(line, i, u"REM") && (i + 3 >= n || IsSpaceCharAt(line.at(i + 3))))
                return comment(i);
            // "::x" is a comment: two code units follow the first colon, and the next one is
            // neither a word character nor a blank. ":start" fails the word test and becomes a
            // label below.
            if (c == u':' && n - i - 1 >= 2 && !IsBatchWordChar(next) && !IsSpaceCharAt(next))
                return comment(i);
            if (c == u':') {
                line.addBlock(i, ColorPreprocessor);
                cookie |= kLabel;
                return StepResult::Advance;
            }
            if (IsSpaceCharAt(c))
                return StepResult::Advance;
            firstChar = false;
        }
        if (line.hasBlocks())
            WordStep(s, IsBatchWordChar(c), classify);
        return StepResult::Advance;
    };
    ScanLine(line, s, cookie, true, redefineColor, step);
    if (s.wordStart >= 0)
        classify(s.wordStart, s.i);
    return cookie & kScriptBlockComment;
}

// ---- CSS ------------------------------------------------------------------------------------

quint32 ParseCSSLine(quint32 cookie, const char16_t* chars, int length, TextColorBlock* blocks, int& blockCount)
{
    // Rules and values often span several lines, so the brace and value bits are kept along with
    // the comment bit.
    constexpr quint32 kKept = kScriptBlockComment | kState20 | kState40;
    LineScan line(chars, length, blocks, blockCount);
    if (line.length() == 0)
        return cookie & kKept;

    // The extra characters keep "font-size", "50%" and "1.5em" each in one piece for the lookup.
    const auto isWordChar = [](char16_t c) { return IsWordCharAt(c) || c == u'%' || c == u'-' || c == u'.'; };
    static const ListSet kCssLists{{KeywordListId::CSS1, ColorUserList1}, {KeywordListId::CSS2, ColorUserList2}};
    ScanState s;
    // A property name or value that no list holds stays open: the next word end looks up the
    // text from its start.
    const auto lookUp = [&](int start, int end) {
        const int color = ListColorOf(line, kCssLists, start, end);
        if (color < 0)
            return false;
        line.addBlock(start, color);
        return true;
    };
    const auto redefineColor = [&](int p) {
        if (cookie & kScriptBlockComment)
            return int(ColorComment);
        if (isWordChar(line.at(p)))
            return int((cookie & kState40) ? ColorString : ColorNormalText);
        return int(ColorOperator);
    };
    const auto step = [&](int i) {
        const char16_t c = line.at(i);
        if (cookie & kState20) {
            // A colon starts a value only inside braces, so the one in "a:hover {" changes
            // nothing. The bit is set before the word test further down, which is why a property
            // name is looked up at its own colon.
            if (c == u':')
                cookie |= kState40;
            else if (c == u';')
                cookie &= ~kState40;
            else if (c == u'}')
                cookie &= ~(kState20 | kState40);
        }
        if (cookie & kScriptBlockComment) {
            if (i >= 1 && c == u'/' && line.at(i - 1) == u'*' && !s.commentJustOpened) {
                cookie &= ~kScriptBlockComment;
                s.redefine = true;
            }
            s.commentJustOpened = false;
            return StepResult::Advance;
        }
        if (c == u'{')
            cookie |= kState20;
        if (i > 0 && c == u'*' && line.at(i - 1) == u'/') {
            line.addBlock(s.prev, ColorComment);
            cookie |= kScriptBlockComment;
            s.commentJustOpened = true;
        } else if (line.hasBlocks()) {
            if (isWordChar(c)) {
                // An open word keeps its first start. If a lookup fails, the start stays put and
                // the next lookup covers the longer text, blanks included. Outside a value the
                // word is simply closed.
                if (s.wordStart < 0)
                    s.wordStart = i;
            } else if (s.wordStart >= 0 && (!(cookie & kState40) || lookUp(s.wordStart, i))) {
                s.wordStart = -1;
                s.recolorFromPrevious();
            }
        }
        return StepResult::Advance;
    };
    ScanLine(line, s, cookie, false, redefineColor, step);
    // A value may run to the end of the line without a semicolon, so the text still open is looked
    // up once more.
    if (s.wordStart >= 0 && (cookie & kState40))
        lookUp(s.wordStart, s.i);
    return cookie & kKept;
}
