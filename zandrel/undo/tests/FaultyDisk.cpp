#include "FaultyDisk.h"

#include "Common/files/DirEntries.h"
#include "platform/PathEncoding.h"

#include <unistd.h>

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

// The files below folder (depth first).
void filesBelow(const QByteArray& folder, QList<QByteArray>& files)
{
    for (const DirEntry& entry : ReadDirEntries(folder, false)) {
        const QByteArray path = ChildPath(folder, entry.name);
        if (entry.isFolder())
            filesBelow(path, files);
        else
            files.append(path);
    }
}

QByteArray firstFileBelow(const QByteArray& folder)
{
    QList<QByteArray> files;
    filesBelow(folder, files);
    return files.isEmpty() ? QByteArray() : files.first();
}

} // namespace

DiskFault FaultyDisk::ask(DiskCall call, const QString& path)
{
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
        const QByteArray file = firstFileBelow(plat::encodePath(path));
        if (!file.isEmpty())
            ::unlink(file.constData());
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
    if (partial)
        *partial = false;
    if (!f.error)
        return m_real.CopyTree(from, to, skipMarkers, partial, progress, window);
    if (f.partial) {
        // The copy fills the target but one new file of it, as a disk that fills up leaves it.
        QList<QByteArray> before;
        filesBelow(plat::encodePath(to), before);
        m_real.CopyTree(from, to, skipMarkers, nullptr, progress, window);
        QList<QByteArray> after;
        filesBelow(plat::encodePath(to), after);
        for (const QByteArray& file : after) {
            if (!before.contains(file)) {
                ::unlink(file.constData());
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
    if (const DiskFault f = ask(DiskCall::FolderAttributes, to); f.error)
        return f.error;
    return m_real.CopyFolderAttributes(from, to);
}
