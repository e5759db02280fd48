/*
 * Passes changes on to an inner file system and lets the before hook make chosen ones fail. The
 * single-item calls and the writes to temporary files go through faulty, which numbers them, asks
 * the hook and then does the work, returns an error in its place, or does both. Tree calls run the
 * base class's algorithm on this object, so their steps come back through the same single-item
 * calls and can fail half way. InTree marks those steps as part of the outer call, under whose
 * name a failure is listed.
 */
#include "testsupport/files/FaultyFileSystem.h"

namespace testsupport {

const char* FaultyFileSystem::CallName(FsCall call)
{
    switch (call) {
    case FsCall::Move: return "Move";
    case FsCall::RemoveFile: return "RemoveFile";
    case FsCall::RemoveFolder: return "RemoveFolder";
    case FsCall::MakeEmptiable: return "MakeEmptiable";
    case FsCall::CopyFile: return "CopyFile";
    case FsCall::CopyFileBelow: return "CopyFileBelow";
    case FsCall::KeepFileBelow: return "KeepFileBelow";
    case FsCall::MakeFolder: return "MakeFolder";
    case FsCall::FolderAttributes: return "FolderAttributes";
    case FsCall::SetTimes: return "SetTimes";
    case FsCall::CreateTemp: return "CreateTemp";
    case FsCall::Write: return "Write";
    case FsCall::Finish: return "Finish";
    case FsCall::RenameOver: return "RenameOver";
    case FsCall::CopyTree: return "CopyTree";
    case FsCall::RemoveTree: return "RemoveTree";
    case FsCall::RemoveFolders: return "RemoveFolders";
    }
    return "?";
}

// Marks a tree call as under way for as long as it lives, on every way out of the call. Only the
// outermost one sets the shared state: should a CopyTree run a RemoveTree within it, the depth
// goes from 1 to 2 and the steps still count as the CopyTree's.
class FaultyFileSystem::InTree {
public:
    InTree(FaultyFileSystem& fs, FsCall call, const QString& path) : m_fs(fs)
    {
        if (m_fs.m_treeDepth++ == 0) {
            m_fs.m_outer = call;
            m_fs.m_outerPath = path;
            m_fs.m_inOuter = 0;
            m_fs.m_outerFailed = false;
        }
    }
    ~InTree() { --m_fs.m_treeDepth; }
    InTree(const InTree&) = delete;
    InTree& operator=(const InTree&) = delete;

private:
    FaultyFileSystem& m_fs;
};

// Wraps the inner temporary file so that writing and finishing can fail as well. It holds a
// reference to the file system, which must outlive it.
class FaultyFileSystem::Temporary final : public TemporaryFile {
public:
    Temporary(FaultyFileSystem& fs, std::unique_ptr<TemporaryFile> inner) : m_fs(fs), m_inner(std::move(inner)) {}
    QString Path() const override { return m_inner->Path(); }
    int Write(const QByteArray& bytes) override
    {
        // Stays true when the hook's error kept the real write from running; a real write that
        // fails by itself clears it too.
        bool failed = true;
        const int error = m_fs.faulty(FsCall::Write, Path(), {}, [&] {
            failed = false;
            return m_inner->Write(bytes);
        });
        // Leaves a short write behind, as a disk that fills up does: of 10 bytes, 5 are written
        // and the error is still returned. The result of this half write is dropped.
        if (failed)
            m_inner->Write(bytes.left(bytes.size() / 2));
        return error;
    }
    int Finish(quint32 mode, const std::int64_t* timesNs) override
    {
        return m_fs.faulty(FsCall::Finish, Path(), {}, [&] { return m_inner->Finish(mode, timesNs); });
    }
    void Keep() override { m_inner->Keep(); }

private:
    FaultyFileSystem& m_fs;
    std::unique_ptr<TemporaryFile> m_inner;
};

// Runs doIt unless the hook names an error, and returns 0 or the error the caller is to see. The
// path arguments only describe the call to the hook and the failures list; the work itself is all
// in doIt.
int FaultyFileSystem::faulty(FsCall call, const QString& path, const QString& to, const std::function<int()>& doIt)
{
    FsCallInfo info;
    info.call = call;
    info.path = path;
    info.to = to;
    // The number is taken before the hook is asked, so calls that are made to fail count as well.
    info.number = calls++;
    const bool inTree = m_treeDepth > 0;
    info.outer = inTree ? m_outer : call;
    info.outerPath = inTree ? m_outerPath : path;
    info.inOuter = inTree ? m_inOuter++ : 0;
    const FsFault fault = before ? before(info) : FsFault{};
    if (fault.error == 0)
        return doIt();
    // A tree call is listed once, however many of its steps fail: if steps 2 and 3 of a CopyTree
    // of /a fail, failures gains the single entry "CopyTree /a".
    if (!inTree || !m_outerFailed)
        failures.append(QString::fromLatin1(CallName(info.outer)) + u' ' + info.outerPath);
    m_outerFailed = m_outerFailed || inTree;
    if (!fault.done)
        return fault.error;
    // With done set, the change really happens and is then reported as failed. An error of the
    // real call goes before the hook's.
    const int error = doIt();
    return error ? error : fault.error;
}

std::unique_ptr<TemporaryFile> FaultyFileSystem::CreateTemporaryFile(const QString& folder, int& error)
{
    std::unique_ptr<TemporaryFile> made;
    error = faulty(FsCall::CreateTemp, folder, {}, [&] {
        int innerError = 0;
        made = m_inner.CreateTemporaryFile(folder, innerError);
        return innerError;
    });
    if (error != 0)
        return nullptr;   // one made all the same is removed with it
    // Wrapped so that the hook is asked about later writes to it too.
    return std::make_unique<Temporary>(*this, std::move(made));
}

int FaultyFileSystem::RenameOver(const QString& from, const QString& to)
{
    return faulty(FsCall::RenameOver, from, to, [&] { return m_inner.RenameOver(from, to); });
}

int FaultyFileSystem::MoveNoReplace(const QString& from, const QString& to)
{
    return faulty(FsCall::Move, from, to, [&] { return m_inner.MoveNoReplace(from, to); });
}

int FaultyFileSystem::RemoveFile(const QString& path)
{
    return faulty(FsCall::RemoveFile, path, {}, [&] { return m_inner.RemoveFile(path); });
}

int FaultyFileSystem::MakeEmptiable(const QString& path)
{
    return faulty(FsCall::MakeEmptiable, path, {}, [&] { return m_inner.MakeEmptiable(path); });
}

int FaultyFileSystem::RemoveFolder(const QString& path)
{
    return faulty(FsCall::RemoveFolder, path, {}, [&] { return m_inner.RemoveFolder(path); });
}

int FaultyFileSystem::CopyFile(const QString& from, const QString& to)
{
    return faulty(FsCall::CopyFile, from, to, [&] { return m_inner.CopyFile(from, to); });
}

int FaultyFileSystem::CopyFileBelow(const QString& fromRoot, const QString& fromRelative, const QString& toRoot,
                                    const QString& toRelative)
{
    // The joined paths are for the hook and the list; the inner file system still gets root and
    // relative path apart.
    return faulty(FsCall::CopyFileBelow, fromRoot + u'/' + fromRelative, toRoot + u'/' + toRelative,
                  [&] { return m_inner.CopyFileBelow(fromRoot, fromRelative, toRoot, toRelative); });
}

int FaultyFileSystem::KeepFileBelow(const QString& fromRoot, const QString& fromRelative, const QString& toRoot,
                                    const QString& toRelative)
{
    return faulty(FsCall::KeepFileBelow, fromRoot + u'/' + fromRelative, toRoot + u'/' + toRelative,
                  [&] { return m_inner.KeepFileBelow(fromRoot, fromRelative, toRoot, toRelative); });
}

int FaultyFileSystem::MakeFolder(const QString& path)
{
    return faulty(FsCall::MakeFolder, path, {}, [&] { return m_inner.MakeFolder(path); });
}

int FaultyFileSystem::CopyFolderAttributes(const QString& from, const QString& to)
{
    return faulty(FsCall::FolderAttributes, from, to, [&] { return m_inner.CopyFolderAttributes(from, to); });
}

int FaultyFileSystem::SetTimes(const QString& path, plat::FileTime accessed, plat::FileTime modified)
{
    return faulty(FsCall::SetTimes, path, {}, [&] { return m_inner.SetTimes(path, accessed, modified); });
}

int FaultyFileSystem::RemoveTree(const QString& path)
{
    const InTree tree(*this, FsCall::RemoveTree, path);
    // The base class's version is called, not m_inner's, because the inner one would do its steps
    // without passing through faulty.
    return FileSystem::RemoveTree(path);
}

int FaultyFileSystem::RemoveFolderWithoutFiles(const QString& path)
{
    const InTree tree(*this, FsCall::RemoveFolders, path);
    return FileSystem::RemoveFolderWithoutFiles(path);
}

int FaultyFileSystem::CopyTree(const QString& from, const QString& to, bool skipMarkers, bool* partial,
                               const TreeCopyProgressFn& progress, const ProgressSink* window)
{
    // Must be made before the copy starts, so that the first step already finds the outer call's
    // name and a count of 0.
    const InTree tree(*this, FsCall::CopyTree, from);
    return FileSystem::CopyTree(from, to, skipMarkers, partial, progress, window);
}

} // namespace testsupport
