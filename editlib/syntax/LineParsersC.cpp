// The C parser and the eight parsers that follow it step for step, differing only in the rules
// that CLikeRules names.
#include "editlib/syntax/LineParsers.h"
#include "editlib/syntax/ParserKit.h"

#include <array>

using namespace syntax_detail;

namespace {

enum : quint32 {
    kLineComment = 0x1,
    kPreprocessor = 0x2,
    kBlockComment = 0x4,
    kString = 0x8,
    kCharLiteral = 0x10,
};

struct CLikeRules {
    char16_t preprocessor = u'#';          ///< first non-blank that starts a preprocessor line; 0: none
    bool semicolonComment = false;         ///< ";" starts the line comment instead of "//"
    bool literalEscapedByAnyBackslash = false;  ///< a quote after any backslash stays in the literal
    bool dcl = false;                      ///< full stops in words, the name rule, no carried line
    std::array<ListColor, 3> lists{};
    int listCount = 0;
};

bool IsCWordPart(const LineScan& line, const CLikeRules& rules, int p)
{
    const char16_t c = line.at(p);
    if (IsWordCharAt(c))
        return true;
    if (c != u'.')
        return false;
    return rules.dcl || (p > 0 && !IsWordStartCharAt(line.at(p - 1)) && !IsWordStartCharAt(line.at(p + 1)));
}

void ClassifyWord(LineScan& line, const CLikeRules& rules, int start, int end)
{
    for (int k = 0; k < rules.listCount; ++k) {
        if (line.inList(rules.lists[std::size_t(k)].list, start, end)) {
            line.addBlock(start, rules.lists[std::size_t(k)].color);
            return;
        }
    }
    if (line.isNumber(start, end)) {
        line.addBlock(start, ColorNumber);
        return;
    }
    if (rules.dcl) {
        const char16_t after = line.at(line.nextNonSpace(end));
        if (after == u'{' || after == u':' || line.previousNonSpace(start) == u':')
            line.addBlock(start, ColorFunctionName);
        return;
    }
    if (line.parenthesisFollows(end))
        line.addBlock(start, ColorFunctionName);
}

quint32 ParseCLike(const CLikeRules& rules, quint32 cookie, const char16_t* chars, int length,
                   TextColorBlock* blocks, int& blockCount)
{
    LineScan line(chars, length, blocks, blockCount);
    const int n = line.length();
    if (n == 0)
        return cookie & kBlockComment;

    bool firstChar = (cookie & ~kBlockComment) == 0;
    ScanState s;
    for (;;) {
        if (s.redefine) {
            const int p = s.redefinePos();
            int color;
            if (cookie & (kLineComment | kBlockComment))
                color = ColorComment;
            else if (cookie & (kString | kCharLiteral))
                color = ColorString;
            else if (rules.preprocessor && (cookie & kPreprocessor))
                color = ColorPreprocessor;
            else if (IsCWordPart(line, rules, p))
                color = ColorNormalText;
            else
                color = ColorOperator;
            line.addBlock(p, color);
            s.afterRedefine(color);
        }
        const int i = s.i;
        if (i >= n)
            break;
        const char16_t c = line.at(i);
        const char16_t before = line.at(i - 1);

        if (cookie & kLineComment) {
            line.addBlock(i, ColorComment);
            break;
        }
        if (cookie & kString) {
            if (c == u'"' && !IsEscapedQuote(line, i)) {
                cookie &= ~kString;
                s.redefine = true;
            }
        } else if (cookie & kCharLiteral) {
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
                line.addBlock(s.prev, ColorComment);
                cookie |= kLineComment;
                break;
            }
            if (rules.preprocessor && (cookie & kPreprocessor)) {
                if (i > 0 && c == u'*' && before == u'/') {
                    line.addBlock(s.prev, ColorComment);
                    cookie |= kBlockComment;
                }
            } else if (c == u'"') {
                line.addBlock(i, ColorString);
                cookie |= kString;
            } else if (c == u'\'' && (i == 0 || !IsWordCharAt(before))) {
                line.addBlock(i, ColorString);
                cookie |= kCharLiteral;
            } else if (i > 0 && c == u'*' && before == u'/') {
                line.addBlock(s.prev, ColorComment);
                cookie |= kBlockComment;
                s.commentJustOpened = true;
            } else {
                s.commentJustOpened = false;
                bool preprocessorStart = false;
                if (firstChar && rules.preprocessor) {
                    if (c == rules.preprocessor) {
                        line.addBlock(i, ColorPreprocessor);
                        cookie |= kPreprocessor;
                        preprocessorStart = true;
                    } else if (!IsSpaceCharAt(c)) {
                        firstChar = false;
                    }
                }
                if (!preprocessorStart && line.hasBlocks()) {
                    if (IsCWordPart(line, rules, i)) {
                        if (s.wordStart < 0)
                            s.wordStart = i;
                    } else if (s.wordStart >= 0) {
                        ClassifyWord(line, rules, s.wordStart, i);
                        s.recolorFromPrevious();
                        s.wordStart = -1;
                    }
                }
            }
        }
        s.prev = i;
        ++s.i;
    }
    if (s.wordStart >= 0)
        ClassifyWord(line, rules, s.wordStart, s.i);

