#include "testsupport/files/MemoryFileSystem.h"

#include "Common/feedback/ProgressSink.h"
#include "Common/files/FolderTree.h"
#include "platform/PathEncoding.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace testsupport {

struct MemoryFileSystem::Node {
    enum Type { Folder, File, Link };
    int type = File;
    quint32 mode = 0644;
    plat::FileTime modified = 0;
    plat::FileTime accessed = 0;
    plat::FileTime changed = 0;
    quint64 inode = 0;
    QByteArray content;   ///< a file's bytes, a link's target
    std::map<QByteArray, NodePtr> children;
};

namespace {

using Node = MemoryFileSystem::Node;

constexpr int kMaxLinks = 40;
// The chunk a folder copy tells its progress after.
constexpr qint64 kCopyChunk = 1 << 20;

plat::FileTime now()
{
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const qint64 ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
    return plat::toFileTime(ns / 1000000000, ns % 1000000000);
}

QByteArray childPath(const QByteArray& folder, const QByteArray& name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

bool below(const QByteArray& path, const QByteArray& top)
{
    if (top.isEmpty())
        return false;
    return path == top || top == "/" || path.startsWith(top.endsWith('/') ? top : top + '/');
}

bool startsWithNoCase(const QByteArray& name, const char* prefix)
{
    const qsizetype length = static_cast<qsizetype>(qstrlen(prefix));
    return name.size() >= length && qstrnicmp(name.constData(), prefix, length) == 0;
}

// The identity of a node as a status gives it.
FileIdentity identityOf(const Node& node, quint64 device)
{
    FileIdentity identity;
    identity.size = node.type == Node::Folder ? 0 : node.content.size();
    identity.modified = node.modified;
    identity.changed = node.changed;
    identity.device = device;
    identity.inode = node.inode;
    return identity;
}

// A snapshot of a file's bytes: what it held when it was opened, as an open descriptor keeps
// reading the file it opened.
class MemoryOpenedFile final : public OpenedFile {
public:
    MemoryOpenedFile(QByteArray content, FileIdentity identity) : m_content(std::move(content)), m_identity(identity) {}
    bool Identify(FileIdentity& identity) override
    {
        identity = m_identity;
        return true;
    }
    qint64 Read(char* buffer, qint64 size) override
    {
        const qint64 got = ReadAt(buffer, size, m_position);
        if (got > 0)
            m_position += got;
        return got;
    }
    bool CanReadAt() const override { return true; }
    qint64 ReadAt(char* buffer, qint64 size, qint64 offset) override
    {
        const qint64 got = qBound<qint64>(0, m_content.size() - offset, size);
        if (got > 0)
            std::memcpy(buffer, m_content.constData() + offset, static_cast<size_t>(got));
        return got;
    }

private:
    const QByteArray m_content;
    const FileIdentity m_identity;
    qint64 m_position = 0;
};

std::atomic<quint64> g_nextDevice{0x6d656d00};

} // namespace

MemoryFileSystem::MemoryFileSystem() : m_root(newNode(Node::Folder)), m_device(g_nextDevice++)
{
    m_root->mode = 0755;
}

MemoryFileSystem::~MemoryFileSystem() = default;

MemoryFileSystem::NodePtr MemoryFileSystem::newNode(int type) const
{
    auto node = std::make_shared<Node>();
    node->type = type;
    node->mode = type == Node::Folder ? 0755 : type == Node::Link ? 0777 : 0644;
    node->modified = node->accessed = node->changed = now();
    node->inode = m_nextInode++;
    return node;
}

// ---- Paths -------------------------------------------------------------------------------------

MemoryFileSystem::Found MemoryFileSystem::find(const QString& path, bool followLast) const
{
    if (path.isEmpty() || !path.startsWith(u'/')) {
        Found found;
        found.error = ENOENT;
        return found;
    }
    return findBytes(plat::encodePath(path), followLast, 0);
}

MemoryFileSystem::Found MemoryFileSystem::findBytes(const QByteArray& path, bool followLast, int depth) const
{
    Found found;
    if (depth > kMaxLinks) {
        found.error = ELOOP;
        return found;
    }
    QList<QByteArray> parts;
    for (const QByteArray& part : path.split('/')) {
        if (!part.isEmpty() && part != ".")
            parts.append(part);
    }
    // The folders walked through, root first, with their paths.
    std::vector<std::pair<NodePtr, QByteArray>> walked{{m_root, QByteArrayLiteral("/")}};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QByteArray& part = parts[i];
        const bool last = i + 1 == parts.size();
        if (part == "..") {
            if (walked.size() > 1)
                walked.pop_back();
            if (last) {
                found.node = walked.back().first;
                found.path = walked.back().second;
                if (walked.size() > 1) {
                    found.parent = walked[walked.size() - 2].first;
                    found.name = found.path.mid(found.path.lastIndexOf('/') + 1);
                }
                return found;
            }
            continue;
        }
        const NodePtr folder = walked.back().first;
        const QByteArray folderPath = walked.back().second;
        const auto child = folder->children.find(part);
        const NodePtr node = child == folder->children.end() ? nullptr : child->second;
        if (node && node->type == Node::Link && (!last || followLast)) {
            QByteArray rest = node->content.startsWith('/') ? node->content : childPath(folderPath, node->content);
            for (qsizetype j = i + 1; j < parts.size(); ++j)
                rest += '/' + parts[j];
            return findBytes(rest, followLast, depth + 1);
        }
        if (last) {
            found.node = node;
            found.parent = folder;
            found.name = part;
            found.path = childPath(folderPath, part);
            return found;
        }
        if (!node) {
            found.error = ENOENT;
            return found;
        }
        if (node->type != Node::Folder) {
            found.error = ENOTDIR;
            return found;
        }
        walked.emplace_back(node, childPath(folderPath, part));
    }
    found.node = m_root;
    found.path = QByteArrayLiteral("/");
    return found;
}

