#pragma once
// Replacement templates of the editor's regular-expression replace.
//
//   \0..\9       the text of that group of the match (\0 the whole match)
//   \U \L        upper- / lower-case everything after (\U wins while both are on); \E \e end both
//   \u \l        upper- / lower-case only the next character appended
//   \a \b \n \r \t   control characters; \dddd decimal, \oooo octal (three digits), \xhh hex
//   \<other>     that character
// Every character appended, group texts included, goes through the case switches.
#include "editlib/regex/RegexMatcher.h"

#include <QtCore/QString>
#include <QtCore/QStringView>

/// Expands replacement against text and its match into out. 0 on success; 0 with out empty
/// when a numeric escape has a missing or wrong digit; -1 (out empty) when a group it refers
/// to was not captured or the template ends with a backslash.
int ExpandReplaceTemplate(QStringView replacement, QStringView text, const RegexMatch& match, QString& out);
