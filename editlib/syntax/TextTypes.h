#pragma once
// The file-type table: the thirty text types of the editor, each with the extensions that
// select it, its line parser, the flag word the editing view takes over and the texts of its
// comment commands; and the lookup of a type from a file extension (built-in lists first, then
// the user's lists in the registry).
#include "editlib/syntax/TextColorBlock.h"

#include <QtCore/QString>

/// Bits of STextTypeInfo::flags (the view's option word while the type is current).
enum TextTypeFlags : quint32 {
    TypeFlagUnused1 = 0x1,          ///< copied into the option word; nothing tests it
    TypeFlagBackspaceJoins = 0x4,  ///< Backspace at a line's start joins it to the line before
    TypeFlagAutoIndent = 0x10,      ///< indent after Enter (every row)
    TypeFlagBracketIndent = 0x20,     ///< bracket indentation, first variant
    TypeFlagBracketOutdent = 0x40,    ///< bracket indentation that also outdents at a closing bracket
    TypeFlagUnused100 = 0x100,      ///< copied into the option word; nothing tests it
    TypeFlagBracketPairs = 0x400,   ///< bracket-pair handling
};

/// One row of the file-type table.
struct STextTypeInfo {
    qint32 type;                     ///< the row's index, 0-29
    const char16_t* name;            ///< display name; also the value name of a user list
    const char16_t* extensions;      ///< comma-separated wildcard patterns, lower case, no dots
    LineParser parseLine;
    quint32 flags;                   ///< TextTypeFlags
    const char16_t* openComment;     ///< opens a block comment; empty when the type has none
    const char16_t* closeComment;
    const char16_t* lineComment;
    qint32 charsetSelector;          ///< -1 in every row
};

inline constexpr int kTextTypeCount = 30;

/// The table, rows 0-29 ("Plain" first).
const STextTypeInfo* TextTypeTable();

/// Registry key (below HKCU) of the user's extension lists: the application's profile key
/// followed by "\Extensions". Each string value named after a type (any case) lists
/// extensions separated by any of ":;, .".
QString UserExtensionsKeyPath();

/// The row for a file extension given without its dot: the first row whose built-in list
/// matches (any case), else the first user list that holds it exactly (any case) under a
/// value named after a row; nullptr for an empty extension or one that no list holds.
const STextTypeInfo* FindTextTypeByExtension(const QString& extension);

/// True when extension matches an item of the comma-separated list (blanks kept; empty items
/// skipped; an item counts only when it is a well-formed pattern).
bool MatchesExtensionList(const QString& list, const QString& extension);

/// True when pattern is well formed: "!" and "`" are followed by a character, and every "["
/// class is closed by "]" (its items single characters or ranges a-z, each possibly escaped
/// by "`", the class possibly starting with "!").
bool IsValidWildcardPattern(const QString& pattern);

/// True when name matches pattern (characters compared after towlower): "?" one character,
/// "*" any run, U+001A any run without a full stop, "[...]" and "[!...]" classes, "`" takes
/// the next character literally, "!" outside a class: the rest of the name must not match the
/// (non-empty) rest of the pattern. False when either is a null string.
bool WildcardMatch(const QString& pattern, const QString& name);
