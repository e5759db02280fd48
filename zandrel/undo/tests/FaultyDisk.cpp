/*
 * Puts injected failures in front of another file system. The operations defined here first call
 * ask, which consults the test's fault function and logs a failure; without an error the call goes
 * on to m_real. RemoveTree and CopyTree can also do part of the work before they return the error.
 * That part goes straight to m_real, so it is neither asked about nor logged, and a test that
 * counts calls sees just one.
 */
#include "FaultyDisk.h"

#include "platform/PathEncoding.h"
#include "platform/Paths.h"

#include <algorithm>

namespace {

const char* callName(DiskCall call)
{
    switch (call) {
    case DiskCall::Kind: return "Kind";
    case DiskCall::Move: return "Move";
    case DiskCall::RemoveFile: return "RemoveFile";
    case DiskCall::RemoveTree: return "RemoveTree";
    case DiskCall::RemoveFolders: return "RemoveFolders";
    case DiskCall::CopyFile: return "CopyFile";
    case DiskCall::CopyTree: return "CopyTree";
    case DiskCall::MakeFolder: return "MakeFolder";
    case DiskCall::FolderAttributes: return "FolderAttributes";
    }
    return "?";
}

// The files below folder (depth first, in name order), links as files.
void filesBelow(FileSystem& fs, const QString& folder, QStringList& files)
{
    std::vector<FolderEntry> entries;
    fs.ListFolder(folder, false, entries, nullptr);
    // The order of a listing can differ between file systems, so sorting by encoded name fixes
    // which file a partial failure removes.
    std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) {
        return plat::encodePath(a.name) < plat::encodePath(b.name);
    });
    for (const FolderEntry& entry : entries) {
        const QString path = plat::joinPath(folder, entry.name);
        // A link to a folder counts as a file; following it could leave the tree or never end.
        if (entry.isFolder && !entry.isLink)
            filesBelow(fs, path, files);
        else
            files.append(path);
    }
}

QString firstFileBelow(FileSystem& fs, const QString& folder)
{
    QStringList files;
    filesBelow(fs, folder, files);
    return files.isEmpty() ? QString() : files.first();
}

} // namespace

DiskFault FaultyDisk::ask(DiskCall call, const QString& path)
{
    // An unset fault function means no faults; calling an empty std::function would throw.
    const DiskFault f = fault ? fault(call, path) : DiskFault{};
    if (f.error != 0)
        failures.append(QString::fromLatin1(callName(call)) + u' ' + path);
    return f;
}

int FaultyDisk::MoveNoReplace(const QString& from, const QString& to)
{
    if (const DiskFault f = ask(DiskCall::Move, from); f.error)
        return f.error;
    return m_real.MoveNoReplace(from, to);
}

int FaultyDisk::RemoveFile(const QString& path)
{
    if (const DiskFault f = ask(DiskCall::RemoveFile, path); f.error)
        return f.error;
    return m_real.RemoveFile(path);
}

int FaultyDisk::RemoveTree(const QString& path)
{
    const DiskFault f = ask(DiskCall::RemoveTree, path);
    if (!f.error)
        return m_real.RemoveTree(path);
    if (f.partial) {
        // One file below goes before the failure, as a delete that stops half way leaves it.
        const QString file = firstFileBelow(m_real, path);
        if (!file.isEmpty())
            m_real.RemoveFile(file);
    }
    return f.error;
}

int FaultyDisk::RemoveFolderWithoutFiles(const QString& path)
{
    if (const DiskFault f = ask(DiskCall::RemoveFolders, path); f.error)
        return f.error;
    return m_real.RemoveFolderWithoutFiles(path);
}

int FaultyDisk::CopyFile(const QString& from, const QString& to)
{
    if (const DiskFault f = ask(DiskCall::CopyFile, from); f.error)
        return f.error;
    return m_real.CopyFile(from, to);
}

int FaultyDisk::CopyTree(const QString& from, const QString& to, bool skipMarkers, bool* partial,
                         const TreeCopyProgressFn& progress, const ProgressSink* window)
{
    const DiskFault f = ask(DiskCall::CopyTree, from);
    // Set before any return, so the caller gets a defined value even when the copy fails before it
    // starts.
    if (partial)
        *partial = false;
    if (!f.error)
        return m_real.CopyTree(from, to, skipMarkers, partial, progress, window);
    if (f.partial) {
        // The copy fills the target but one new file of it, as a disk that fills up leaves it.
        QStringList before;
        filesBelow(m_real, to, before);
        // The outcome of this copy is ignored, as the injected error is returned in any case; null
        // is passed because partial is set below.
        m_real.CopyTree(from, to, skipMarkers, nullptr, progress, window);
        QStringList after;
        filesBelow(m_real, to, after);
        // Only a file absent before is removed, so a merge keeps the names the target already had:
        // with x and z before and x, y and z after, y goes. When no file is new, none is removed.
        for (const QString& file : after) {
            if (!before.contains(file)) {
                m_real.RemoveFile(file);
                break;
            }
        }
        if (partial)
            *partial = true;
    }
    return f.error;
}

int FaultyDisk::MakeFolder(const QString& path)
{
    if (const DiskFault f = ask(DiskCall::MakeFolder, path); f.error)
        return f.error;
    return m_real.MakeFolder(path);
}

int FaultyDisk::CopyFolderAttributes(const QString& from, const QString& to)
{
    // Asked with the target, unlike the moves and copies above, so a test has to match the folder
    // that receives the attributes.
    if (const DiskFault f = ask(DiskCall::FolderAttributes, to); f.error)
        return f.error;
    return m_real.CopyFolderAttributes(from, to);
}
