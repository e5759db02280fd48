/*
 * Backs the options in memory with registry values of the current user. Registration creates the
 * key, looks the value up, inserts the option with its default, and then loads the stored data or
 * writes the default out. The typed stores wrap their argument in an OptionValue and pass it to
 * StoreValue, which writes to the registry only after the map has accepted it. SetRegistryRoot has
 * to come first, because every key is built from the root it keeps.
 */
#include "tabrith/core/options/RegOptions.h"

#include "platform/Registry.h"

using plat::RegRoot;
using plat::RegType;
using plat::RegValue;
using varprop::OptionValue;
namespace Registry = plat::Registry;

int CRegOptions::AddBool(const QString& name, bool defaultValue)
{
    OptionValue value;
    value.SetBool(defaultValue);
    return RegisterOption(name, value);
}

int CRegOptions::AddInt(const QString& name, int defaultValue)
{
    OptionValue value;
    value.SetInt(defaultValue);
    return RegisterOption(name, value);
}

int CRegOptions::AddString(const QString& name, const QString& defaultValue)
{
    OptionValue value;
    value.SetString(defaultValue);
    return RegisterOption(name, value);
}

void CRegOptions::SplitOptionName(const QString& name, QString& keyPath, QString& valueName)
{
    // "A/B/N" splits into path "A/B" and value "N", while "N" (index -1) and "/N" (index 0) both
    // give an empty path and value "N".
    const qsizetype slash = name.lastIndexOf(u'/');
    if (slash <= 0) {
        keyPath.clear();
        valueName = slash == 0 ? name.mid(1) : name;
        return;
    }
    keyPath = name.left(slash);
    valueName = name.mid(slash + 1);
}

QString CRegOptions::KeyOf(const QString& keyPath) const
{
    // Nothing is put between the two parts, so the root must bring its own final backslash:
    // "Software\X\" and "Settings" give "Software\X\Settings".
    QString key = m_registryRoot + keyPath;
    // The root ends with "\"; a value directly in the root names the root key itself.
    while (key.endsWith(u'\\'))
        key.chop(1);
    return key;
}

int CRegOptions::SetRegistryRoot(const QString& path)
{
    QString root = path;
    if (!root.startsWith(QLatin1String("Software")))
        root.prepend(QLatin1String("Software\\"));
    // The root is kept even when creating the key fails, so later calls use the new path either
    // way.
    m_registryRoot = root;
    return Registry::createKey(RegRoot::CurrentUser, KeyOf(QString())) == plat::RegOk ? OPT_OK : OPT_ERR;
}

int CRegOptions::RegisterOption(const QString& name, const OptionValue& defaultValue)
{
    // Refused before the registry is touched, so a default without a type leaves no key behind.
    if (defaultValue.GetType() == OptionValue::None)
        return OPT_NOTFOUND;
    QString keyPath, valueName;
    SplitOptionName(name, keyPath, valueName);
    const QString key = KeyOf(keyPath);
    if (Registry::createKey(RegRoot::CurrentUser, key) != plat::RegOk)
        return OPT_ERR;
    RegValue stored;
    const long lookup = Registry::queryValue(RegRoot::CurrentUser, key, valueName, stored);
    // The option must be in the map before ReadValueFromKey runs, since that takes the expected
    // type from it and stores through SetValue.
    const int inserted = InsertOption(name, defaultValue);
    if (inserted != OPT_OK)
        return inserted;
    // A Float or Time default gives 3 here, yet the option stays registered in memory with that
    // default.
    if (lookup == plat::RegNotFound)
        return WriteValueToKey(key, valueName, defaultValue);
    // Stored data wins over the default; if its type does not fit, the result is 2 and the default
    // stays current.
    if (lookup == plat::RegOk)
        return ReadValueFromKey(key, valueName, name);
    return OPT_OK;
}

int CRegOptions::ReadValueFromKey(const QString& key, const QString& valueName, const QString& optionName)
{
    RegValue stored;
    if (Registry::queryValue(RegRoot::CurrentUser, key, valueName, stored) != plat::RegOk)
        return OPT_ERR;
    // The registered value decides how the data is understood, because a DWord serves both Int and
    // Bool options.
    OptionValue value = GetValue(optionName);
    if (stored.type == RegType::String && value.IsString()) {
        // The text ends at the first NUL, as a C string read of the data would.
        const qsizetype nul = stored.text.indexOf(QChar(0));
        value.SetString(nul < 0 ? stored.text : stored.text.left(nul));
    } else if (stored.type == RegType::DWord && value.IsInt()) {
        // Reverses the cast in WriteValueToKey: -1 is written as 4294967295 and comes back as -1.
        value.SetInt(static_cast<int>(static_cast<quint32>(stored.number)));
    } else if (stored.type == RegType::DWord && value.IsBool()) {
        value.SetBool(static_cast<quint32>(stored.number) != 0);
    } else {
        return OPT_WRONGTYPE;
    }
    // Only the current value changes, so ResetOption still returns to the registered default.
    return SetValue(optionName, value);
}

int CRegOptions::WriteValueToKey(const QString& key, const QString& valueName, const OptionValue& value)
{
    RegValue out;
    switch (value.GetType()) {
    case OptionValue::String: out = RegValue::fromString(value.GetString()); break;
    case OptionValue::Int: out = RegValue::fromDWord(static_cast<quint32>(value.GetInt())); break;
    case OptionValue::Bool: out = RegValue::fromDWord(value.GetBool() ? 1 : 0); break;
    default: return OPT_UNKNOWN_TYPE;
    }
    return Registry::setValue(RegRoot::CurrentUser, key, valueName, out) == plat::RegOk ? OPT_OK : OPT_ERR;
}

int CRegOptions::WriteOption(const QString& name)
{
    QString keyPath, valueName;
    SplitOptionName(name, keyPath, valueName);
    const OptionValue value = GetValue(name);
    if (value.GetType() == OptionValue::None)
        return OPT_NOTFOUND;
    // The key is opened, not created: a key removed meanwhile is a failed write.
    const QString key = KeyOf(keyPath);
    if (!Registry::keyExists(RegRoot::CurrentUser, key))
        return OPT_ERR;
    return WriteValueToKey(key, valueName, value);
}

int CRegOptions::ReloadOption(const QString& name)
{
    if (GetValue(name).GetType() == OptionValue::None)
        return OPT_NOTFOUND;
    QString keyPath, valueName;
    SplitOptionName(name, keyPath, valueName);
    return ReadValueFromKey(KeyOf(keyPath), valueName, name);
}

int CRegOptions::StoreValue(const QString& name, const OptionValue& value)
{
    const int result = SetValue(name, value);
    // If the write fails, the result is 1 but memory already holds the new value; a type mismatch
    // stops before either changes.
    return result == OPT_OK ? WriteOption(name) : result;
}

int CRegOptions::StoreBool(const QString& name, bool value)
{
    OptionValue v;
    v.SetBool(value);
    return StoreValue(name, v);
}

int CRegOptions::StoreInt(const QString& name, int value)
{
    OptionValue v;
    v.SetInt(value);
    return StoreValue(name, v);
}

int CRegOptions::StoreString(const QString& name, const QString& value)
{
    OptionValue v;
    v.SetString(value);
    return StoreValue(name, v);
}