    if (rules.dcl)
        return cookie & kBlockComment;
    return CookieAfterLine(line, cookie);
}

template <typename... Lists>
CLikeRules Rules(char16_t preprocessor, Lists... lists)
{
    CLikeRules rules;
    rules.preprocessor = preprocessor;
    const ListColor all[] = {lists...};
    for (const ListColor& entry : all)
        rules.lists[std::size_t(rules.listCount++)] = entry;
    return rules;
}

const CLikeRules& CRules()
{
    static const CLikeRules rules = Rules(u'#', ListColor{KeywordListId::C, ColorKeyword},
                                          ListColor{KeywordListId::CUser, ColorUserList1});
    return rules;
}

} // namespace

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
    static const CLikeRules rules = Rules(u'#', ListColor{KeywordListId::CSharp, ColorKeyword});
    return ParseCLike(rules, cookie, chars, length, blocks, blockCount);
}

quint32 ParseJavaLine(quint32 cookie, const char16_t* chars, int length, TextColorBlock* blocks, int& blockCount)
{
    static const CLikeRules rules = Rules(u'#', ListColor{KeywordListId::Java, ColorKeyword});
    return ParseCLike(rules, cookie, chars, length, blocks, blockCount);
}

quint32 ParseInstallShieldLine(quint32 cookie, const char16_t* chars, int length, TextColorBlock* blocks,
                               int& blockCount)
{
    static const CLikeRules rules = Rules(u'#', ListColor{KeywordListId::InstallShield1, ColorKeyword},
                                          ListColor{KeywordListId::InstallShield2, ColorUserList1},
                                          ListColor{KeywordListId::InstallShield3, ColorUserList2});
    return ParseCLike(rules, cookie, chars, length, blocks, blockCount);
}

quint32 ParseRCLine(quint32 cookie, const char16_t* chars, int length, TextColorBlock* blocks, int& blockCount)
{
    static const CLikeRules rules = [] {
        CLikeRules r = Rules(u'#', ListColor{KeywordListId::RC1, ColorKeyword},
                             ListColor{KeywordListId::RC2, ColorUserList1});
        r.literalEscapedByAnyBackslash = true;
        return r;
    }();
    return ParseCLike(rules, cookie, chars, length, blocks, blockCount);
}

quint32 ParseNSISLine(quint32 cookie, const char16_t* chars, int length, TextColorBlock* blocks, int& blockCount)
{
    static const CLikeRules rules = [] {
        CLikeRules r = Rules(u'!', ListColor{KeywordListId::NSIS1, ColorKeyword},
                             ListColor{KeywordListId::NSIS2, ColorUserList1});
        r.semicolonComment = true;
        return r;
    }();
    return ParseCLike(rules, cookie, chars, length, blocks, blockCount);
}

quint32 ParseREXXLine(quint32 cookie, const char16_t* chars, int length, TextColorBlock* blocks, int& blockCount)
{
    static const CLikeRules rules = Rules(0, ListColor{KeywordListId::REXX1, ColorKeyword},
                                          ListColor{KeywordListId::REXX2, ColorUserList1});
    return ParseCLike(rules, cookie, chars, length, blocks, blockCount);
}

quint32 ParseSQLLine(quint32 cookie, const char16_t* chars, int length, TextColorBlock* blocks, int& blockCount)
{
    static const CLikeRules rules = Rules(0, ListColor{KeywordListId::SQL1, ColorKeyword},
                                          ListColor{KeywordListId::SQL2, ColorUserList1});
    return ParseCLike(rules, cookie, chars, length, blocks, blockCount);
}

quint32 ParseDCLLine(quint32 cookie, const char16_t* chars, int length, TextColorBlock* blocks, int& blockCount)
{
    static const CLikeRules rules = [] {
        CLikeRules r = Rules(0, ListColor{KeywordListId::DCL1, ColorKeyword},
                             ListColor{KeywordListId::DCL2, ColorUserList1},
                             ListColor{KeywordListId::DCL3, ColorUserList2});
        r.dcl = true;
        return r;
    }();
    return ParseCLike(rules, cookie, chars, length, blocks, blockCount);
}
