#include "sync/engine/SyncEngine.h"

#include <gtest/gtest.h>

TEST(SyncTextTest, NormalisesExtensionText)
{
    EXPECT_EQ(NormaliseExtensionText(QStringLiteral(" TMP ,, obj ")), QStringLiteral("TMP,obj"));
}
