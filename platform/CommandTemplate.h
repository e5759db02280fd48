#pragma once
// Command templates: a program and its options kept as one line of text (for example the
// favourite programs a file can be opened with), split into an argument list once and then
// started without a shell.
//
// The quoting rule follows a desktop entry's Exec key:
//  - arguments are separated by one or more blanks (space or tab);
//  - a double-quoted part keeps its blanks; inside it a backslash escapes the four characters
//    '"', '`', '$' and '\' (so "\"" is one quotation mark); any other backslash is kept as is;
//  - outside quotes every character, a backslash included, stands for itself;
//  - quoted and unquoted parts that touch form one argument (--file="a b" is --file=a b), and
//    "" is an empty argument;
//  - a quotation mark that is never closed makes the whole template invalid.
// A placeholder ("%1") is replaced only after the split, inside the argument that holds it, so
// the text put in (a file's path) is always part of exactly one argument, whatever it holds.
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace plat {

/// The arguments of a template, the program first; nullopt when a quotation mark is not closed.
/// A template of blanks only gives an empty list.
std::optional<QStringList> splitCommandTemplate(const QString& text);

/// One argument written so that splitCommandTemplate gives it back unchanged: as it is when it
/// needs no quoting (and always is false), else in double quotation marks with '"', '`', '$'
/// and '\' escaped.
QString quoteCommandArgument(const QString& argument, bool always = false);

/// The arguments with every occurrence of placeholder replaced by value. The value is not
/// searched again, so a value holding the placeholder stays as it is.
QStringList fillCommandTemplate(const QStringList& arguments, const QString& placeholder, const QString& value);

} // namespace plat
