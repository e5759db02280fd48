#pragma once
// The option store: a map from option name (exact, case included) to option, read from memory.
// Reads give copies; a change is made on a copy that then replaces the option. The operations
// that reach a backing store are virtual; CRegOptions is the one concrete store.
// Every int result is an OptionResult code (Option.h).
#include "tabrith/core/options/Option.h"
#include <QtCore/QHash>
#include <cstdint>

class COptionsMgr {
public:
    virtual ~COptionsMgr() = default;

    virtual int AddBool(const QString& name, bool defaultValue) = 0;
    virtual int AddInt(const QString& name, int defaultValue) = 0;
    virtual int AddString(const QString& name, const QString& defaultValue) = 0;
    virtual int RegisterOption(const QString& name, const varprop::OptionValue& defaultValue) = 0;
    /// Both store through StoreInt with the same bits.
    virtual int StoreUnsigned(const QString& name, std::uint32_t value);
    virtual int StoreUnsigned(const QString& name, unsigned long value);
    virtual int StoreBool(const QString& name, bool value) = 0;
    virtual int StoreInt(const QString& name, int value) = 0;
    virtual int StoreString(const QString& name, const QString& value) = 0;
    virtual int StoreValue(const QString& name, const varprop::OptionValue& value) = 0;
    virtual int WriteOption(const QString& name) = 0;

    /// The current value; a cleared value (type 0) when the name is not registered.
    varprop::OptionValue GetValue(const QString& name) const;
    // Fields of GetValue without a type check: 0, false or empty for an unknown name.
    int GetIntValue(const QString& name) const { return GetValue(name).GetInt(); }
    bool GetBoolValue(const QString& name) const { return GetValue(name).GetBool(); }
    QString GetStringValue(const QString& name) const { return GetValue(name).GetString(); }

    /// Defines the option and, when that gives 0, puts it in the map in place of any namesake.
    int InsertOption(const QString& name, const varprop::OptionValue& defaultValue);
    /// 4 when not registered; else the option's SetValue on a copy that replaces it on 0.
    int SetValue(const QString& name, const varprop::OptionValue& value);
    /// Copies the option out; false when not registered.
    bool LookupOption(const QString& name, COption& option) const;
    /// Current value back to the default; 4 when not registered.
    int ResetOption(const QString& name);

    // Typed reads with a result: 4 when not registered, 2 when of another type, else 0.
    int QueryString(const QString& name, QString& value) const;
    int QueryInt(const QString& name, int& value) const;
    int QueryBool(const QString& name, bool& value) const;

private:
    QHash<QString, COption> m_options;
};
