// What the updater reads about other processes: a running program found by a word of its
// executable's name, and the parent's name.
#include "zandrelupdate/core/ProcessQuery.h"

#include "platform/Process.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

TEST(ProcessQuery, ARunningProgramIsFoundByAWordOfItsNameAnyCase)
{
    plat::ChildProcess sleeper;
    ASSERT_TRUE(sleeper.start(QStringLiteral("sleep"), {QStringLiteral("30")}));
    // The child runs "sleep" once exec is done; before that it still shows this program.
    for (int i = 0; i < 100 && !IsProcessRunning(QStringLiteral("SLEEP")); ++i)
        ::usleep(20000);
    EXPECT_TRUE(IsProcessRunning(QStringLiteral("SLEEP")));
    sleeper.terminate(1000);
    EXPECT_FALSE(IsProcessRunning(QStringLiteral("no-program-has-this-name")));
}

TEST(ProcessQuery, TheParentIsNamed)
{
    QString name;
    const pid_t parent = GetParentProcessInfo(name);
    EXPECT_EQ(parent, ::getppid() > 1 ? ::getppid() : 0);
    if (parent != 0) {
        EXPECT_FALSE(name.isEmpty());
        EXPECT_EQ(name, name.toLower());
    }
}

} // namespace
