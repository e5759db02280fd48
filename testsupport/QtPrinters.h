#pragma once
// GoogleTest printers for Qt's text types, so that a failed assertion shows "a\tb" rather than
// the characters one by one or the bytes of the object.
//
// gtest chooses a type's printer where it compiles an assertion, so a type must be printed the
// same way in every file of a test program: every target that links testsupport gets this
// header through its precompiled header (testsupport/CMakeLists.txt), and a test file may name
// it as well. Never define another PrintTo for these types.
#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <iosfwd>

// In the global namespace, beside the types, where gtest's lookup finds them.

/// The text in double quotes as UTF-8; control characters, quotes and backslashes escaped
/// (\n, \t, \x01...), a lone surrogate as \uD800.
void PrintTo(const QString& text, std::ostream* os);
/// { "a", "b" }
void PrintTo(const QStringList& list, std::ostream* os);
/// The bytes in double quotes: printable ASCII as it is, every other byte escaped (\n, \xff).
void PrintTo(const QByteArray& bytes, std::ostream* os);
