// libSync.so as a host sees it: loaded by its absolute path, one export SyncMerge and nothing
// of what it is built from, and the outcome of a call whose dialog cannot be shown (this test
// program has no widgets).
#include "platform/Registry.h"
#include "testsupport/TempRegistry.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

using SyncMergeFunction = int (*)(const char16_t*, const char16_t*);

// Loads the library for one test and unloads it after, as the host does for each call.
class Library {
public:
    Library() : m_handle(::dlopen(SYNC_LIBRARY, RTLD_NOW | RTLD_LOCAL)) {}
    ~Library()
    {
        if (m_handle)
            ::dlclose(m_handle);
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    void* handle() const { return m_handle; }

private:
    void* m_handle;
};

TEST(SyncMergeExportTest, TheLibraryExportsSyncMergeOnly)
{
    Library library;
    ASSERT_NE(library.handle(), nullptr) << ::dlerror();
    EXPECT_NE(::dlsym(library.handle(), "SyncMerge"), nullptr);
    // Names of what the library is built from stay inside it.
    for (const char* inner : {"_Z12ReadSyncStatv", "_Z13WriteSyncStati", "_ZN13CSyncMergeDir7OnApplyEv",
                              "_Z13AppMessageBoxRK7QStringjiS1_"})
        EXPECT_EQ(::dlsym(library.handle(), inner), nullptr) << inner;
}

TEST(SyncMergeExportTest, WithoutADialogTheStoredOutcomeIsReturned)
{
    testsupport::TempRegistry registry;
    {
        Library library;
        ASSERT_NE(library.handle(), nullptr) << ::dlerror();
        const auto syncMerge = reinterpret_cast<SyncMergeFunction>(::dlsym(library.handle(), "SyncMerge"));
        ASSERT_NE(syncMerge, nullptr);
        EXPECT_EQ(syncMerge(u"", nullptr), -1) << "none ever stored";
    }
    plat::Registry::setValue(plat::RegRoot::CurrentUser, "Software\\Varrick\\Sync\\SyncMerge", "Sync Stat",
                             plat::RegValue::fromDWord(5));
    Library library;
    const auto syncMerge = reinterpret_cast<SyncMergeFunction>(::dlsym(library.handle(), "SyncMerge"));
    ASSERT_NE(syncMerge, nullptr);
    EXPECT_EQ(syncMerge(u"/a", u"/b"), 5) << "the value an earlier call left";
}

} // namespace
