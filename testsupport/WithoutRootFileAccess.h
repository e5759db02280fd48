#pragma once
// Failure paths that depend on file permissions (a file that cannot be opened, a folder that
// cannot be written) run for real under root too: for the life of the object the calling
// thread meets the permission checks an ordinary user meets. A root process drops the
// capabilities that let it pass them (reading, writing and searching any file or folder,
// acting as any file's owner) from the thread's effective set and takes them back at the end;
// the files stay root's own, so their owner bits decide. Without root nothing changes.
//
// Capabilities belong to a thread: only code that runs on the calling thread is checked.
namespace testsupport {

class WithoutRootFileAccess {
public:
    /// Records a test failure when root's rights cannot be dropped.
    WithoutRootFileAccess();
    ~WithoutRootFileAccess();
    WithoutRootFileAccess(const WithoutRootFileAccess&) = delete;
    WithoutRootFileAccess& operator=(const WithoutRootFileAccess&) = delete;

private:
    bool m_dropped = false;
};

} // namespace testsupport