int MemoryFileSystem::faultAt(const QByteArray& path) const
{
    for (auto it = m_failing.cbegin(); it != m_failing.cend(); ++it) {
        if (below(path, it.key()))
            return it.value();
    }
    return 0;
}

int MemoryFileSystem::canChange(const Found& at) const
{
    if (at.error)
        return at.error;
    if (!at.parent)
        return EBUSY;   // the root itself
    if (const int fault = faultAt(at.path))
        return fault;
    if (below(at.path, m_readOnly))
        return EROFS;
    if (!(at.parent->mode & 0200))
        return EACCES;
    return 0;
}

int MemoryFileSystem::reserve(qint64 bytes)
{
    if (m_spaceLeft >= 0) {
        if (bytes > m_spaceLeft)
            return ENOSPC;
        m_spaceLeft -= bytes;
    }
    return 0;
}

void MemoryFileSystem::release(qint64 bytes)
{
    if (m_spaceLeft >= 0)
        m_spaceLeft += bytes;
}

qint64 MemoryFileSystem::bytesBelow(const NodePtr& node) const
{
    if (node->type != Node::Folder)
        return node->type == Node::File ? node->content.size() : 0;
    qint64 total = 0;
    for (const auto& [name, child] : node->children)
        total += bytesBelow(child);
    return total;
}

// ---- Faults --------------------------------------------------------------------------------------

void MemoryFileSystem::SetSpaceLeft(qint64 bytes)
{
    std::lock_guard lock(m_mutex);
    m_spaceLeft = bytes;
}

qint64 MemoryFileSystem::BytesStored() const
{
    std::lock_guard lock(m_mutex);
    return bytesBelow(m_root);
}

void MemoryFileSystem::SetReadOnly(const QString& path)
{
    std::lock_guard lock(m_mutex);
    m_readOnly = plat::encodePath(path);
}

void MemoryFileSystem::FailPath(const QString& path, int error)
{
    std::lock_guard lock(m_mutex);
    if (error)
        m_failing.insert(plat::encodePath(path), error);
    else
        m_failing.remove(plat::encodePath(path));
}

// ---- Building ------------------------------------------------------------------------------------

bool MemoryFileSystem::makeFolders(const QString& path)
{
    std::lock_guard lock(m_mutex);
    QByteArray walked;
    for (const QByteArray& part : plat::encodePath(path).split('/')) {
        if (part.isEmpty())
            continue;
        walked += '/' + part;
        const Found at = findBytes(walked, true, 0);
        if (at.error)
            return false;
        if (at.node) {
            if (at.node->type != Node::Folder)
                return false;
            continue;
        }
        at.parent->children[at.name] = newNode(Node::Folder);
    }
    return true;
}

