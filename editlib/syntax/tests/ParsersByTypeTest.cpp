// Each text type's own rules, a few lines apiece: comment forms, strings, each keyword list,
// numbers and the states that cross lines. Colours are shown per code unit (ParserTestUtil.h);
// every expectation is traced by hand through the type's rules.
#include "ParserTestUtil.h"
#include "editlib/syntax/LineParsers.h"

#include <gtest/gtest.h>

namespace {

// One line given to one parser, with the state it starts in and what must come out. Rows fill the
// fields by position, so a new field belongs at the end, or every row in the table has to change.
// GoogleTest shows a struct without a printer only as raw bytes; the assertion messages name the
// row through type and why.
struct TypeCase {
    // Used only in the failure message. Nothing checks it against parse, so a wrong name here
    // still runs the parser in the next field and merely misleads whoever reads the failure.
    const char* type;
    // Called directly instead of being looked up in the text type table, so the rows do not depend
    // on the order of that table.
    LineParser parse;
    const char* why;
    // The state the line before would have left. It lets a row begin inside a construct: Pascal's
    // "*) x" with 0x4 starts in a comment, so the first two code units are comment, the blank is
    // an operator and x is normal text, which gives "cco.".
    quint32 cookieIn;
    // Counted in code units after the C++ escapes are resolved: the RC line written with four
    // backslashes holds two, and with its two quotes, the blank and x comes to six, the number of
    // letters expected.
    std::u16string line;
    // A missing or extra letter fails the row, and blanks need one as well: "string s;" is six
    // times k, then o for the blank, a full stop for s and o for the semicolon, nine in all.
    const char* colors;
    // Flags can add up. The PHP row that leaves a block comment open in a section expects 0x84,
    // the 0x80 of the section and the 0x4 of the comment. In HTML an open double-quoted value
    // gives 0xA and an open single-quoted one just 0x2, so only the former carries on into the
    // next line.
    quint32 cookieOut;
};

// Rows are independent: none inherits the cookie of the row above. The Batch rows TEXT, hello and
// ENDTEXT replay three lines of one block only because the second and third pass in 0x4
// themselves. Some neighbouring rows feed the same line to two parsers to pin down where they
// differ. At a double quote after a backslash, XML ends the string and shows the b behind it as
// normal text with cookie 0, while Sgml colours all five code units as string and returns 0x8. A
// change to one such rule has to leave the other row as it is.
const TypeCase kTypeCases[] = {
    // C-like parsers
    {"C#", ParseCSharpLine, "string is a keyword", 0, u"string s;", "kkkkkko.o", 0},
    {"C#", ParseCSharpLine, "String is not (case-sensitive)", 0, u"String s;", "......o.o", 0},
    {"C#", ParseCSharpLine, "number sign after blanks: preprocessor", 0, u"  #region x", "ooppppppppp", 0},
    {"Java", ParseJavaLine, "keyword before the function-name rule", 0, u"synchronized (x)", "kkkkkkkkkkkkoo.o", 0},
    {"Java", ParseJavaLine, "hexadecimal number, block comment left open", 0, u"x = 0x1F; /* c", ".ooonnnnoocccc", 0x4},
    {"InstallShield", ParseInstallShieldLine, "first list and line comment", 0, u"STRING s; // c", "kkkkkko.oocccc", 0},
    {"InstallShield", ParseInstallShieldLine, "second and third lists", 0, u"MessageBox(TARGETDIR, INFORMATION);",
     "1111111111o222222222oo11111111111oo", 0},
    {"RC", ParseRCLine, "quote after two backslashes stays in the literal", 0, u"'\\\\' x", "ssssss", 0},
    {"C", ParseCLine, "(the same line in C ends the literal)", 0, u"'\\\\' x", "sssso.", 0},
    {"RC", ParseRCLine, "keywords without case", 0, u"dialogex vk_f1", "kkkkkkkko11111", 0},
    {"NSIS", ParseNSISLine, "exclamation mark starts a preprocessor line", 0, u"!include x", "pppppppppp", 0},
    {"NSIS", ParseNSISLine, "semicolon comment from the semicolon on", 0, u"Call x ; note", "kkkko.occcccc", 0},
    {"NSIS", ParseNSISLine, "semicolon at the line end stays an operator", 0, u"x;", ".o", 0},
    {"NSIS", ParseNSISLine, "second list", 0, u"SetOverwrite ifnewer", "kkkkkkkkkkkko1111111", 0},
    {"REXX", ParseREXXLine, "keyword in any case; number sign is an operator", 0, u"Select x # 1", "kkkkkko.ooon", 0},
    {"REXX", ParseREXXLine, "second list", 0, u"method", "111111", 0},
    {"SQL", ParseSQLLine, "SELECT and FROM in any case", 0, u"SELECT name from t", "kkkkkko....okkkko.", 0},
    {"SQL", ParseSQLLine, "second list", 0, u"varchar", "1111111", 0},
    {"SQL", ParseSQLLine, "line comment", 0, u"x // y", ".occcc", 0},
    {"DCL", ParseDCLLine, "name before a colon; keyword", 0, u"my_dlg : dialog {", "ffffffoookkkkkkoo", 0},
    {"DCL", ParseDCLLine, "name before and after a colon", 0, u"x : y;", "fooofo", 0},
    {"DCL", ParseDCLLine, "second and third lists", 0, u"ok_button label", "111111111o22222", 0},
    {"DCL", ParseDCLLine, "final backslash carries nothing", 0, u"\"ab\\", "ssss", 0},
    // Script parsers
    {"Python", ParsePythonLine, "number sign comment after code", 0, u"if x: # y", "kko.ooccc", 0},
    {"Python", ParsePythonLine, "number sign inside a string", 0, u"\"#x\"", "ssss", 0},
    {"Python", ParsePythonLine, "string continued by a final backslash", 0, u"\"ab\\", "ssss", 0x8},
    {"Python", ParsePythonLine, "second and third lists", 0, u"argv __init__", "1111o22222222", 0},
    {"Shell", ParseShellLine, "lists without case", 0, u"ECHO ls", "kkkko11", 0},
    {"Shell", ParseShellLine, "second list, options, comment", 0, u"ls -l # list", "11oo.occcccc", 0},
    {"TCL", ParseTCLLine, "keyword and comment", 0, u"while # x", "kkkkkoccc", 0},
    {"TCL", ParseTCLLine, "number", 0, u"if 10", "kkonn", 0},
    {"Perl", ParsePerlLine, "number sign after a dollar sign is no comment", 0, u"$#a", "oo.", 0},
    {"Perl", ParsePerlLine, "number sign comment", 0, u"z # c", ".occc", 0},
    {"Perl", ParsePerlLine, "x is a keyword", 0, u"x # c", "koccc", 0},
    {"Perl", ParsePerlLine, "keyword without case", 0, u"FOREACH", "kkkkkkk", 0},
    {"Ruby", ParseRubyLine, "variable up to the first non-word character", 0, u"$x = 1", "11ooon", 0},
    {"Ruby", ParseRubyLine, "second list has the preprocessor colour", 0, u"ARGV", "pppp", 0},
    {"Ruby", ParseRubyLine, "keyword", 0, u"def foo", "kkko...", 0},
    {"Ruby", ParseRubyLine, "number and comment", 0, u"x = 1 # c", ".ooonoccc", 0},
    {"Fortran", ParseFortranLine, "C in the first column is a comment", 0, u"C comment", "ccccccccc", 0},
    {"Fortran", ParseFortranLine, "small c in the first column too", 0, u"c = 1", "ccccc", 0},
    {"Fortran", ParseFortranLine, "exclamation mark comment; no function names", 0, u"x = abs(y) ! c",
     ".oookkko.ooccc", 0},
    {"TEX", ParseTEXLine, "keyword, braces, percent comment", 0, u"\\section{A} % c", "okkkkkkko.ooccc", 0},
    {"TEX", ParseTEXLine, "second list", 0, u"\\Alph", "o1111", 0},
    {"TEX", ParseTEXLine, "word before a dollar sign", 0, u"x$", "fo", 0},
    {"TEX", ParseTEXLine, "nothing continues into the next line", 0, u"\"ab\\", "ssss", 0},
    {"Basic", ParseBasicLine, "single quote in a string, then a comment", 0, u"x = \"a'b\" ' c", ".ooosssssoccc", 0},
    {"Basic", ParseBasicLine, "strings never continue", 0, u"\"ab\\", "ssss", 0},
    {"Basic", ParseBasicLine, "keyword without case", 0, u"DIM x", "kkko.", 0},
    {"Basic", ParseBasicLine, "function name and number", 0, u"Foo (1)", "fffoono", 0},
    {"Pascal", ParsePascalLine, "brace comment continues", 0, u"{ a", "ccc", 0x20},
    {"Pascal", ParsePascalLine, "brace comment carried in ends", 0x20, u"b } x", "ccco.", 0},
    {"Pascal", ParsePascalLine, "(*) opens without closing", 0, u"(*)", "ccc", 0x4},
    {"Pascal", ParsePascalLine, "*) at the line start closes", 0x4, u"*) x", "cco.", 0},
    {"Pascal", ParsePascalLine, "keyword without case", 0, u"BEGIN", "kkkkk", 0},
    {"InnoSetup", ParseInnoSetupLine, "section header", 0, u"[Setup]", "fffffff", 0},
    {"InnoSetup", ParseInnoSetupLine, "semicolon comment at the line start", 0, u"; c", "ccc", 0},
    {"InnoSetup", ParseInnoSetupLine, "number sign line", 0, u"#define", "ppppppp", 0},
    {"InnoSetup", ParseInnoSetupLine, "both lists", 0, u"begin HKLM", "kkkkko1111", 0},
    {"INI", ParseINILine, "key before the equals sign", 0, u"key=value", "kkko.....", 0},
    {"INI", ParseINILine, "section", 0, u"[sec]", "fffff", 0},
    {"INI", ParseINILine, "comment", 0, u"; c", "ccc", 0},
    {"INI", ParseINILine, "leading blanks start the key colour", 0, u"  k=1", "kkkkk", 0},
    {"AutoLISP", ParseAutoLISPLine, "keyword, plain word, number", 0, u"(setq x 1)", "okkkko.ono", 0},
    {"AutoLISP", ParseAutoLISPLine, "word after an opening parenthesis", 0, u"(foo x)", "offfo.o", 0},
    {"AutoLISP", ParseAutoLISPLine, "after defun no more function names by parenthesis", 0, u"(defun f (x))",
     "okkkkko.oo.oo", 0},
    {"AutoLISP", ParseAutoLISPLine, "line comment from the semicolon", 0, u"; c", "ccc", 0},
    {"AutoLISP", ParseAutoLISPLine, "semicolon at the line end", 0, u"x;", ".o", 0},
    {"AutoLISP", ParseAutoLISPLine, "block comment opens", 0, u";|a", "ccc", 0x4},
    {"AutoLISP", ParseAutoLISPLine, "block comment closes", 0x4, u"b|;", "ccc", 0},
    {"SIOD", ParseSIODLine, "comment block starts after the semicolon", 0, u"; c", "occ", 0},
    {"SIOD", ParseSIODLine, "second list", 0, u"(sqrt 2)", "o1111ono", 0},
    {"SIOD", ParseSIODLine, "first and third lists", 0, u"(define getenv)", "okkkkkko222222o", 0},
    {"Batch", ParseBatchLine, "TEXT opens a block", 0, u"TEXT", "cccc", 0x4},
    {"Batch", ParseBatchLine, "the block goes on", 0x4, u"hello", "ccccc", 0x4},
    {"Batch", ParseBatchLine, "ENDTEXT closes it", 0x4, u"ENDTEXT", "ccccccc", 0},
    {"Batch", ParseBatchLine, "label after GOTO", 0, u"GOTO end", "kkkkpppp", 0},
    {"Batch", ParseBatchLine, "program with .COM", 0, u"FORMAT.COM a:", "1111111111o.o", 0},
    {"Batch", ParseBatchLine, "label line", 0, u":label", "pppppp", 0},
    {"Batch", ParseBatchLine, "double colon comment", 0, u":: note", "ccccccc", 0},
    {"Batch", ParseBatchLine, "rem comment", 0, u"rem x", "ccccc", 0},
    {"Batch", ParseBatchLine, "first and third lists", 0, u"echo @date", "kkkko22222", 0},
    {"CSS", ParseCSSLine, "property and value in braces", 0, u"p { color: red; }", ".ooo11111oosssooo", 0},
    {"CSS", ParseCSSLine, "comment", 0, u"/* c */", "ccccccc", 0},
    {"CSS", ParseCSSLine, "second list", 0, u"{top: 0}", "o222ooso", 0},
    {"CSS", ParseCSSLine, "unknown value stays open until the semicolon", 0x20, u"margin: 0 auto;",
     "111111oosssssso", 0x20},
    // Markup parsers
    {"HTML", ParseHTMLLine, "tag names after < and /", 0, u"<b>x</b>", "oko.opko", 0},
    {"HTML", ParseHTMLLine, "open double-quoted value continues", 0, u"<a href=\"x", "okp1111pss", 0xA},
    {"HTML", ParseHTMLLine, "open single-quoted value does not", 0, u"<a b='x", "okpppss", 0x2},
    {"HTML", ParseHTMLLine, "entity", 0, u"a&nbsp;b", ".o2222o.", 0},
    {"HTML", ParseHTMLLine, "attribute and number in a tag", 0, u"<p width=100>", "okp11111pnnno", 0},
    {"HTML", ParseHTMLLine, "comment opens", 0, u"<!-- a", "cccccc", 0x4},
    {"HTML", ParseHTMLLine, "comment closes", 0x4, u"b --> c", "ccccco.", 0},
    {"ASP", ParseASPLine, "single quote comment in a script section", 0, u"<% x = 1 ' c", ".........ccc", 0x40},
    {"ASP", ParseASPLine, "single quote in markup is nothing", 0, u"it's", "..o.", 0},
    {"ASP", ParseASPLine, "script keyword", 0, u"<% If x", "...kk..", 0x40},
    {"ASP", ParseASPLine, "string in a script section; section closes", 0, u"<% \"a\" %>", "...sss...", 0},
    {"PHP", ParsePHPLine, "word operators", 0, u"<? OR x;", "...oo...", 0x80},
    {"PHP", ParsePHPLine, "variable", 0, u"<? $x;", "....11", 0x80},
    {"PHP", ParsePHPLine, "number sign comment", 0, u"<? # c", "...ccc", 0x80},
    {"PHP", ParsePHPLine, "section closes", 0x80, u"?>", "..", 0},
    {"PHP", ParsePHPLine, "third list and block comment in a section", 0, u"<? __LINE__ /* c", "...22222222.cccc", 0x84},
    {"XML", ParseXMLLine, "double quote after a backslash ends the string", 0, u"\"a\\\"b", "ssss.", 0},
    {"Sgml", ParseSgmlLine, "double quote after a backslash does not", 0, u"\"a\\\"b", "sssss", 0x8},
    {"XML", ParseXMLLine, "tag: < and > keep the tag colour", 0, u"<x a=\"1\">", "pppppsssp", 0},
    {"Sgml", ParseSgmlLine, "tag: < and > are operators", 0, u"<x a=\"1\">", "oppppssso", 0},
    {"XML", ParseXMLLine, "first list", 0, u"<!ELEMENT x>", "ppkkkkkkkppp", 0},
    {"XML", ParseXMLLine, "declaration: first and second lists", 0, u"<?xml version=\"1.0\"?>", "ppkkkp1111111pssssspp", 0},
    {"Sgml", ParseSgmlLine, "first and second lists", 0, u"<sect id=x>", "okkkkp11ppo", 0},
    {"Sgml", ParseSgmlLine, "entity", 0, u"&lt;", "o22o", 0},
};

// Empty because a row needs no set-up; the base class hands over the TypeCase through GetParam. A
// fresh object is made for each row, so nothing carries over from one to the next.
class ParserByType : public testing::TestWithParam<TypeCase> {};

TEST_P(ParserByType, ColoursTheLine)
{
    const TypeCase& c = GetParam();
    const ParsedLine parsed = RunParser(c.parse, c.cookieIn, c.line);
    // Compares the final colours and not the blocks: two blocks at one position, or two in a row
    // of the same colour, can give the same text as one. A block that starts at the line's end is
    // not seen either. EXPECT lets the cookie still be compared after a mismatch here.
    EXPECT_EQ(ColorText(parsed.blocks, int(c.line.size())), c.colors) << c.type << ": " << c.why;
    // A row can have all its colours right and still fail here: an open string ending in a
    // backslash gives "ssss" in both Python and Basic, yet the first must return 0x8 and the
    // second 0.
    EXPECT_EQ(parsed.cookie, c.cookieOut) << c.type << ": " << c.why;
}

// Without this line none of the rows would run. The framework numbers the tests from 0 in table
// order, so a row put in the middle shifts the numbers of the rows after it, and a test filter
// that picks a row by number then picks another one.
INSTANTIATE_TEST_SUITE_P(Lines, ParserByType, testing::ValuesIn(kTypeCases));

} // namespace
