#pragma once
// One named option: its whole name ("Section/Value"), its current value and its default. Once
// defined, both values have one type and the current value never changes type.
#include "tabrith/core/options/OptionValue.h"

/// Results of the option store's operations.
enum OptionResult : int {
    OPT_OK = 0,          ///< done
    OPT_ERR = 1,         ///< a registry call failed, or no memory for the read buffer
    OPT_WRONGTYPE = 2,   ///< the stored or given value has another type than the option
    OPT_UNKNOWN_TYPE = 3,///< a type that cannot be handled here
    OPT_NOTFOUND = 4,    ///< no such option, or a registration whose default has type 0
};

class COption {
public:
    /// Sets the name; a default of type 1 to 5 becomes the current and default value (0), any
    /// other type gives 3 with only the name set.
    int Define(const QString& name, const varprop::OptionValue& defaultValue);
    varprop::OptionValue GetValue() const { return m_value; }
    varprop::OptionValue GetDefaultValue() const { return m_default; }
    /// 2 when the type differs from the current value's, 3 for type 0, else 0 with the value set.
    int SetValue(const varprop::OptionValue& value);
    /// As SetValue, on the default.
    int SetDefaultValue(const varprop::OptionValue& value);
    void ResetToDefault() { m_value = m_default; }
    QString GetName() const { return m_name; }

private:
    static int Check(const varprop::OptionValue& held, const varprop::OptionValue& given);

    QString m_name;
    varprop::OptionValue m_value;
    varprop::OptionValue m_default;
};
