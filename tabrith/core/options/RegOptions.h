#pragma once
// The option store kept in the registry: the option "S/N" is the value N of the key
// HKCU root + S, the root always "Software\...\" with a final backslash. Values are loaded once
// when an option is registered; stores change memory first and then write the registry at once.
#include "tabrith/core/options/OptionsMgr.h"

class CRegOptions : public COptionsMgr {
public:
    int AddBool(const QString& name, bool defaultValue) override;
    int AddInt(const QString& name, int defaultValue) override;
    int AddString(const QString& name, const QString& defaultValue) override;
    /// Registers the option and loads its stored value, or stores the default when there is none;
    /// 4 for a default of type 0, 1 when the key cannot be created.
    int RegisterOption(const QString& name, const varprop::OptionValue& defaultValue) override;
    using COptionsMgr::StoreUnsigned;
    int StoreBool(const QString& name, bool value) override;
    int StoreInt(const QString& name, int value) override;
    int StoreString(const QString& name, const QString& value) override;
    int StoreValue(const QString& name, const varprop::OptionValue& value) override;
    /// Writes the current value; 4 when not registered, 1 when the key is missing or the write fails.
    int WriteOption(const QString& name) override;

    /// "Software\" is put in front of a path that does not begin with "Software"; the key is
    /// created. 0 done, 1 when the key cannot be created.
    int SetRegistryRoot(const QString& path);
    QString GetRegistryRoot() const { return m_registryRoot; }
    /// Re-reads one option from the registry (the key is not created).
    int ReloadOption(const QString& name);

    /// Key path below the root and value name: split at the last "/"; a name without one, or
    /// whose only "/" is its first character, is all value name.
    static void SplitOptionName(const QString& name, QString& keyPath, QString& valueName);

private:
    QString KeyOf(const QString& keyPath) const;
    int ReadValueFromKey(const QString& key, const QString& valueName, const QString& optionName);
    static int WriteValueToKey(const QString& key, const QString& valueName, const varprop::OptionValue& value);

    QString m_registryRoot;
};
