#include "Common/ui/SizeTextFit.h"

#include "Common/text/FileTextFormat.h"

#include <QtGui/QFontMetrics>

QString FitSizeTextToWidth(const QFontMetrics& metrics, std::int64_t count, int width, int margin)
{
    static const char16_t* const kSuffixes[4] = {u" KB", u" MB", u" GB", u" TB"};
    return FitSizeText(count, kSuffixes, [&](const QString& text) { return width >= margin + metrics.horizontalAdvance(text); });
}

QString MakeShortString(const QFontMetrics& metrics, const QString& text, int width, int margin)
{
    if (text.isEmpty() || metrics.horizontalAdvance(text) + margin <= width)
        return text;
    static const QString dots = QStringLiteral("...");
    const int dotsWidth = metrics.horizontalAdvance(dots);
    qsizetype keep = 1;
    for (qsizetype length = text.size() - 1; length >= 1; --length) {
        if (metrics.horizontalAdvance(text.left(length)) + dotsWidth + margin <= width) {
            keep = length;
            break;
        }
    }
    return text.left(keep) + dots;
}