bool MemoryFileSystem::writeFile(const QString& path, const QByteArray& content)
{
    std::lock_guard lock(m_mutex);
    const Found at = find(path, true);
    if (at.error || !at.parent || (at.node && at.node->type != Node::File))
        return false;
    NodePtr node = at.node ? at.node : newNode(Node::File);
    node->content = content;
    node->modified = node->changed = now();
    at.parent->children[at.name] = node;
    return true;
}

bool MemoryFileSystem::makeSymlink(const QString& path, const QString& target)
{
    std::lock_guard lock(m_mutex);
    const Found at = find(path, false);
    if (at.error || !at.parent || at.node)
        return false;
    NodePtr node = newNode(Node::Link);
    node->content = plat::encodePath(target);
    at.parent->children[at.name] = node;
    return true;
}

bool MemoryFileSystem::setTimes(const QString& path, qint64 unixSeconds)
{
    std::lock_guard lock(m_mutex);
    const Found at = find(path, false);
    if (!at.node)
        return false;
    at.node->modified = at.node->accessed = plat::toFileTime(unixSeconds);
    return true;
}

bool MemoryFileSystem::setMode(const QString& path, unsigned int mode)
{
    std::lock_guard lock(m_mutex);
    const Found at = find(path, true);
    if (!at.node)
        return false;
    at.node->mode = mode & 07777;
    return true;
}

QByteArray MemoryFileSystem::readFile(const QString& path)
{
    std::lock_guard lock(m_mutex);
    const Found at = find(path, true);
    return at.node && at.node->type == Node::File ? at.node->content : QByteArray();
}

QByteArray MemoryFileSystem::linkTarget(const QString& path)
{
    std::lock_guard lock(m_mutex);
    const Found at = find(path, false);
    return at.node && at.node->type == Node::Link ? at.node->content : QByteArray();
}

// ---- Reading -------------------------------------------------------------------------------------

int MemoryFileSystem::ReadLink(const QString& path, QString& target)
{
    std::lock_guard lock(m_mutex);
    target.clear();
    const Found at = find(path, false);
    if (!at.node)
        return at.error ? at.error : ENOENT;
    if (const int fault = faultAt(at.path))
        return fault;
    if (at.node->type != Node::Link)
        return EINVAL;
    target = plat::decodePath(at.node->content);
    return 0;
}

int MemoryFileSystem::Kind(const QString& path)
{
    std::lock_guard lock(m_mutex);
    const Found at = find(path, false);
    if (!at.node)
        return -1;
    return at.node->type == Node::Folder ? 0 : 1;
}

bool MemoryFileSystem::Status(const QString& path, plat::FileStat& out, bool followLink)
{
    std::lock_guard lock(m_mutex);
    out = plat::FileStat();
    Found at = find(path, false);
    if (!at.node || faultAt(at.path))
        return false;
    const bool isLink = at.node->type == Node::Link;
    if (isLink && followLink) {
        at = find(path, true);
        if (!at.node)
            return false;
    }
    const Node& node = *at.node;
    out.exists = true;
    out.isDir = node.type == Node::Folder;
    out.isSymlink = isLink;
    out.size = out.isDir ? 0 : node.content.size();
    out.modified = node.modified;
    out.accessed = node.accessed;
    out.changed = node.changed;
    out.mode = node.mode;
    return true;
}

void MemoryFileSystem::listNode(const NodePtr& folder, const QByteArray& path, std::vector<FolderEntry>& entries) const
{
    entries.reserve(entries.size() + folder->children.size());
    for (const auto& [name, child] : folder->children) {
        FolderEntry entry;
        entry.name = plat::decodePath(name);
        const Node* node = child.get();
        entry.isRegular = child->type == Node::File;
        if (child->type == Node::Link) {
            entry.isLink = true;
            const Found target = findBytes(childPath(path, name), true, 0);
            if (target.node)
                node = target.node.get();
        }
        entry.isFolder = node->type == Node::Folder;
        entry.size = entry.isFolder ? 0 : node->content.size();
        entry.modified = node->modified;
        entries.push_back(std::move(entry));
    }
}

