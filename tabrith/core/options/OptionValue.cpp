/*
 * Fills a typed value by clearing every field and then setting the type code with its one field,
 * so no leftover from an earlier type can upset the memberwise comparison.
 */
#include "tabrith/core/options/OptionValue.h"

namespace varprop {

void OptionValue::Clear()
{
    m_type = None;
    m_bool = false;
    m_int = 0;
    m_float = 0.0;
    m_text.clear();
    m_time = DateTime{0.0, TimeNull};
}

void OptionValue::SetBool(bool value)
{
    Clear();
    m_type = Bool;
    m_bool = value;
}

void OptionValue::SetInt(int value)
{
    Clear();
    m_type = Int;
    m_int = value;
}

void OptionValue::SetFloat(double value)
{
    Clear();
    m_type = Float;
    m_float = value;
}

void OptionValue::SetString(const QString& value)
{
    Clear();
    m_type = String;
    m_text = value;
}

void OptionValue::SetString(const char16_t* value)
{
    // A null pointer still makes a value of type String, with null text, rather than None.
    SetString(value ? QString::fromUtf16(value) : QString());
}

void OptionValue::SetTime(double value, int status)
{
    Clear();
    m_type = Time;
    m_time = DateTime{value, status};
}

} // namespace varprop
