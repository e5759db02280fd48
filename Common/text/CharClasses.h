#pragma once
// What a word is, for the syntax parsers, the double-click selection and the word compare:
// letters, digits and "_" as the C library classifies wide characters, and every character
// from U+0080 up (letters of other scripts, but also symbols such as the degree sign).
#include <QtCore/QChar>
#include <QtCore/QString>

/// True for a letter (iswalpha), "_" or any character code of 128 or more.
bool IsWordStartChar(QChar c);
/// True for a letter or digit (iswalnum), "_" or any character code of 128 or more.
bool IsWordChar(QChar c);
/// True for white space as the C library classifies wide characters (iswspace).
bool IsSpaceChar(QChar c);

/// True when the two texts are equal without regard to case.
bool IsSameTextNoCase(const QString& a, const QString& b);