int MemoryFileSystem::readableFolder(const QString& folder, bool followLink, Found& at) const
{
    at = find(folder, followLink);
    if (at.error)
        return at.error;
    if (!at.node)
        return ENOENT;
    if (at.node->type != Node::Folder)
        return ENOTDIR;
    if (const int fault = faultAt(at.path))
        return fault;
    if (!(at.node->mode & 0400))
        return EACCES;
    return 0;
}

int MemoryFileSystem::ListFolder(const QString& folder, bool followLink, std::vector<FolderEntry>& entries,
                                 bool* sawDotDot)
{
    std::lock_guard lock(m_mutex);
    if (sawDotDot)
        *sawDotDot = false;
    Found at;
    if (const int err = readableFolder(folder, followLink, at))
        return err;
    listNode(at.node, at.path, entries);
    if (sawDotDot)
        *sawDotDot = true;   // every folder here holds "..", as on the disk
    return 0;
}

int MemoryFileSystem::ListFolder(const QString& folder, QStringList& names)
{
    std::lock_guard lock(m_mutex);
    Found at;
    if (const int err = readableFolder(folder, false, at))
        return err;
    for (const auto& [name, child] : at.node->children)
        names.append(plat::decodePath(name));
    return 0;
}

bool MemoryFileSystem::FolderHasItems(const QString& folder, int& error)
{
    error = 0;
    if (folder.endsWith(u':'))
        return true;
    if (folder.isEmpty())
        return false;
    std::vector<FolderEntry> entries;
    error = ListFolder(folder, true, entries, nullptr);
    return error == 0 && ListingHasItems(entries);
}

qint64 MemoryFileSystem::CountEntries(const QString& folder, bool recursive, const std::atomic<bool>* stop)
{
    std::lock_guard lock(m_mutex);
    const Found at = find(folder, true);
    if (!at.node || at.node->type != Node::Folder || faultAt(at.path) || !(at.node->mode & 0400))
        return 0;
    qint64 count = 0;
    std::function<void(const NodePtr&, const QByteArray&)> walk = [&](const NodePtr& node, const QByteArray& path) {
        for (const auto& [name, child] : node->children) {
            if (stop && stop->load(std::memory_order_relaxed))
                return;
            if (child->type == Node::Folder) {
                ++count;
                const QByteArray sub = childPath(path, name);
                if (recursive && (child->mode & 0400) && !faultAt(sub))
                    walk(child, sub);
            } else if (!IsMarkerFileName(name)) {
                ++count;
            }
        }
    };
    walk(at.node, at.path);
    return count;
}

qint64 MemoryFileSystem::FolderSize(const QString& folder, qint64& count, bool recursive, bool countFolders)
{
    std::lock_guard lock(m_mutex);
    const Found at = find(folder, true);
    if (!at.node || at.node->type != Node::Folder || faultAt(at.path) || !(at.node->mode & 0400))
        return 0;
    std::function<qint64(const NodePtr&, const QByteArray&)> walk = [&](const NodePtr& node, const QByteArray& path) {
        qint64 size = 0;
        for (const auto& [name, child] : node->children) {
            if (child->type == Node::Folder) {
                if (countFolders)
                    ++count;
                const QByteArray sub = childPath(path, name);
                if (recursive && (child->mode & 0400) && !faultAt(sub))
                    size += walk(child, sub);
            } else if (!IsMarkerFileName(name)) {
                ++count;
                size += child->content.size();
            }
        }
        return size;
    };
    return walk(at.node, at.path);
}

std::unique_ptr<OpenedFile> MemoryFileSystem::OpenForRead(const QString& path, int& error)
{
    std::lock_guard lock(m_mutex);
    const Found at = find(path, true);
    error = at.error ? at.error : !at.node ? ENOENT : at.node->type == Node::Folder ? EISDIR : 0;
    if (!error)
        error = faultAt(at.path);
    if (!error && !(at.node->mode & 0400))
        error = EACCES;
    if (error)
        return nullptr;
    return std::make_unique<MemoryOpenedFile>(at.node->content, identityOf(*at.node, m_device));
}

QString MemoryFileSystem::FileVersionText(const QString&, bool)
{
    return QString();
}

// ---- Changing ------------------------------------------------------------------------------------

