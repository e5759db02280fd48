/*
 * Checks which path the folder picker leaves with the caller after an accepted and a cancelled
 * run, the hook answering for the user.
 */
#include "Common/ui/BrowseForFolder.h"

#include "testsupport/DialogAnswers.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

TEST(BrowseForFolder, FolderPickerAnsweredByTheHookReturnsTheStartFolder)
{
    testsupport::TempDir dir;
    testsupport::DialogAnswers answers;
    // Replies are used in order: 1 accepts the first picker, 0 cancels the second.
    answers.answer(1, QStringLiteral("BrowseForFolder")).answer(0, QStringLiteral("BrowseForFolder"));

    QString path = dir.path();
    EXPECT_TRUE(BrowseForFolder(nullptr, QStringLiteral("Select the FIRST folder."), path));
    EXPECT_EQ(path, dir.path());
    ASSERT_FALSE(answers.seen().isEmpty());
    EXPECT_EQ(answers.seen().first().title, QStringLiteral("Select the FIRST folder."));

    QString cancelled = dir.path();
    EXPECT_FALSE(BrowseForFolder(nullptr, QStringLiteral("Select the SECOND folder."), cancelled));
    EXPECT_EQ(cancelled, dir.path());
}
