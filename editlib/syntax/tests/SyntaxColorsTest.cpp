/*
 * Checks which colour and bold flag SyntaxColors gives for each index, with registry and system
 * colours under the test's control. Each test makes a TabrithProfileRegistry before its
 * SyntaxColors, because the object loads its colours when it is built. Values are stored with
 * store() as DWORDs; one stored later is picked up by calling SetDefaults().
 */
#include "SyntaxTestRegistry.h"
#include "editlib/syntax/SyntaxColors.h"

#include "Common/registry/RegistryInt.h"
#include "platform/Registry.h"

#include <gtest/gtest.h>

namespace {

using plat::RegRoot;
using plat::RegValue;

// Both paths must agree with the organisation and application names that TabrithProfileRegistry
// sets, or values stored here would land where SyntaxColors does not look.
const QString kColors = QStringLiteral("Software\\Varrick\\Tabrith\\Colors");
const QString kSettings = QStringLiteral("Software\\Varrick\\Tabrith\\Settings");

void store(const QString& key, const char* name, quint32 value)
{
    plat::Registry::setValue(RegRoot::CurrentUser, key, QLatin1String(name), RegValue::fromDWord(value));
}

/// Installs system colours for one test and takes them away again.
class FixedSystemColors {
public:
    FixedSystemColors()
    {
        // Three distinct values let the expected table show where an entry comes from: 0x111111 at
        // indexes 1 and 2 is the window colour, 0x222222 at 3 the window text, 0x333333 at 4 the
        // scroll bar.
        SyntaxColors::SetSystemColorSource([](SystemColor which) -> COLORREF {
            switch (which) {
            case SystemColor::Window: return 0x111111;
            case SystemColor::WindowText: return 0x222222;
            case SystemColor::ScrollBar: return 0x333333;
            }
            return 0;
        });
    }
    // The source belongs to the class, not to an object, so without this reset the fixed colours
    // would carry over into later tests of the same process.
    ~FixedSystemColors() { SyntaxColors::SetSystemColorSource(nullptr); }
};

TEST(SyntaxColors, DefaultsWithAnEmptyRegistry)
{
    TabrithProfileRegistry registry;
    FixedSystemColors system;
    const SyntaxColors colors;
    const COLORREF expected[ColorIndexCount] = {
        0x0000FF, 0x111111, 0x111111, 0x222222, 0x333333, 0x000000, 0xFFFFFF, 0xFF0000,
        0x800080, 0x008000, 0x0008FF, 0x000080, 0x0000FF, 0xC08000, 0xFFFFFF, 0x000000,
        0xFFFFFF, 0x000000, 0xC00000, 0xC08000, 0x808080, 0xFF8888, 0x0000FF, 0xFFFFFF,
    };
    for (int index = 0; index < ColorIndexCount; ++index) {
        EXPECT_EQ(colors.GetColor(index), expected[index]) << index;
        EXPECT_EQ(colors.GetBold(index), index == ColorKeyword) << index;
    }
    // The selection colours are written back so that they can be edited.
    EXPECT_EQ(RegReadInt(RegRoot::CurrentUser, kColors, "TextBgHilited", -1), 0);
    // The fallback of -1 equals neither expected value, so a colour that was not written back
    // fails here instead of passing as black.
    EXPECT_EQ(RegReadInt(RegRoot::CurrentUser, kColors, "TextFgHilited", -1), 0xFFFFFF);
    // The scheme's colours are not.
    RegValue value;
    EXPECT_EQ(plat::Registry::queryValue(RegRoot::CurrentUser, kColors, "TextFgSelectedChanged", value), plat::RegNotFound);
}

TEST(SyntaxColors, StoredColoursAndSchemes)
{
    TabrithProfileRegistry registry;
    store(kColors, "TextBgHilited", 0x123456);
    store(kColors, "TextFgHilited", 0x654321);
    store(kColors, "TextFgUnselectedUnchanged", 0x010101);
    store(kColors, "TextFgSelectedUnchanged", 0x020202);
    store(kColors, "TextFgUnselectedChanged", 0x030303);
    store(kColors, "TextFgSelectedChanged", 0x040404);
    // Scheme 3 gives the stored colours, in the order unselected and selected unchanged, then
    // unselected and selected changed. Schemes 0 to 2 use fixed colours instead, and 4 and -1 give
    // 0xC08000 throughout.
    const struct {
        int scheme;
        COLORREF diff[4];
    } schemes[] = {
        {3, {0x010101, 0x020202, 0x030303, 0x040404}},
        {0, {0xA3A3A3, 0xA3A3A3, 0xD00000, 0x0000FF}},
        {1, {0xA3A3A3, 0xA3A3A3, 0x0000FF, 0x0000FF}},
        {2, {0x808080, 0xA3A3A3, 0x0000FF, 0xFFFFFF}},
        {4, {0xC08000, 0xC08000, 0xC08000, 0xC08000}},
        {-1, {0xC08000, 0xC08000, 0xC08000, 0xC08000}},
    };
    for (const auto& s : schemes) {
        store(kSettings, "DiffColorScheme", quint32(s.scheme));
        SyntaxColors colors;
        EXPECT_EQ(colors.GetColor(ColorSelectedBackground), 0x123456u);
        EXPECT_EQ(colors.GetColor(ColorSelectedText), 0x654321u);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(colors.GetColor(ColorDiffUnchanged + k), s.diff[k]) << "scheme " << s.scheme << " entry " << k;
    }
}

TEST(SyntaxColors, SetDefaultsReloadsAndCopiesAreWhole)
{
    TabrithProfileRegistry registry;
    SyntaxColors colors;
    colors.SetColor(ColorDiffChanged, 0xABCDEF);
    colors.SetBold(ColorComment, true);
    const SyntaxColors copy(colors);
    EXPECT_EQ(copy.GetColor(ColorDiffChanged), 0xABCDEFu);
    EXPECT_TRUE(copy.GetBold(ColorComment));

    // No DiffColorScheme is stored in this test, yet the colour stored here is used after the
    // reload, so a missing scheme acts like scheme 3.
    store(kColors, "TextFgUnselectedChanged", 0x0A0B0C);
    colors.SetDefaults();
    EXPECT_EQ(colors.GetColor(ColorDiffChanged), 0x0A0B0Cu);
    EXPECT_FALSE(colors.GetBold(ColorComment));
    EXPECT_EQ(copy.GetColor(ColorDiffChanged), 0xABCDEFu);
}

TEST(SyntaxColors, IndexesOutsideTheTable)
{
    TabrithProfileRegistry registry;
    SyntaxColors colors;
    // The drawing code may set the top bit; it is ignored.
    EXPECT_EQ(colors.GetColor(int(0x80000000u | ColorComment)), 0x008000u);
    // With the top bit set the index is a negative int, so the bit has to be cleared before the
    // range check.
    EXPECT_TRUE(colors.GetBold(int(0x80000000u | ColorKeyword)));
    EXPECT_EQ(colors.GetColor(ColorIndexCount), 0u);
    EXPECT_FALSE(colors.GetBold(ColorIndexCount));
    colors.SetColor(ColorIndexCount, 0x123456);  // ignored, no write outside the table
    EXPECT_EQ(colors.GetColor(ColorIndexCount), 0u);
}

} // namespace