int MemoryFileSystem::MoveNoReplace(const QString& from, const QString& to)
{
    std::lock_guard lock(m_mutex);
    const Found source = find(from, false);
    if (source.error)
        return source.error;
    if (!source.node)
        return ENOENT;
    const Found target = find(to, false);
    if (target.error)
        return target.error;
    if (target.node)
        return EEXIST;
    if (const int err = canChange(source))
        return err;
    if (const int err = canChange(target))
        return err;
    if (source.node->type == Node::Folder && below(target.path, source.path))
        return EINVAL;
    target.parent->children[target.name] = source.node;
    source.parent->children.erase(source.name);
    source.node->changed = source.parent->modified = target.parent->modified = now();
    return 0;
}

int MemoryFileSystem::RemoveFile(const QString& path)
{
    std::lock_guard lock(m_mutex);
    const Found at = find(path, false);
    if (!at.node)
        return at.error == ENOTDIR ? ENOTDIR : 0;
    if (at.node->type == Node::Folder)
        return EISDIR;
    if (const int err = canChange(at))
        return err;
    release(at.node->type == Node::File ? at.node->content.size() : 0);
    at.parent->children.erase(at.name);
    at.parent->modified = now();
    return 0;
}

int MemoryFileSystem::removeTree(const NodePtr& folder, const QByteArray& path)
{
    int result = 0;
    for (auto it = folder->children.begin(); it != folder->children.end();) {
        const QByteArray sub = childPath(path, it->first);
        // Forced, as the owner may: the folders' own permission bits do not stop it.
        int err = faultAt(sub);
        if (!err && below(sub, m_readOnly))
            err = EROFS;
        if (!err && it->second->type == Node::Folder)
            err = removeTree(it->second, sub);
        if (err) {
            if (!result)
                result = err;
            ++it;
            continue;
        }
        release(it->second->type == Node::File ? it->second->content.size() : 0);
        it = folder->children.erase(it);
        folder->modified = now();
    }
    return result;
}

int MemoryFileSystem::RemoveTree(const QString& path)
{
    std::lock_guard lock(m_mutex);
    const Found at = find(path, false);
    if (!at.node)
        return at.error == ENOTDIR ? ENOTDIR : 0;
    if (const int err = canChange(at))
        return err;
    if (at.node->type == Node::Folder) {
        if (const int err = removeTree(at.node, at.path))
            return err;
    } else {
        release(at.node->type == Node::File ? at.node->content.size() : 0);
    }
    at.parent->children.erase(at.name);
    at.parent->modified = now();
    return 0;
}

int MemoryFileSystem::removeFoldersWithoutFiles(const NodePtr& folder, const QByteArray& path)
{
    int result = 0;
    for (auto it = folder->children.begin(); it != folder->children.end();) {
        const QByteArray sub = childPath(path, it->first);
        int err = it->second->type == Node::Folder ? removeFoldersWithoutFiles(it->second, sub) : ENOTEMPTY;
        if (!err && (faultAt(sub) || !(folder->mode & 0200)))
            err = faultAt(sub) ? faultAt(sub) : EACCES;
        if (err) {
            if (!result)
                result = err;
            ++it;
            continue;
        }
        it = folder->children.erase(it);
        folder->modified = now();
    }
    return result;
}

int MemoryFileSystem::RemoveFolderWithoutFiles(const QString& path)
{
    std::lock_guard lock(m_mutex);
    const Found at = find(path, false);
    if (!at.node)
        return 0;
    if (at.node->type != Node::Folder)
        return ENOTDIR;
    if (const int err = removeFoldersWithoutFiles(at.node, at.path))
        return err;
    if (const int err = canChange(at))
        return err;
    at.parent->children.erase(at.name);
    at.parent->modified = now();
    return 0;
}

int MemoryFileSystem::CopyFile(const QString& from, const QString& to)
{
    std::lock_guard lock(m_mutex);
    const Found source = find(from, false);
    if (source.error)
        return source.error;
    if (!source.node)
        return ENOENT;
    if (source.node->type == Node::Folder)
        return EISDIR;
    if (const int fault = faultAt(source.path))
        return fault;
    if (!(source.node->mode & 0400))
        return EACCES;
    // The folders above the copy are made first, as far as they are missing.
    const QByteArray encoded = plat::encodePath(to);
    for (qsizetype slash = encoded.indexOf('/', 1); slash > 0; slash = encoded.indexOf('/', slash + 1)) {
        const Found folder = findBytes(encoded.left(slash), true, 0);
        if (folder.node && folder.node->type == Node::Folder)
            continue;
        if (folder.node)
            return ENOTDIR;
        if (const int err = canChange(folder))
            return err;
        folder.parent->children[folder.name] = newNode(Node::Folder);
    }
    const Found target = find(to, false);
    if (target.node && target.node->type == Node::Folder)
        return EISDIR;
    if (const int err = canChange(target))
        return err;
    const qint64 size = source.node->type == Node::File ? source.node->content.size() : 0;
    if (const int err = reserve(size))
        return err;
    if (target.node && target.node->type == Node::File)
        release(target.node->content.size());
    NodePtr copy = newNode(source.node->type);
    copy->content = source.node->content;
    copy->mode = source.node->mode;
    copy->modified = source.node->modified;
    target.parent->children[target.name] = copy;
    target.parent->modified = now();
    return 0;
}

