#pragma once
// Texts fitted to a width in pixels, for list columns drawn with a font: names shortened with
// "..." and size texts in larger units.
#include <QtCore/QString>

#include <cstdint>

class QFontMetrics;

/// count with "," between groups of three digits, divided by 1024 (" KB", " MB", " GB", " TB")
/// until its digits fit in width pixels beside margin (the unit may then pass the width); the
/// TB text is taken whether it fits or not. FitSizeTextToLength (Common/text/TextFormat.h)
/// counts characters instead.
QString FitSizeTextToWidth(const QFontMetrics& metrics, std::int64_t count, int width, int margin);

/// The text as it fits a cell: unchanged when empty or when its width plus margin is at most
/// width; otherwise the longest beginning (at least one character) whose width plus that of
/// "..." plus margin fits, with "..." appended.
QString MakeShortString(const QFontMetrics& metrics, const QString& text, int width, int margin);

/// MakeShortString with the widths that advance(const QString&) gives (in whole pixels), for
/// writers that measure text in fonts of their own. A longer beginning is never narrower, so
/// the longest one that fits is found by halving: about twice the log of the length in
/// measures, not one measure (as long as the text) for every character lost.
template <typename Advance>
QString ShortStringByWidth(const QString& text, int width, int margin, Advance advance)
{
    if (text.isEmpty() || advance(text) + margin <= width)
        return text;
    const QString dots = QStringLiteral("...");
    const int dotsWidth = advance(dots);
    qsizetype keep = 1;
    qsizetype low = 2, high = text.size() - 1;
    while (low <= high) {
        const qsizetype length = low + (high - low) / 2;
        if (advance(text.left(length)) + dotsWidth + margin <= width) {
            keep = length;
            low = length + 1;
        } else {
            high = length - 1;
        }
    }
    return text.left(keep) + dots;
}
