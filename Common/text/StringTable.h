#pragma once
// The suite's numbered texts (string resources). One table serves every program; a program
// asks for a text by its number. A caller that has its own built-in wording for a missing text
// passes it as the fallback.
//
// Adding a text is one line in StringTable.cpp: { number, u"text" }.
#include <QtCore/QString>

#include <optional>
#include <span>

struct StringTableEntry {
    int id;
    const char16_t* text;
};

/// The text of string number id, or an empty text when the table has none.
QString LoadResString(int id);
/// The text of string number id, or fallback when the table has none.
QString LoadResString(int id, const QString& fallback);
/// True when the table holds a text for id.
bool HasResString(int id);

/// Every entry of the table as written (for the checks of the table itself).
std::span<const StringTableEntry> StringTableEntries();

/// Replaces one entry, or with no text hides it, while the object lives, so that a test can
/// show what a caller does when the text is missing. Objects nest; the newest wins.
class ScopedStringOverride {
public:
    ScopedStringOverride(int id, std::optional<QString> text);
    ~ScopedStringOverride();
    ScopedStringOverride(const ScopedStringOverride&) = delete;
    ScopedStringOverride& operator=(const ScopedStringOverride&) = delete;

private:
    int m_id;
    bool m_hadPrevious = false;
    std::optional<QString> m_previous;
};
