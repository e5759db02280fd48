#include "platform/ProcessHook.h"

#include <gtest/gtest.h>

#include <functional>

TEST(ProcessHook, SetHandsBackWhatItReplacesAndEmptyRemoves)
{
    plat::ProcessHook<std::function<int()>> hook;
    EXPECT_FALSE(hook.get());
    EXPECT_FALSE(hook.isSet());
    EXPECT_FALSE(hook.set([] { return 1; }));
    EXPECT_TRUE(hook.isSet());
    const std::function<int()> first = hook.set([] { return 2; });
    ASSERT_TRUE(first);
    EXPECT_EQ(first(), 1);
    EXPECT_EQ(hook.get()(), 2);
    EXPECT_EQ(hook.set({})(), 2);
    EXPECT_FALSE(hook.get());
    EXPECT_FALSE(hook.isSet());
}

TEST(ProcessHook, AFunctionMayReplaceTheHookWhileItRuns)
{
    // The caller runs a copy outside the lock: a hook that installs its successor (or reads the
    // hook again) must neither deadlock nor be destroyed while it runs.
    plat::ProcessHook<std::function<int()>> hook;
    hook.set([&hook] {
        const int seen = hook.get() ? 10 : 0;
        hook.set([] { return 3; });
        return seen + 1;
    });
    EXPECT_EQ(hook.get()(), 11);
    EXPECT_EQ(hook.get()(), 3);
}
