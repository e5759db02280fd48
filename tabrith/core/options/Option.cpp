/*
 * Holds an option to the type its default gave it: Define sets that type, and both setters pass
 * through Check, so a refused value leaves the option unchanged.
 */
#include "tabrith/core/options/Option.h"

using varprop::OptionValue;

namespace {
bool handledType(int type)
{
    return type >= OptionValue::Bool && type <= OptionValue::Time;
}
} // namespace

int COption::Define(const QString& name, const OptionValue& defaultValue)
{
    m_name = name;
    if (!handledType(defaultValue.GetType()))
        return OPT_UNKNOWN_TYPE;
    m_value = defaultValue;
    m_default = defaultValue;
    return OPT_OK;
}

int COption::Check(const OptionValue& held, const OptionValue& given)
{
    // The mismatch is tested first, so None given to an Int option yields 2; 3 remains for an
    // option still undefined, where both types are None.
    if (given.GetType() != held.GetType())
        return OPT_WRONGTYPE;
    return handledType(given.GetType()) ? OPT_OK : OPT_UNKNOWN_TYPE;
}

int COption::SetValue(const OptionValue& value)
{
    const int result = Check(m_value, value);
    if (result == OPT_OK)
        m_value = value;
    return result;
}

int COption::SetDefaultValue(const OptionValue& value)
{
    const int result = Check(m_default, value);
    if (result == OPT_OK)
        m_default = value;
    return result;
}
