/*
 * Reads and writes single values below the current user's profile key, each call naming its
 * section and entry afresh, with no key kept open. Reads fall back to the caller's default, while
 * writes report failure as false.
 */
#include "Common/registry/AppProfile.h"

#include "Common/registry/RegistryHelpers.h"
#include "Common/registry/RegistryInt.h"
#include "platform/Registry.h"

using plat::RegRoot;
using plat::RegType;
using plat::RegValue;

QString ProfileSectionPath(const QString& section)
{
    return AppProfileKeyPath() + u'\\' + section;
}

int GetProfileInt(const QString& section, const QString& entry, int defaultValue)
{
    return RegReadInt(RegRoot::CurrentUser, ProfileSectionPath(section), entry, defaultValue);
}

bool WriteProfileInt(const QString& section, const QString& entry, int value)
{
    // The cast keeps the bits of a negative number: -1 is stored as 0xFFFFFFFF.
    return plat::Registry::setValue(RegRoot::CurrentUser, ProfileSectionPath(section), entry,
                                    RegValue::fromDWord(static_cast<quint32>(value)))
        == plat::RegOk;
}

QString GetProfileString(const QString& section, const QString& entry, const QString& defaultValue)
{
    RegValue value;
    if (plat::Registry::queryValue(RegRoot::CurrentUser, ProfileSectionPath(section), entry, value) != plat::RegOk)
        return defaultValue;
    // An expandable string is returned just as the store delivers it; a number is not turned into
    // text but gives the default.
    if (value.type == RegType::String || value.type == RegType::ExpandString)
        return value.text;
    return defaultValue;
}

bool WriteProfileString(const QString& section, const QString& entry, const QString& value)
{
    return plat::Registry::setValue(RegRoot::CurrentUser, ProfileSectionPath(section), entry, RegValue::fromString(value))
        == plat::RegOk;
}
