// Version texts compared field by field: which field decides gives 3, 2 or 1, older -1.
#include "zandrelupdate/core/VersionCompare.h"

#include <gtest/gtest.h>

namespace {

// A positive expected value means the first text is the newer one, and 0 means that both are
// equal.
struct VersionCase {
    const char* first;
    const char* second;
    int expected;
    const char* why;
};

TEST(CompareVersionStrings, FieldThatDecidesGivesTheResult)
{
    const VersionCase cases[] = {
        {"6.1", "6.1.0", 0, "a text that has run out reads as zeros"},
        {"6.10", "6.9", 2, "fields are numbers, not text: 10 > 9 in the second field"},
        {"7", "6.9.9", 3, "the first field decides"},
        {"6.1.1", "6.1.0", 1, "a later field gives 1"},
        {"6.1.0.65", "6.1.0.64", 1, "the fourth field gives 1 too"},
        {"6.0.9", "6.1", -1, "older in the second field"},
        {"5", "6.0", -1, "older in the first field"},
        {"6,2", "6.1", 2, "a comma separates fields as well"},
        {"6..2", "6.2", 0, "a run of separators counts as one"},
        {"", "", 0, "two empty texts are equal"},
        {"", "0.0", 0, "empty is all zeros"},
        {"0.1", "", 2, "anything above zero is newer than nothing"},
        {"6.1b", "6.1", 0, "a field is read by its leading digits"},
        {"6.beta", "6.0", 0, "a field without leading digits is 0"},
        {"99999999999999999999999.1", "1.1", 3, "a huge field does not wrap around"},
    };
    for (const VersionCase& c : cases) {
        EXPECT_EQ(zandrelupdate::CompareVersionStrings(QString::fromLatin1(c.first), QString::fromLatin1(c.second)), c.expected)
            << c.first << " vs " << c.second << ": " << c.why;
    }
}

TEST(CompareVersionStrings, SwappingTheTextsTurnsNewerIntoOlder)
{
    const char* versions[] = {"6.1", "6.1.0", "6.10", "6.9", "7", "6.0.9", "6,2,1", ""};
    for (const char* a : versions) {
        // Both loops run over the full list, so each text also meets itself and must give 0 both
        // ways. The list also holds 6.1 and 6.1.0, which are equal though written differently.
        for (const char* b : versions) {
            const int forward = zandrelupdate::CompareVersionStrings(QString::fromLatin1(a), QString::fromLatin1(b));
            const int backward = zandrelupdate::CompareVersionStrings(QString::fromLatin1(b), QString::fromLatin1(a));
            EXPECT_EQ(forward == 0, backward == 0) << a << " / " << b;
            EXPECT_EQ(forward > 0, backward < 0) << a << " / " << b;
        }
    }
}

} // namespace
