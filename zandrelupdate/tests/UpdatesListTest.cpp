// The updates list read as the profile calls read an INI file.
#include "zandrelupdate/core/UpdatesList.h"

#include <gtest/gtest.h>

namespace {

// One list text with one lookup in it. A null expected value means the key must be absent, which
// differs from "", a key that is present without a value.
struct LookupCase {
    const char* text;
    const char* section;
    const char* key;
    const char* expected; // nullptr: missing
    const char* why;
};

TEST(UpdatesList, LookupsFollowTheProfileRules)
{
    const LookupCase cases[] = {
        {"[Zandrel]\nUpdate=1\n", "Zandrel", "Update", "1", "plain value"},
        {"[zandrel]\r\nUPDATE = yes \r\n", "Zandrel", "Update", "yes", "names ignore case, blanks and CR go"},
        {"[Zandrel]\nVersion=\"6.2\"\n", "Zandrel", "Version", "6.2", "quotes around a value are dropped"},
        {"[Zandrel]\n;Update=1\n", "Zandrel", "Update", nullptr, "a comment line is no key"},
        {"Update=1\n[Zandrel]\n", "Zandrel", "Update", nullptr, "a key before any section belongs to none"},
        {"[Other]\nUpdate=1\n[Zandrel]\n", "Zandrel", "Update", nullptr, "keys stay in their own section"},
        {"[Zandrel]\nUpdate=1\nUpdate=0\n", "Zandrel", "Update", "1", "the first of a repeated key wins"},
        {"[Zandrel]\n[ComponentVersions]\nTolvery.exe=6.2.1\n[Zandrel]\nUpdate=Y\n", "Zandrel", "Update", "Y",
         "a repeated section adds to the first"},
        {"[Zandrel]\nUpdate=\n", "Zandrel", "Update", "", "an empty value is there but empty"},
        {"[ComponentVersions]\nZandrel.chm=6.2\n", "ComponentVersions", "zandrel.CHM", "6.2", "component names ignore case"},
        {"[Zandrel]\nVersion=6=2\n", "Zandrel", "Version", "6=2", "only the first '=' splits"},
    };
    // Each row is parsed into a list of its own, so the rows do not depend on each other or on
    // their order.
    for (const LookupCase& c : cases) {
        const UpdatesList list = UpdatesList::Parse(QByteArray(c.text));
        const std::optional<QString> value = list.Value(QString::fromLatin1(c.section), QString::fromLatin1(c.key));
        if (!c.expected) {
            EXPECT_FALSE(value.has_value()) << c.why;
        } else {
            // The placeholder matches no expected text, so a missing key cannot pass for the row
            // that expects an empty value, and a failure message shows it plainly.
            EXPECT_EQ(value.value_or(QStringLiteral("<missing>")), QString::fromUtf8(c.expected)) << c.why;
        }
    }
}

TEST(UpdatesList, OnlyTheFirstBytesOfALongListAreUsed)
{
    QByteArray text("[Zandrel]\nUpdate=1\n");
    // Fills up with one long comment line. The text so far has 19 bytes; adding
    // kUpdatesListUsedBytes - 19 - 4 semicolons and a newline ends it 3 bytes before the limit.
    // Only "Ver" of the next line then falls inside the used bytes, so the cut goes through the
    // middle of a key.
    text += QByteArray(kUpdatesListUsedBytes - text.size() - 4, ';') + '\n';
    const QByteArray atEnd = "Version=6.2\n";
    const UpdatesList cut = UpdatesList::Parse(text + atEnd);
    // The key before the filler must still be found, which shows that a list over the limit is
    // shortened and not rejected as a whole.
    EXPECT_EQ(cut.Value(QStringLiteral("Zandrel"), QStringLiteral("Update")), QStringLiteral("1"));
    EXPECT_FALSE(cut.Value(QStringLiteral("Zandrel"), QStringLiteral("Version")).has_value())
        << "a key past the used bytes is not read";
}

TEST(UpdatesList, BytesThatAreNotUtf8AreReadAsLatin1)
{
    // A lone E9 byte followed by a dot is not valid UTF-8, while in Latin-1 it is é. The lookup
    // below uses the real character, so it succeeds only if the bytes were read as Latin-1.
    const UpdatesList list = UpdatesList::Parse(QByteArray("[ComponentVersions]\nCaf\xe9.exe=1.0\n"));
    EXPECT_EQ(list.Value(QStringLiteral("ComponentVersions"), QString::fromUtf8("Caf\u00e9.exe")), QStringLiteral("1.0"));
}

} // namespace
