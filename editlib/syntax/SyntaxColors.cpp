/*
 * Fills the editor's colour table from constants, system colours and stored profile values, then
 * serves it from memory. Construction and SetDefaults both go through LoadColors, which computes
 * each entry afresh and so discards what SetColor or SetBold changed; the setters themselves store
 * nothing in the profile. The system colour source is shared by all tables and consulted only
 * during a load, so a table already filled keeps its old system colours until it is loaded again.
 */
#include "editlib/syntax/SyntaxColors.h"

#include "Common/registry/AppProfile.h"
#include "Common/registry/RegistryHelpers.h"
#include "Common/registry/RegistryInt.h"
#include "platform/Registry.h"

namespace {

SyntaxColors::SystemColorSource& systemColorSource()
{
    // Built on the first call, so that a table or an installer running during static
    // initialisation finds it ready.
    static SyntaxColors::SystemColorSource source;
    return source;
}

COLORREF systemColor(SystemColor which)
{
    // An empty std::function tests false, which selects the fixed colours below.
    if (const auto& source = systemColorSource())
        return source(which);
    switch (which) {
    case SystemColor::Window:
        return 0xFFFFFF;
    case SystemColor::WindowText:
        return 0x000000;
    case SystemColor::ScrollBar:
        return 0xC8C8C8;
    }
    return 0;
}

QString section(const char* name)
{
    return ProfileSectionPath(QLatin1String(name));
}

int readInt(const char* sectionName, const char* entry, int defaultValue)
{
    return RegReadInt(plat::RegRoot::CurrentUser, section(sectionName), QLatin1String(entry), defaultValue);
}

void writeInt(const char* sectionName, const char* entry, int value)
{
    plat::Registry::setValue(plat::RegRoot::CurrentUser, section(sectionName), QLatin1String(entry),
                             plat::RegValue::fromDWord(quint32(value)));
}

/// Reads a stored colour and writes it back, so that the value is there to be edited.
COLORREF readAndKeep(const char* entry, COLORREF defaultValue)
{
    const COLORREF color = COLORREF(readInt("Colors", entry, int(defaultValue)));
    writeInt("Colors", entry, int(color));
    return color;
}

// Entries 20-23 by colour scheme 0, 1 and 2.
constexpr COLORREF kSchemeColors[3][4] = {
    {0xA3A3A3, 0xA3A3A3, 0xD00000, 0x0000FF},
    {0xA3A3A3, 0xA3A3A3, 0x0000FF, 0x0000FF},
    {0x808080, 0xA3A3A3, 0x0000FF, 0xFFFFFF},
};

// The fixed colours; entries 1-6 and 20-23 are filled otherwise.
constexpr COLORREF kFixedColors[ColorIndexCount] = {
    0x0000FF, 0, 0, 0, 0, 0, 0,
    0xFF0000,  // keyword
    0x800080,  // function name
    0x008000,  // comment
    0x0008FF,  // number
    0x000080,  // operator
    0x0000FF,  // string
    0xC08000,  // preprocessor
    0xFFFFFF, 0x000000, 0xFFFFFF, 0x000000,
    0xC00000,  // first user list
    0xC08000,  // second user list
    0, 0, 0, 0,
};

bool inRange(int index)
{
    return index >= 0 && index < ColorIndexCount;
}

} // namespace

void SyntaxColors::SetSystemColorSource(SystemColorSource source)
{
    systemColorSource() = std::move(source);
}

SyntaxColors::SyntaxColors()
{
    m_colors.resize(ColorIndexCount);
    m_bolds.resize(ColorIndexCount);
    LoadColors();
}

SyntaxColors::SyntaxColors(const SyntaxColors& other)
{
    *this = other;
}

// The resizes after the copy hold both arrays at ColorIndexCount entries, because the accessors
// check an index against that constant and not against the list's size.
SyntaxColors& SyntaxColors::operator=(const SyntaxColors& other)
{
    m_colors = other.m_colors;
    m_bolds = other.m_bolds;
    m_colors.resize(ColorIndexCount);
    m_bolds.resize(ColorIndexCount);
    return *this;
}

void SyntaxColors::SetDefaults()
{
    m_colors.resize(ColorIndexCount);
    LoadColors();
}

void SyntaxColors::LoadColors()
{
    m_colors.resize(ColorIndexCount);
    m_bolds.resize(ColorIndexCount);
    // Read once before the loop, so that the four difference entries of one load follow the same
    // scheme.
    const int scheme = readInt("Settings", "DiffColorScheme", 3);
    for (int index = 0; index < ColorIndexCount; ++index) {
        COLORREF color = kFixedColors[index];
        switch (index) {
        case ColorBackground:
        case ColorTextBackground:
            color = systemColor(SystemColor::Window);
            break;
        case ColorNormalText:
            color = systemColor(SystemColor::WindowText);
            break;
        case ColorSelectionMargin:
            color = systemColor(SystemColor::ScrollBar);
            break;
        case ColorSelectedBackground:
            color = readAndKeep("TextBgHilited", 0x000000);
            break;
        case ColorSelectedText:
            color = readAndKeep("TextFgHilited", 0xFFFFFF);
            break;
        case ColorDiffUnchanged:
        case ColorSelectedDiffUnchanged:
        case ColorDiffChanged:
        case ColorSelectedDiffChanged: {
            // Turns entries 20-23 into columns 0-3. For example, index 22 gives slot 2: scheme 0
            // then takes 0xD00000, a blue since the high byte is blue, and scheme 3 reads
            // "TextFgUnselectedChanged" with default 0x0000FF, a red.
            const int slot = index - ColorDiffUnchanged;
            if (scheme >= 0 && scheme <= 2) {
                color = kSchemeColors[scheme][slot];
            } else if (scheme == 3) {
                static const char* const kNames[4] = {"TextFgUnselectedUnchanged", "TextFgSelectedUnchanged",
                                                      "TextFgUnselectedChanged", "TextFgSelectedChanged"};
                static constexpr COLORREF kDefaults[4] = {0x808080, 0xFF8888, 0x0000FF, 0xFFFFFF};
                color = COLORREF(readInt("Colors", kNames[slot], int(kDefaults[slot])));
            } else {
                // Taken from the constants, so the result is 0xC08000 even if SetColor has changed
                // entry 19.
                color = kFixedColors[ColorUserList2];
            }
            break;
        }
        default:
            break;
        }
        m_colors[index] = color;
        // Written for every index, so a reload also clears bold flags set through SetBold.
        m_bolds[index] = index == ColorKeyword ? 1 : 0;
    }
}

COLORREF SyntaxColors::GetColor(int index) const
{
    // Clears the top bit before the range test: 0x80000007 reads entry 7, while -1 becomes
    // 0x7FFFFFFF and gives 0.
    index &= 0x7FFFFFFF;
    return inRange(index) ? m_colors[index] : 0;
}

bool SyntaxColors::GetBold(int index) const
{
    index &= 0x7FFFFFFF;
    return inRange(index) && m_bolds[index] != 0;
}

void SyntaxColors::SetColor(int index, COLORREF color)
{
    // The top bit is not masked here as it is in GetColor: an index carrying it is negative and
    // changes nothing.
    if (inRange(index))
        m_colors[index] = color;
}

void SyntaxColors::SetBold(int index, bool bold)
{
    if (inRange(index))
        m_bolds[index] = bold ? 1 : 0;
}