int MemoryFileSystem::copyTree(const NodePtr& from, const QByteArray& fromPath, const NodePtr& to,
                               const QByteArray& toPath, bool skipMarkers, int& copied, int& failed, qint64& files,
                               qint64& bytes, const TreeCopyProgressFn& progress, const ProgressSink* window,
                               bool& stopped)
{
    for (const auto& [name, child] : from->children) {
        // As on the disk, a pressed Cancel ends the copy after the entry under way.
        if (!stopped && window && window->IsCancelled() && copied + failed > 0)
            stopped = true;
        if (stopped)
            return 0;
        const QByteArray source = childPath(fromPath, name), target = childPath(toPath, name);
        if (child->type == Node::Folder) {
            NodePtr folder;
            const auto there = to->children.find(name);
            if (there != to->children.end() && there->second->type == Node::Folder) {
                folder = there->second;
            } else if (there != to->children.end() || faultAt(target) || !(to->mode & 0200)
                       || below(target, m_readOnly)) {
                ++failed;
                continue;
            } else {
                folder = newNode(Node::Folder);
                to->children[name] = folder;
            }
            if (faultAt(source) || !(child->mode & 0400)) {
                ++failed;
                continue;
            }
            copyTree(child, source, folder, target, skipMarkers, copied, failed, files, bytes, progress, window, stopped);
            folder->mode = child->mode;
            folder->modified = child->modified;
            continue;
        }
        if (skipMarkers && (startsWithNoCase(name, "$diff") || startsWithNoCase(name, "$mosquel")))
            continue;
        if (progress && progress({files, bytes, plat::decodePath(name)})) {
            stopped = true;
            return 0;
        }
        const auto there = to->children.find(name);
        int err = faultAt(source) ? faultAt(source) : faultAt(target);
        if (!err && child->type == Node::File && !(child->mode & 0400))
            err = EACCES;
        if (!err && (!(to->mode & 0200)))
            err = EACCES;
        if (!err && below(target, m_readOnly))
            err = EROFS;
        if (!err && there != to->children.end() && there->second->type == Node::Folder)
            err = EISDIR;
        if (!err && child->type == Node::File)
            err = reserve(child->content.size());
        if (err) {
            ++failed;
            continue;
        }
        // A big file is told between its chunks too, and a stop there keeps none of it.
        for (qint64 done = kCopyChunk; progress && child->type == Node::File && done < child->content.size();
             done += kCopyChunk) {
            if (progress({files, bytes + done, plat::decodePath(name)})) {
                release(child->content.size());
                stopped = true;
                return 0;
            }
        }
        if (there != to->children.end() && there->second->type == Node::File)
            release(there->second->content.size());
        NodePtr copy = newNode(child->type);
        copy->content = child->content;
        copy->mode = child->mode;
        copy->modified = child->modified;
        to->children[name] = copy;
        ++copied;
        ++files;
        if (child->type == Node::File)
            bytes += child->content.size();
    }
    return 0;
}

