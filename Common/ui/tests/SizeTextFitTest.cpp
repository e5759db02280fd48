/*
 * Checks that a byte count is shown in full where the width allows and in a larger unit where it
 * does not.
 */
#include "Common/ui/SizeTextFit.h"

#include <QtGui/QFont>
#include <QtGui/QFontMetrics>
#include <gtest/gtest.h>

TEST(SizeTexts, FitToWidth)
{
    const QFontMetrics metrics{QFont()};
    const QString full = QStringLiteral("123,456,789");
    EXPECT_EQ(FitSizeTextToWidth(metrics, 123456789, 10000, 4), full);
    EXPECT_EQ(FitSizeTextToWidth(metrics, 123456789, metrics.horizontalAdvance(full) + 4, 4), full)
        << "width exactly margin plus text fits";
    // With no room at all the largest unit is used, even though the number becomes 0.
    EXPECT_EQ(FitSizeTextToWidth(metrics, 123456789, 0, 0), QStringLiteral("0 TB"));
    // 123456789 / 1024 is 120563.27, hence 120,563; the width given covers the number without its
    // unit.
    EXPECT_EQ(FitSizeTextToWidth(metrics, 123456789, metrics.horizontalAdvance(QStringLiteral("120,563")) + 4, 4),
              QStringLiteral("120,563 KB"));
}
