#pragma once
// Running a line parser the way the view does, and showing its blocks in a form a table of
// expectations can hold.
#include "editlib/syntax/TextColorBlock.h"

#include <QtCore/QString>

#include <random>
#include <string>
#include <vector>

struct ParsedLine {
    std::vector<TextColorBlock> blocks;  // the caller's first block included
    quint32 cookie = 0;
};

/// Parses line (UTF-16 of the given text) with room for exactly the blocks the contract
/// promises, in a buffer of the line's exact size.
ParsedLine RunParser(LineParser parse, quint32 cookie, const std::u16string& line);
/// The cookie the parser returns without blocks.
quint32 RunParserCookieOnly(LineParser parse, quint32 cookie, const std::u16string& line);

/// Of the blocks of a whole line, those that decide the colours of its part [first, last): the
/// block in effect at first and the blocks that start inside the part.
std::vector<TextColorBlock> ExpectedPart(const std::vector<TextColorBlock>& whole, int first, int last);

/// A line of fewer than maxLength code units drawn from alphabet.
std::u16string RandomLine(std::mt19937& random, const std::u16string& alphabet, std::size_t maxLength);

/// The blocks as "position:index" separated by blanks ("0:3 0:11 4:12").
std::string BlockText(const std::vector<TextColorBlock>& blocks);

/// The colour each code unit of a line of length code units gets (the last block at or before
/// it), one letter per code unit: "." normal text, "k" keyword, "f" function name, "c" comment,
/// "n" number, "o" operator, "s" string, "p" preprocessor, "1" and "2" the user lists, "?" any
/// other index.
std::string ColorText(const std::vector<TextColorBlock>& blocks, int length);