int MemoryFileSystem::CopyTree(const QString& from, const QString& to, bool skipMarkers, bool* partial,
                               const TreeCopyProgressFn& progress, const ProgressSink* window)
{
    std::lock_guard lock(m_mutex);
    bool all = false, some = false, stopped = false;
    const Found source = find(from, true);
    Found target = find(to, true);
    if (source.node && source.node->type == Node::Folder && !to.isEmpty() && !below(target.path, source.path)
        && !faultAt(source.path) && (source.node->mode & 0400)) {
        int err = target.error;
        if (!err && !target.node) {
            err = canChange(target);
            if (!err) {
                NodePtr made = newNode(Node::Folder);
                made->mode = source.node->mode;
                made->modified = source.node->modified;
                target.parent->children[target.name] = made;
                target.node = made;
            }
        } else if (!err && target.node->type != Node::Folder) {
            err = ENOTDIR;
        }
        if (!err) {
            int copied = 0, failed = 0;
            qint64 files = 0, bytes = 0;
            copyTree(source.node, source.path, target.node, target.path, skipMarkers, copied, failed, files, bytes,
                     progress, window, stopped);
            if (progress && !stopped)
                progress({files, bytes, QString()});
            all = failed == 0 && !stopped;
            some = copied > 0;
        }
    }
    if (partial) {
        const NodePtr left = target.path.isEmpty() ? nullptr : findBytes(target.path, false, 0).node;
        *partial = !all && (some || (left && left->type == Node::Folder));
    }
    if (all)
        return 0;
    return stopped ? ECANCELED : EIO;
}

int MemoryFileSystem::MakeFolder(const QString& path)
{
    std::lock_guard lock(m_mutex);
    const Found at = find(path, false);
    if (at.error)
        return at.error;
    if (at.node)
        return EEXIST;
    if (const int err = canChange(at))
        return err;
    at.parent->children[at.name] = newNode(Node::Folder);
    at.parent->modified = now();
    return 0;
}

int MemoryFileSystem::CopyFolderAttributes(const QString& from, const QString& to)
{
    std::lock_guard lock(m_mutex);
    const Found source = find(from, true);
    if (!source.node)
        return source.error ? source.error : ENOENT;
    const Found target = find(to, false);
    if (!target.node)
        return target.error ? target.error : ENOENT;
    if (target.node->type != Node::Folder)
        return ENOTDIR;
    if (const int fault = faultAt(target.path))
        return fault;
    if (below(target.path, m_readOnly))
        return EROFS;
    target.node->mode = source.node->mode;
    target.node->modified = source.node->modified;
    target.node->accessed = source.node->accessed;
    return 0;
}

int MemoryFileSystem::SetTimes(const QString& path, plat::FileTime accessed, plat::FileTime modified)
{
    std::lock_guard lock(m_mutex);
    const Found at = find(path, false);
    if (!at.node)
        return at.error ? at.error : ENOENT;
    if (const int fault = faultAt(at.path))
        return fault;
    if (below(at.path, m_readOnly))
        return EROFS;
    at.node->accessed = accessed;
    at.node->modified = modified;
    at.node->changed = now();
    return 0;
}

bool MemoryFileSystem::holdsOnlyCopies(const NodePtr& folder, const QList<NodePtr>& originals) const
{
    if (!(folder->mode & 0400))
        return false;
    for (const auto& [name, child] : folder->children) {
        if (IsUndoBackupFileName(plat::decodePath(name)))
            continue;
        QList<NodePtr> below;
        for (const NodePtr& original : originals) {
            if (original->type != Node::Folder)
                continue;
            const auto found = original->children.find(name);
            if (found != original->children.end())
                below.append(found->second);
        }
        if (child->type == Node::Folder) {
            if (!holdsOnlyCopies(child, below))
                return false;
            continue;
        }
        const NodePtr& entry = child;   // a lambda cannot capture a structured binding everywhere
        const bool copy = std::any_of(below.begin(), below.end(), [&](const NodePtr& other) {
            return other->type == entry->type && other->content.size() == entry->content.size()
                   && other->modified == entry->modified;
        });
        if (!copy)
            return false;
    }
    return true;
}

bool MemoryFileSystem::HoldsOnlyCopiesOf(const QString& item, const QStringList& originals)
{
    std::lock_guard lock(m_mutex);
    const Found at = find(item, false);
    if (!at.node)
        return false;
    QList<NodePtr> found;
    for (const QString& original : originals) {
        if (original.isEmpty())
            continue;
        if (const Found other = find(original, false); other.node)
            found.append(other.node);
    }
    if (at.node->type == Node::Folder)
        return holdsOnlyCopies(at.node, found);
    return std::any_of(found.begin(), found.end(), [&](const NodePtr& other) {
        return other->type == at.node->type && other->content.size() == at.node->content.size()
               && other->modified == at.node->modified;
    });
}

} // namespace testsupport
