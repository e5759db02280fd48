/*
 * Translates the calls that FaultyFileSystem reports into the engine's kinds, asks fault about
 * them and hands the error back. decide runs as the before hook; inside a tree call it goes by the
 * outer call's kind and path and keeps the answer in m_treeFault for the changes that follow.
 */
#include "testsupport/files/FaultyDisk.h"

using testsupport::FsCall;
using testsupport::FsCallInfo;
using testsupport::FsFault;

namespace {

// The engine's name of a call, false for one that was never asked about.
bool diskCall(FsCall call, DiskCall& out)
{
    switch (call) {
    case FsCall::Move: out = DiskCall::Move; return true;
    case FsCall::RemoveFile: out = DiskCall::RemoveFile; return true;
    case FsCall::CopyFile: out = DiskCall::CopyFile; return true;
    case FsCall::MakeFolder: out = DiskCall::MakeFolder; return true;
    case FsCall::FolderAttributes: out = DiskCall::FolderAttributes; return true;
    case FsCall::CopyTree: out = DiskCall::CopyTree; return true;
    case FsCall::RemoveTree: out = DiskCall::RemoveTree; return true;
    case FsCall::RemoveFolders: out = DiskCall::RemoveFolders; return true;
    // Calls without an engine kind, such as SetTimes, get no fault of their own.
    default: return false;
    }
}

} // namespace

FaultyDisk::FaultyDisk(FileSystem& inner) : FaultyFileSystem(inner)
{
    before = [this](const FsCallInfo& info) { return decide(info); };
}

FsFault FaultyDisk::decide(const FsCallInfo& info)
{
    if (!fault)
        return {};
    DiskCall call;
    if (info.inTree()) {
        // inOuter counts the tree call's changes from 0, so fault is asked at the first one only.
        if (info.inOuter == 0)
            m_treeFault = diskCall(info.outer, call) ? fault(call, info.outerPath) : DiskFault{};
        // With partial, change 0 is done and changes 1, 2 and so on fail.
        const int firstFailed = m_treeFault.partial ? 1 : 0;
        return FsFault{m_treeFault.error != 0 && info.inOuter >= firstFailed ? m_treeFault.error : 0};
    }
    if (!diskCall(info.call, call))
        return {};
    const DiskFault f = fault(call, call == DiskCall::FolderAttributes ? info.to : info.path);
    return FsFault{f.error};
}
