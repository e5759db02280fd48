/*
 * Fills a colour set from one table that ties a registry value name to a DiffColors member and its
 * value in each scheme. Loading and storing both walk this table, so a row added there is read and
 * written without further code. Fixed schemes use the table alone; the custom one lets registry
 * values override its defaults.
 */
#include "tabrith/ui/DiffColors.h"

#include "Common/registry/AppProfile.h"
#include "Common/registry/RegistryHelpers.h"
#include "Common/registry/RegistryInt.h"
#include "platform/Registry.h"

namespace {

struct NamedColor {
    const char* name;
    // A member pointer, so that one loop can read or set a different field for each row.
    COLORREF DiffColors::*field;
    COLORREF schemes[4];   // BlueTone, LightTone, Windows Default, custom default
};

constexpr NamedColor kNamed[] = {
    {"LineBgUnselected", &DiffColors::lineBgUnselected, {0xFFF5EB, 0xE9E9E9, 0xE9E9E9, 0xDBF5FC}},
    {"LineBgSelected", &DiffColors::lineBgSelected, {0xE8E8FF, 0xE8FFFF, 0xC56A31, 0x800000}},
    {"TextFgUnselectedUnchanged", &DiffColors::textFgUnselectedUnchanged, {0xA3A3A3, 0xA3A3A3, 0x808080, 0x808080}},
    {"TextFgSelectedUnchanged", &DiffColors::textFgSelectedUnchanged, {0xA3A3A3, 0xA3A3A3, 0xA3A3A3, 0xFF8888}},
    {"TextFgUnselectedChanged", &DiffColors::compareFgUnselectedChanged, {0xD00000, 0x0000FF, 0x0000FF, 0x0000FF}},
    {"TextFgSelectedChanged", &DiffColors::compareFgSelectedChanged, {0x0000FF, 0x0000FF, 0xFFFFFF, 0xFFFFFF}},
};

QString colorsKey()
{
    return ProfileSectionPath(QStringLiteral("Colors"));
}

} // namespace

DiffColors LoadDiffColors(int scheme)
{
    DiffColors colors;
    const bool custom = scheme < 0 || scheme > 2;
    for (const NamedColor& named : kNamed) {
        // Column 3 holds the custom defaults. A scheme of -1 or 7 also lands there, so the index
        // stays within the four columns.
        COLORREF value = named.schemes[custom ? 3 : scheme];
        if (custom)
            value = COLORREF(RegReadInt(plat::RegRoot::CurrentUser, colorsKey(), QLatin1String(named.name), int(value)));
        colors.*named.field = value;
    }
    // These two have no registry value of their own and copy the line backgrounds, so they must be
    // set after the loop.
    colors.compareBgUnselected = colors.lineBgUnselected;
    colors.compareBgSelected = colors.lineBgSelected;
    if (custom)
        StoreCustomDiffColors(colors);
    return colors;
}

void StoreCustomDiffColors(const DiffColors& colors)
{
    for (const NamedColor& named : kNamed)
        plat::Registry::setValue(plat::RegRoot::CurrentUser, colorsKey(), QLatin1String(named.name),
                                 plat::RegValue::fromDWord(colors.*named.field));
}
