// The C parser and the eight parsers that follow it step for step, differing only in the rules
// that CLikeRules names.
#include "editlib/syntax/LineParsers.h"
#include "editlib/syntax/ParserKit.h"


using namespace syntax_detail;

namespace {

// Colours one line in a single pass, with the open constructs held as cookie bits and the scan
// position and open word held in a ScanState. Each C-like parser keeps its CLikeRules in a
// function static and hands them to ParseCLike, which gives ScanLine two callbacks: one acts on a
// code unit, the other picks a colour from the cookie. Words are coloured when they end, so a word
// still open after the loop is classified there. The returned cookie is the start state of the
// next line, so lines have to be parsed in order.
enum : quint32 {
    kLineComment = 0x1,
    kPreprocessor = 0x2,
    kBlockComment = 0x4,
    kString = 0x8,
    kCharLiteral = 0x10,
};

// The defaults describe C, so a parser sets only what differs. The callbacks hold the rules by
// reference and they stay constant for the whole line.
struct CLikeRules {
    char16_t preprocessor = u'#';          ///< first non-blank that starts a preprocessor line; 0: none
    bool semicolonComment = false;         ///< ";" starts the line comment instead of "//"
    bool literalEscapedByAnyBackslash = false;  ///< a quote after any backslash stays in the literal
    bool dcl = false;                      ///< full stops in words, the name rule, no carried line
    ListSet lists;
};

// Outside DCL a full stop joins a word only if neither neighbour can start one, so the stop in
// "a.b" splits the word. The callers also ask for positions next to the line's ends, so at() has
// to answer for an index of -1 or the length.
bool IsCWordPart(const LineScan& line, const CLikeRules& rules, int p)
{
    const char16_t c = line.at(p);
    if (IsWordCharAt(c))
        return true;
    if (c != u'.')
        return false;
    return rules.dcl || (p > 0 && !IsWordStartCharAt(line.at(p - 1)) && !IsWordStartCharAt(line.at(p + 1)));
}

// The keyword lists come first: a word that ClassifyWord accepts does not reach the DCL name rule.
void ClassifyCWord(LineScan& line, const CLikeRules& rules, int start, int end)
{
    if (ClassifyWord(line, rules.lists, !rules.dcl, start, end) || !rules.dcl)
        return;
    // DCL names a tile by the colon or brace after it, or the colon before it.
    const char16_t after = line.at(line.nextNonSpace(end));
    // In "ok : button {" the word "ok" qualifies by the colon after it and "button" by the colon
    // before it; spaces between are skipped.
    if (after == u'{' || after == u':' || line.previousNonSpace(start) == u':')
        line.addBlock(start, ColorFunctionName);
}

quint32 ParseCLike(const CLikeRules& rules, quint32 cookie, const char16_t* chars, int length,
                   TextColorBlock* blocks, int& blockCount)
{
    LineScan line(chars, length, blocks, blockCount);
    // With nothing to scan, only an open block comment passes through; a string or preprocessor
    // line carried in ends here.
    if (line.length() == 0)
        return cookie & kBlockComment;

    ScanState s;
    s.lineStart = (cookie & ~kBlockComment) == 0;
    const auto classify = [&](int start, int end) { ClassifyCWord(line, rules, start, end); };
    // The order matters because bits can be set together. A comment on a preprocessor line gives
    // 0x6 and shows as a comment; once it closes, 0x2 is left and the preprocessor colour returns.
    const auto redefineColor = [&](int p) {
        if (cookie & (kLineComment | kBlockComment))
            return int(ColorComment);
        if (cookie & (kString | kCharLiteral))
            return int(ColorString);
        if (rules.preprocessor && (cookie & kPreprocessor))
            return int(ColorPreprocessor);
        return int(IsCWordPart(line, rules, p) ? ColorNormalText : ColorOperator);
    };
    const auto step = [&](int i) {
        const char16_t c = line.at(i);
        const char16_t before = line.at(i - 1);
        if (cookie & kString) {
            if (c == u'"' && !IsEscapedQuote(line, i)) {
                cookie &= ~kString;
                s.redefine = true;
            }
        } else if (cookie & kCharLiteral) {
            // Under the RC rule the last quote of '\\' does not close the literal, because the
            // code unit before it is a backslash.
            const bool escaped = rules.literalEscapedByAnyBackslash ? before == u'\\' : IsEscapedQuote(line, i);
            if (c == u'\'' && !escaped) {
                cookie &= ~kCharLiteral;
                s.redefine = true;
            }
        } else if (cookie & kBlockComment) {
            if (i >= 1 && c == u'/' && before == u'*' && !s.commentJustOpened) {
                cookie &= ~kBlockComment;
                s.redefine = true;
            }
            s.commentJustOpened = false;
        } else {
            const bool lineCommentHere = rules.semicolonComment ? (i > 0 && before == u';')
                                                                : (i > 0 && c == u'/' && before == u'/');
            if (lineCommentHere) {
                // The marker is recognised at its second code unit, so the block starts at the
                // previous position: in "x // y" the test succeeds at 3 and the comment starts at
                // 2.
                line.addBlock(s.prev, ColorComment);
                cookie |= kLineComment;
                return StepResult::EndLine;
            }
            if (rules.preprocessor && (cookie & kPreprocessor)) {
                // Nothing else happens on a preprocessor line.
                if (i > 0 && c == u'*' && before == u'/') {
                    line.addBlock(s.prev, ColorComment);
                    cookie |= kBlockComment;
                }
            } else if (c == u'"') {
                line.addBlock(i, ColorString);
                cookie |= kString;
            } else if (c == u'\'' && (i == 0 || !IsWordCharAt(before))) {
                // A quote right after a word character, as in "don't", opens no literal and is
                // handled as ordinary text.
                line.addBlock(i, ColorString);
                cookie |= kCharLiteral;
            } else if (i > 0 && c == u'*' && before == u'/') {
                line.addBlock(s.prev, ColorComment);
                cookie |= kBlockComment;
                s.commentJustOpened = true;
            } else {
                s.commentJustOpened = false;
                // Blanks leave lineStart set, so an indented "#if" is still found, while in "a #
                // b" the "a" has already cleared it.
                if (s.lineStart && rules.preprocessor) {
                    if (c == rules.preprocessor) {
                        line.addBlock(i, ColorPreprocessor);
                        cookie |= kPreprocessor;
                        return StepResult::Advance;
                    }
                    if (!IsSpaceCharAt(c))
                        s.lineStart = false;
                }
                // Words affect colours but not the cookie, so a pass without blocks can skip them.
                if (line.hasBlocks())
                    WordStep(s, IsCWordPart(line, rules, i), classify);
            }
        }
        return StepResult::Advance;
    };
    ScanLine(line, s, cookie, true, redefineColor, step);
    // No code unit follows to end a word that runs to the end of the scan, so it is classified
    // here with s.i as its end.
    if (s.wordStart >= 0)
        classify(s.wordStart, s.i);

    // A DCL string or line comment ends with its line; just an open block comment goes on.
    if (rules.dcl)
        return cookie & kBlockComment;
    return CookieAfterLine(line, cookie);
}

// Leaves the three flags off; a parser that needs one sets it on the result.
CLikeRules Rules(char16_t preprocessor, std::initializer_list<ListColor> lists)
{
    CLikeRules rules;
    rules.preprocessor = preprocessor;
    rules.lists = ListSet(lists);
    return rules;
}

const CLikeRules& CRules()
{
    static const CLikeRules rules = Rules(u'#', {{KeywordListId::C, ColorKeyword},
                                                 {KeywordListId::CUser, ColorUserList1}});
    return rules;
}

} // namespace

