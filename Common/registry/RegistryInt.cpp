/*
 * Turns a stored registry value of several types into an int, choosing the conversion by the
 * stored type and falling back to the caller's default when no exact int results.
 */
#include "Common/registry/RegistryInt.h"

#include <limits>

using plat::RegType;

int RegReadInt(plat::RegRoot root, const QString& keyPath, const QString& name, int defaultValue)
{
    plat::RegValue value;
    if (plat::Registry::queryValue(root, keyPath, name, value) != plat::RegOk)
        return defaultValue;
    switch (value.type) {
    case RegType::DWord:
        return static_cast<qint32>(static_cast<quint32>(value.number));
    case RegType::QWord: {
        const qint64 number = static_cast<qint64>(value.number);
        if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
            return defaultValue;
        return static_cast<int>(number);
    }
    case RegType::String:
    case RegType::ExpandString: {
        bool ok = false;
        // toInt reads base 10 and clears ok on overflow, so "2147483648" gives the default.
        const int number = value.text.trimmed().toInt(&ok);
        return ok ? number : defaultValue;
    }
    default:
        return defaultValue;
    }
}
