#pragma once
// A typed option value: a type code and one field per kind. Only the field of the value's type
// carries anything; the others stay cleared. Copies are whole and share nothing.
#include <QtCore/QString>

namespace varprop {

class OptionValue {
public:
    /// Type codes, as stored in the value and reported by GetType.
    enum Type : int { None = 0, Bool = 1, Int = 2, Float = 3, String = 4, Time = 5 };
    /// Status of the date-time field.
    enum TimeStatus : int { TimeValid = 0, TimeNull = 2 };

    struct DateTime {
        double value = 0.0;
        int status = TimeValid;
        bool operator==(const DateTime&) const = default;
    };

    OptionValue() = default;

    /// Type 0 with every field cleared and the date-time null.
    void Clear();
    void SetBool(bool value);
    void SetInt(int value);
    void SetFloat(double value);
    void SetString(const QString& value);
    void SetString(const char16_t* value);
    void SetTime(double value, int status);

    int GetType() const { return m_type; }
    bool IsBool() const { return m_type == Bool; }
    bool IsInt() const { return m_type == Int; }
    bool IsString() const { return m_type == String; }

    // Each getter returns its field whatever the type.
    bool GetBool() const { return m_bool; }
    int GetInt() const { return m_int; }
    double GetFloat() const { return m_float; }
    QString GetString() const { return m_text; }
    DateTime GetTime() const { return m_time; }

    bool operator==(const OptionValue&) const = default;

private:
    int m_type = None;
    bool m_bool = false;
    int m_int = 0;
    double m_float = 0.0;
    QString m_text;
    DateTime m_time;
};

} // namespace varprop
