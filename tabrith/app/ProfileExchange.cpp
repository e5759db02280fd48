/*
 * Reads and writes settings in the current user's registry section, and converts the pane font to
 * and from Qt's. One call serves both directions: m_load decides whether a value is fetched into
 * the caller's variable or stored from it, so a font's entry names are listed once. ExchangeFont
 * builds on the int, byte and string exchanges, and LoadPaneFont and SavePaneFont run it on the
 * section "Font".
 */
#include "tabrith/app/ProfileExchange.h"

#include "Common/registry/AppProfile.h"
#include "Common/registry/RegistryInt.h"
#include "platform/Registry.h"

#include <QtGui/QFont>

// The fallback on loading is 0, not what *value held before, so a caller wanting another default
// must put it in afterwards. On saving, a negative number is stored as its unsigned 32-bit
// pattern: -11 becomes 0xFFFFFFF5.
void CProfileExchange::ExchangeInt(const QString& entry, int* value)
{
    if (m_load)
        *value = RegReadInt(plat::RegRoot::CurrentUser, ProfileSectionPath(m_section), entry, 0);
    else
        plat::Registry::setValue(plat::RegRoot::CurrentUser, ProfileSectionPath(m_section), entry,
                                 plat::RegValue::fromDWord(quint32(*value)));
}

void CProfileExchange::ExchangeByte(const QString& entry, std::uint8_t* value)
{
    // Loading keeps the low eight bits only, so a stored 257 comes back as 1.
    int number = *value;
    ExchangeInt(entry, &number);
    if (m_load)
        *value = std::uint8_t(number & 0xFF);
}

// On loading, a text of size characters or more is replaced by the default, not cut: with size 32,
// at most 31 characters pass. Saving doesn't check the length.
void CProfileExchange::ExchangeString(const QString& entry, QString* value, int size, const QString& defaultValue)
{
    if (!m_load) {
        plat::Registry::setValue(plat::RegRoot::CurrentUser, ProfileSectionPath(m_section), entry,
                                 plat::RegValue::fromString(*value));
        return;
    }
    plat::RegValue stored;
    QString text = defaultValue;
    if (plat::Registry::queryValue(plat::RegRoot::CurrentUser, ProfileSectionPath(m_section), entry, stored) == plat::RegOk
        && (stored.type == plat::RegType::String || stored.type == plat::RegType::ExpandString))
        text = stored.text;
    *value = text.size() < size ? text : defaultValue;
}

void CProfileExchange::ExchangeFont(const QString& prefix, LogFont* font)
{
    const QString lead = prefix.isEmpty() ? QString() : prefix + u'.';
    ExchangeInt(lead + QStringLiteral("Height"), &font->height);
    ExchangeInt(lead + QStringLiteral("Width"), &font->width);
    ExchangeInt(lead + QStringLiteral("Escapement"), &font->escapement);
    ExchangeInt(lead + QStringLiteral("Orientation"), &font->orientation);
    ExchangeInt(lead + QStringLiteral("Weight"), &font->weight);
    ExchangeByte(lead + QStringLiteral("Italic"), &font->italic);
    ExchangeByte(lead + QStringLiteral("Underline"), &font->underline);
    ExchangeByte(lead + QStringLiteral("StrikeOut"), &font->strikeOut);
    ExchangeByte(lead + QStringLiteral("CharSet"), &font->charSet);
    ExchangeByte(lead + QStringLiteral("OutPrecision"), &font->outPrecision);
    ExchangeByte(lead + QStringLiteral("ClipPrecision"), &font->clipPrecision);
    ExchangeByte(lead + QStringLiteral("Quality"), &font->quality);
    ExchangeByte(lead + QStringLiteral("PitchAndFamily"), &font->pitchAndFamily);
    ExchangeString(lead + QStringLiteral("FaceName"), &font->faceName, 32, QString());
}

QFont LogFont::ToFont() const
{
    QFont font(faceName);
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    // The sign is dropped, so -11 and 11 both give 11 pixels; 0 is raised to 1 because Qt needs a
    // positive size.
    font.setPixelSize(qMax(1, height < 0 ? -height : height));
    // Both count weights from 100 to 900 (400 normal, 700 bold); 0 is the default weight.
    font.setWeight(QFont::Weight(weight <= 0 ? 400 : qBound(1, weight, 1000)));
    font.setItalic(italic != 0);
    font.setUnderline(underline != 0);
    font.setStrikeOut(strikeOut != 0);
    return font;
}

LogFont LogFont::FromFont(const QFont& font, const LogFont& base)
{
    // Fields not set below, such as charSet and escapement, keep the base's values.
    LogFont result = base;
    result.faceName = font.family().left(31);
    // Qt reports a pixel size of -1 for a font set in points; that size is converted at 96 dpi, so
    // 10 points give -13.
    if (font.pixelSize() > 0)
        result.height = -font.pixelSize();
    else if (font.pointSizeF() > 0)
        result.height = -qRound(font.pointSizeF() * 96.0 / 72.0);
    result.weight = int(font.weight());
    result.italic = font.italic() ? 1 : 0;
    result.underline = font.underline() ? 1 : 0;
    result.strikeOut = font.strikeOut() ? 1 : 0;
    return result;
}

LogFont LoadPaneFont()
{
    // The face name shows whether a font was stored. Without it the built-in default is returned
    // whole, instead of a font whose missing numbers read as 0.
    QString face;
    CProfileExchange(true, QStringLiteral("Font")).ExchangeString(QStringLiteral("FaceName"), &face, 32, QString());
    if (face.isEmpty())
        return LogFont();
    LogFont font;
    CProfileExchange(true, QStringLiteral("Font")).ExchangeFont(QString(), &font);
    if (font.height == 0)
        font.height = -11;
    if (font.faceName.isEmpty())
        font.faceName = QStringLiteral("Lucida Console");
    return font;
}

void SavePaneFont(const LogFont& font)
{
    // ExchangeFont needs a writable font because loading fills it, hence the copy.
    LogFont copy = font;
    CProfileExchange(false, QStringLiteral("Font")).ExchangeFont(QString(), &copy);
}