// Leaves blocks and blockCount untouched, so the count the caller passed in stands.
quint32 ParsePlainLine(quint32, const char16_t*, int, TextColorBlock*, int&)
{
    return 0;
}

quint32 ParseCLine(quint32 cookie, const char16_t* chars, int length, TextColorBlock* blocks, int& blockCount)
{
    return ParseCLike(CRules(), cookie, chars, length, blocks, blockCount);
}

quint32 ParseCSharpLine(quint32 cookie, const char16_t* chars, int length, TextColorBlock* blocks, int& blockCount)
{
    static const CLikeRules rules = Rules(u'#', {{KeywordListId::CSharp, ColorKeyword}});
    return ParseCLike(rules, cookie, chars, length, blocks, blockCount);
}

quint32 ParseJavaLine(quint32 cookie, const char16_t* chars, int length, TextColorBlock* blocks, int& blockCount)
{
    static const CLikeRules rules = Rules(u'#', {{KeywordListId::Java, ColorKeyword}});
    return ParseCLike(rules, cookie, chars, length, blocks, blockCount);
}

quint32 ParseInstallShieldLine(quint32 cookie, const char16_t* chars, int length, TextColorBlock* blocks,
                               int& blockCount)
{
    static const CLikeRules rules = Rules(u'#', {{KeywordListId::InstallShield1, ColorKeyword},
                                                 {KeywordListId::InstallShield2, ColorUserList1},
                                                 {KeywordListId::InstallShield3, ColorUserList2}});
    return ParseCLike(rules, cookie, chars, length, blocks, blockCount);
}

