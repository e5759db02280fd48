/*
 * Supplies the pixel widths of a font to the shared fitting routines, which choose the text
 * themselves.
 */
#include "Common/ui/SizeTextFit.h"

#include "Common/text/FileTextFormat.h"

#include <QtGui/QFontMetrics>

QString FitSizeTextToWidth(const QFontMetrics& metrics, std::int64_t count, int width, int margin)
{
    static const char16_t* const kSuffixes[4] = {u" KB", u" MB", u" GB", u" TB"};
    // The margin counts as used width: with width 60 and margin 10, a text may take 50 pixels.
    return FitSizeText(count, kSuffixes, [&](const QString& text) { return width >= margin + metrics.horizontalAdvance(text); });
}

QString MakeShortString(const QFontMetrics& metrics, const QString& text, int width, int margin)
{
    return ShortStringByWidth(text, width, margin, [&](const QString& part) { return metrics.horizontalAdvance(part); });
}
