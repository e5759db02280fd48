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