quint32 ParseRCLine(quint32 cookie, const char16_t* chars, int length, TextColorBlock* blocks, int& blockCount)
{
    // The lambda runs once, on the first call, so the flag can be set before the rules become
    // const.
    static const CLikeRules rules = [] {
        CLikeRules r = Rules(u'#', {{KeywordListId::RC1, ColorKeyword}, {KeywordListId::RC2, ColorUserList1}});
        r.literalEscapedByAnyBackslash = true;
        return r;
    }();
    return ParseCLike(rules, cookie, chars, length, blocks, blockCount);
}

quint32 ParseNSISLine(quint32 cookie, const char16_t* chars, int length, TextColorBlock* blocks, int& blockCount)
{
    static const CLikeRules rules = [] {
        CLikeRules r = Rules(u'!', {{KeywordListId::NSIS1, ColorKeyword}, {KeywordListId::NSIS2, ColorUserList1}});
        r.semicolonComment = true;
        return r;
    }();
    return ParseCLike(rules, cookie, chars, length, blocks, blockCount);
}

quint32 ParseREXXLine(quint32 cookie, const char16_t* chars, int length, TextColorBlock* blocks, int& blockCount)
{
    // With 0 as the preprocessor character "#" is ordinary text, and a preprocessor bit in the
    // cookie is ignored.
    static const CLikeRules rules = Rules(0, {{KeywordListId::REXX1, ColorKeyword},
                                              {KeywordListId::REXX2, ColorUserList1}});
    return ParseCLike(rules, cookie, chars, length, blocks, blockCount);
}

quint32 ParseSQLLine(quint32 cookie, const char16_t* chars, int length, TextColorBlock* blocks, int& blockCount)
{
    static const CLikeRules rules = Rules(0, {{KeywordListId::SQL1, ColorKeyword},
                                              {KeywordListId::SQL2, ColorUserList1}});
    return ParseCLike(rules, cookie, chars, length, blocks, blockCount);
}

quint32 ParseDCLLine(quint32 cookie, const char16_t* chars, int length, TextColorBlock* blocks, int& blockCount)
{
    static const CLikeRules rules = [] {
        CLikeRules r = Rules(0, {{KeywordListId::DCL1, ColorKeyword},
                                 {KeywordListId::DCL2, ColorUserList1},
                                 {KeywordListId::DCL3, ColorUserList2}});
        // Switches on full stops in words, the colon and brace name rule, and the narrower cookie
        // at the line's end.
        r.dcl = true;
        return r;
    }();
    return ParseCLike(rules, cookie, chars, length, blocks, blockCount);
}
