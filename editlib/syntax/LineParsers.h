#pragma once
// The line parsers of the thirty text types (contract in TextColorBlock.h). Each follows the
// one-pass scanner of the C parser with the comment, string, keyword and state rules of its
// language; the file-type table (TextTypes.h) names the parser of each type.
#include "editlib/syntax/TextColorBlock.h"

#define EDITLIB_DECLARE_LINE_PARSER(name) \
    quint32 name(quint32 cookie, const char16_t* chars, int length, TextColorBlock* blocks, int& blockCount)

/// Plain text: no block and cookie 0 for every line.
EDITLIB_DECLARE_LINE_PARSER(ParsePlainLine);

// The C parser and the parsers that follow it step for step (LineParsersC.cpp).
EDITLIB_DECLARE_LINE_PARSER(ParseCLine);
EDITLIB_DECLARE_LINE_PARSER(ParseCSharpLine);
EDITLIB_DECLARE_LINE_PARSER(ParseJavaLine);
EDITLIB_DECLARE_LINE_PARSER(ParseInstallShieldLine);
EDITLIB_DECLARE_LINE_PARSER(ParseRCLine);
EDITLIB_DECLARE_LINE_PARSER(ParseNSISLine);
EDITLIB_DECLARE_LINE_PARSER(ParseREXXLine);
EDITLIB_DECLARE_LINE_PARSER(ParseSQLLine);
EDITLIB_DECLARE_LINE_PARSER(ParseDCLLine);

// Script and configuration languages (LineParsersScript.cpp).
EDITLIB_DECLARE_LINE_PARSER(ParsePythonLine);
EDITLIB_DECLARE_LINE_PARSER(ParseShellLine);
EDITLIB_DECLARE_LINE_PARSER(ParseTCLLine);
EDITLIB_DECLARE_LINE_PARSER(ParsePerlLine);
EDITLIB_DECLARE_LINE_PARSER(ParseRubyLine);
EDITLIB_DECLARE_LINE_PARSER(ParseFortranLine);
EDITLIB_DECLARE_LINE_PARSER(ParseTEXLine);
EDITLIB_DECLARE_LINE_PARSER(ParseBasicLine);
EDITLIB_DECLARE_LINE_PARSER(ParsePascalLine);
EDITLIB_DECLARE_LINE_PARSER(ParseInnoSetupLine);
EDITLIB_DECLARE_LINE_PARSER(ParseINILine);
EDITLIB_DECLARE_LINE_PARSER(ParseAutoLISPLine);
EDITLIB_DECLARE_LINE_PARSER(ParseSIODLine);
EDITLIB_DECLARE_LINE_PARSER(ParseBatchLine);
EDITLIB_DECLARE_LINE_PARSER(ParseCSSLine);

// Markup (LineParsersMarkup.cpp).
EDITLIB_DECLARE_LINE_PARSER(ParseHTMLLine);
EDITLIB_DECLARE_LINE_PARSER(ParseASPLine);
EDITLIB_DECLARE_LINE_PARSER(ParsePHPLine);
EDITLIB_DECLARE_LINE_PARSER(ParseSgmlLine);
EDITLIB_DECLARE_LINE_PARSER(ParseXMLLine);

#undef EDITLIB_DECLARE_LINE_PARSER
