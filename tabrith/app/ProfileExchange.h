#pragma once
// Loading and saving settings through the program's profile (the HKCU key
// "Software\Varrick\Tabrith\<section>"): one object per direction and section, one call
// per value; and the logical font record that the main frame keeps for both panes, exchanged
// field by field.
#include <QtCore/QString>

#include <cstdint>

class QFont;

/// The font fields as the profile stores them, with the names of its values.
struct LogFont {
    int height = -11;
    int width = 0;
    int escapement = 0;
    int orientation = 0;
    int weight = 400;
    std::uint8_t italic = 0;
    std::uint8_t underline = 0;
    std::uint8_t strikeOut = 0;
    std::uint8_t charSet = 0;
    std::uint8_t outPrecision = 1;
    std::uint8_t clipPrecision = 2;
    std::uint8_t quality = 1;
    std::uint8_t pitchAndFamily = 0x31;
    QString faceName = QStringLiteral("Lucida Console");

    bool operator==(const LogFont&) const = default;
    /// The font for the screen: the face (a fixed-pitch one when the face is missing), the
    /// height as a pixel size (its absolute value), the weight (0: normal), italic, underline,
    /// strike-out.
    QFont ToFont() const;
    /// The record of a font chosen on the screen; the other fields as in base.
    static LogFont FromFont(const QFont& font, const LogFont& base);
};

class CProfileExchange {
public:
    /// load: true to read values into the variables, false to write them.
    CProfileExchange(bool load, const QString& section) : m_load(load), m_section(section) {}

    void ExchangeInt(const QString& entry, int* value);
    /// Loaded as an int and cut to its low 8 bits.
    void ExchangeByte(const QString& entry, std::uint8_t* value);
    /// Loaded text longer than size - 1 characters gives the default instead.
    void ExchangeString(const QString& entry, QString* value, int size, const QString& defaultValue);
    /// The font's values, each named prefix + "." + field name ("Height", ..., "FaceName"); an
    /// empty prefix names them without the ".".
    void ExchangeFont(const QString& prefix, LogFont* font);

private:
    bool m_load;
    QString m_section;
};

/// The panes' font as the frame loads it: the stored one when "Font"/"FaceName" is not empty
/// (a height of 0 becomes -11, an empty face "Lucida Console"), else the default.
LogFont LoadPaneFont();
void SavePaneFont(const LogFont& font);
