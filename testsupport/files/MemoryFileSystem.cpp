/*
 * Keeps a tree of nodes in memory and answers file system calls on it with the errno values a disk
 * would give. A path is first resolved to a Found (node, parent, name and link-free path), either
 * below a held root or from the top. Changing calls then check faults, the read-only part,
 * permissions and space before they touch the parent's children, so a refused step leaves its item
 * as it was. The calls from outside take m_mutex, and the private helpers expect it to be held
 * already. Nodes are shared, so a held root or a temporary file keeps its node when the name is
 * gone.
 */
#include "testsupport/files/MemoryFileSystem.h"

#include "platform/PartFile.h"
#include "platform/PathEncoding.h"
#include "platform/Paths.h"

#include <QtCore/QRandomGenerator>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace testsupport {

// A node knows neither its name nor its parent: the name is the key in the parent's children. A
// move therefore just relinks the node, and its inode, content and everything below it stay the
// same.
struct MemoryFileSystem::Node {
    enum Type { Folder, File, Link };
    int type = File;
    quint32 mode = 0644;
    plat::FileTime modified = 0;
    plat::FileTime accessed = 0;
    plat::FileTime changed = 0;
    quint64 inode = 0;
    QByteArray content;   ///< a file's bytes, a link's target
    // Sorted by the bytes of the name, so listings come in a fixed order with "B" before "a". The
    // entries "." and ".." are not stored.
    std::map<QByteArray, NodePtr> children;
    // Set by CreateTemporaryFile, cleared by Keep or when the temporary object goes away, and read
    // by IsOwnTemporaryFile.
    bool ownPart = false;   ///< a temporary file of the suite's under its own name
};

// Holds the folder itself and not just its path. findBelow starts at this node, so it still
// reaches the held folder after that has been moved or another item has taken its old name.
class MemoryFileSystem::MemoryRoot final : public RootHandle {
public:
    MemoryRoot(NodePtr node, QByteArray path) : node(std::move(node)), path(std::move(path)) {}
    const NodePtr node;
    const QByteArray path;   ///< where it was when held, for faults and read-only parts
};

namespace {

using Node = MemoryFileSystem::Node;

// Forty links in a row are followed and the next one gives ELOOP, which is also how a link that
// points to itself ends.
constexpr int kMaxLinks = 40;
// Counted in encoded bytes, not in characters of the QString.
constexpr qsizetype kMaxNameBytes = 255;

plat::FileTime now()
{
    // The nanosecond count is split for toFileTime: 1500000000 becomes 1 second and 500000000
    // nanoseconds.
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const qint64 ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
    return plat::toFileTime(ns / 1000000000, ns % 1000000000);
}

QByteArray childPath(const QByteArray& folder, const QByteArray& name)
{
    // The top folder already ends in a slash: "/" and "a" give "/a", while "/a" and "b" give
    // "/a/b". A doubled slash would make the text comparison in below() miss.
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

bool below(const QByteArray& path, const QByteArray& top)
{
    // Without this test an empty top would turn into "/" in the comparison and match every
    // absolute path.
    if (top.isEmpty())
        return false;
    // The item itself counts as below. The slash is added before comparing so that "/ab" is not
    // taken to be below "/a".
    return path == top || top == "/" || path.startsWith(top.endsWith('/') ? top : top + '/');
}

// Why a folder on the way to a name cannot be passed: 0 when it can, ENOENT when it is missing,
// linkError for a link (ELOOP below a root, where none is followed), ENOTDIR for anything else.
int wayError(const Node* node, int linkError)
{
    if (!node)
        return ENOENT;
    if (node->type == Node::Folder)
        return 0;
    return node->type == Node::Link ? linkError : ENOTDIR;
}

// The identity of a node as a status gives it.
FileIdentity identityOf(const Node& node, quint64 device)
{
    // Device and inode together name the item. Modified and changed times and the size let a
    // caller notice that the content is no longer the same.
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
    // QByteArray shares its bytes until one side changes them, so opening copies nothing, and a
    // later write to the node leaves this reader with the old content.
    MemoryOpenedFile(QByteArray content, FileIdentity identity) : m_content(std::move(content)), m_identity(identity) {}
    bool Identify(FileIdentity& identity) override
    {
        identity = m_identity;
        return true;
    }
    qint64 Read(char* buffer, qint64 size) override
    {
        // Sequential reading is ReadAt at a position of its own. The position moves by what was
        // really read, so at the end it stays put and further reads return 0.
        const qint64 got = ReadAt(buffer, size, m_position);
        if (got > 0)
            m_position += got;
        return got;
    }
    bool CanReadAt() const override { return true; }
    qint64 ReadAt(char* buffer, qint64 size, qint64 offset) override
    {
        // Cuts the request at the end of the content: with 10 bytes, offset 8 and size 4 this
        // gives 2, and with offset 12 the -2 becomes 0, the end of the file. The offset must not
        // be negative.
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

// Each MemoryFileSystem takes a device number of its own, so items of two of them with the same
// inode number are not taken for one file. Atomic, as tests may create file systems in several
// threads.
std::atomic<quint64> g_nextDevice{0x6d656d00};

} // namespace

// The root node has no parent and no name. That is how canChange recognises it and refuses to move
// or remove it.
MemoryFileSystem::MemoryFileSystem() : m_root(newNode(Node::Folder)), m_device(g_nextDevice++)
{
    m_root->mode = 0755;
}

MemoryFileSystem::~MemoryFileSystem() = default;

// Makes the node without linking it anywhere: the caller puts it into a folder's children. The
// inode counter only goes up, so the number of a removed item is not given out again.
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

MemoryFileSystem::Found MemoryFileSystem::foundAt(const NodePtr& folder, const QByteArray& folderPath,
                                                  const QByteArray& name, const NodePtr& node)
{
    // The node may be null. A missing last name in an existing folder is no error but a place with
    // parent and name set, which is what the creating calls need to put a new node there.
    Found found;
    found.node = node;
    found.parent = folder;
    found.name = name;
    found.path = childPath(folderPath, name);
    return found;
}

// There are three results to tell apart: error set when the way is blocked, error 0 with a null
// node when just the last name is missing, and a node when the item exists. Callers that need an
// existing item turn the second into ENOENT themselves.
MemoryFileSystem::Found MemoryFileSystem::find(const QString& path, bool followLast) const
{
    Found found;
    // There is no current folder here, so a relative path leads nowhere.
    if (path.isEmpty() || !path.startsWith(u'/')) {
        found.error = ENOENT;
        return found;
    }
    QString relative;
    int error = 0;
    // The cast holds because OpenRootHandle makes no other kind of handle than MemoryRoot.
    const auto root = std::static_pointer_cast<MemoryRoot>(
        const_cast<MemoryFileSystem*>(this)->HeldRootAbove(path, relative, error));
    if (root)
        return findBelow(*root, relative, followLast);
    // An error without a root ends the search. Walking from the top instead would follow links
    // that a held root forbids.
    if (error) {
        found.error = error;
        return found;
    }
    return findBytes(plat::encodePath(path), followLast, 0);
}

MemoryFileSystem::Found MemoryFileSystem::findBelow(const MemoryRoot& root, const QString& relative,
                                                    bool followLast) const
{
    // Walks from the held node and refuses links on the way. Unlike findBytes it gives "." and
    // ".." no special meaning but looks them up as names, so the walk does not climb above the
    // root.
    Found found;
    QList<QByteArray> parts;
    for (const QByteArray& part : plat::encodePath(relative).split('/')) {
        if (!part.isEmpty())
            parts.append(part);
    }
    // Checked for all parts before the walk, so a name that is too long is reported even when a
    // folder before it is missing.
    if (std::any_of(parts.begin(), parts.end(), [](const QByteArray& part) { return part.size() > kMaxNameBytes; })) {
        found.error = ENAMETOOLONG;
        return found;
    }
    NodePtr folder = root.node;
    // The path as it was when the root was held. It is carried along for the fault and read-only
    // checks, while the walk itself goes by nodes.
    QByteArray folderPath = root.path;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QByteArray& part = parts[i];
        const auto child = folder->children.find(part);
        const NodePtr node = child == folder->children.end() ? nullptr : child->second;
        if (i + 1 == parts.size()) {
            // A link at the last name is followed only by the calls that read through it.
            if (node && node->type == Node::Link && followLast)
                return findBytes(childPath(folderPath, part), true, 0);
            return foundAt(folder, folderPath, part, node);
        }
        // A link in the middle gives ELOOP here, where findBytes would follow it.
        if ((found.error = wayError(node.get(), ELOOP)) != 0)
            return found;
        folder = node;
        folderPath = childPath(folderPath, part);
    }
    // Reached when relative has no parts, so the root itself is meant. The parent stays null, and
    // canChange answers EBUSY for it.
    found.node = folder;
    found.path = folderPath;
    return found;
}

std::shared_ptr<FileSystemPrimitives::RootHandle> MemoryFileSystem::OpenRootHandle(const QString& path, int& error)
{
    std::lock_guard lock(m_mutex);
    QString relative;
    const auto above = std::static_pointer_cast<MemoryRoot>(HeldRootAbove(path, relative, error));
    if (!above && error)
        return nullptr;
    // Below another root the root itself is no link either; elsewhere it is taken as given.
    const Found at = above ? findBelow(*above, relative, false) : find(path, true);
    // The ELOOP case can only come from findBelow, since find follows the last link. A link to
    // nothing gives ENOENT there. On success this also sets error back to 0.
    error = at.error ? at.error : !at.node ? ENOENT : at.node->type == Node::Link ? ELOOP
                                                   : at.node->type != Node::Folder ? ENOTDIR : 0;
    if (error)
        return nullptr;
    return std::make_shared<MemoryRoot>(at.node, at.path);
}

MemoryFileSystem::Found MemoryFileSystem::findBytes(const QByteArray& path, bool followLast, int depth) const
{
    // Walks a path from the top. At a link it starts again with the link's target put in place of
    // the part walked so far, counting the restarts in depth.
    Found found;
    if (depth > kMaxLinks) {
        found.error = ELOOP;
        return found;
    }
    QList<QByteArray> parts;
    for (const QByteArray& part : path.split('/')) {
        // A "." is dropped here, while ".." is kept for the loop, because its meaning depends on
        // the folder the walk has reached.
        if (!part.isEmpty() && part != ".")
            parts.append(part);
        // As on the disk, no name is longer than 255 bytes.
        if (part.size() > kMaxNameBytes) {
            found.error = ENAMETOOLONG;
            return found;
        }
    }
    // The folders walked through, root first, with their paths.
    std::vector<std::pair<NodePtr, QByteArray>> walked{{m_root, QByteArrayLiteral("/")}};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QByteArray& part = parts[i];
        const bool last = i + 1 == parts.size();
        if (part == "..") {
            // At the top ".." stays at the top.
            if (walked.size() > 1)
                walked.pop_back();
            // A path ending in ".." still needs its parent and name, taken from one level higher:
            // "/a/b/.." gives the node of "/a", the top as parent and the name "a". The top itself
            // gets no parent.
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
        // A link in the middle is followed in any case, one at the end only on request, so that
        // moves and removals act on the link itself.
        if (node && node->type == Node::Link && (!last || followLast)) {
            // A relative target counts from the link's folder. With "/a/l" pointing to "../b", the
            // path "/a/l/x" becomes "/a/../b/x" and ends at "/b/x". folderPath holds no links any
            // more, so the ".." goes to the real parent.
            QByteArray rest = node->content.startsWith('/') ? node->content : childPath(folderPath, node->content);
            for (qsizetype j = i + 1; j < parts.size(); ++j)
                rest += '/' + parts[j];
            return findBytes(rest, followLast, depth + 1);
        }
        if (last)
            return foundAt(folder, folderPath, part, node);
        // Links on the way were followed above, so what stops the walk here is a missing folder or
        // a file.
        if ((found.error = wayError(node.get(), ENOTDIR)) != 0)
            return found;
        walked.emplace_back(node, childPath(folderPath, part));
    }
    // The loop returns at the last part, so this is reached only when there was none, as for "/"
    // or "/.".
    found.node = m_root;
    found.path = QByteArrayLiteral("/");
    return found;
}

int MemoryFileSystem::faultAt(const QByteArray& path) const
{
    // The first match in the container's order wins, not the longest path, so a test should not
    // rely on which of two nested faults is reported.
    for (auto it = m_failing.cbegin(); it != m_failing.cend(); ++it) {
        if (below(path, it.key()))
            return it.value();
    }
    return 0;
}

// The common check before a name is added, replaced or removed; at.node may be null. As on Unix
// the permission of the folder above decides, and the item's own mode is not asked.
int MemoryFileSystem::canChange(const Found& at) const
{
    if (at.error)
        return at.error;
    if (!at.parent)
        return EBUSY;   // the root itself
    if (const int fault = faultAt(at.path))
        return fault;
    // Paths in a Found have the links on the way resolved. A read-only part or fault set under a
    // path that goes through a link therefore does not match.
    if (below(at.path, m_readOnly))
        return EROFS;
    if (!(at.parent->mode & 0200))
        return EACCES;
    return 0;
}

int MemoryFileSystem::reserve(qint64 bytes)
{
    // A negative value means no limit. Otherwise the bytes are taken whole or not at all: with 10
    // left, asking for 12 gives ENOSPC and leaves 10. Nothing gives the bytes back if the caller
    // fails later, so reserve has to be its last check.
    if (m_spaceLeft >= 0) {
        if (bytes > m_spaceLeft)
            return ENOSPC;
        m_spaceLeft -= bytes;
    }
    return 0;
}

void MemoryFileSystem::release(qint64 bytes)
{
    // Without a limit nothing is counted, and adding here could turn the negative marker into a
    // limit.
    if (m_spaceLeft >= 0)
        m_spaceLeft += bytes;
}

qint64 MemoryFileSystem::bytesBelow(const NodePtr& node) const
{
    // Links count as 0, matching what CopyFile reserves for them.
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
    // This is the room left from now on, not the size of the disk: what is stored already is not
    // taken off. A negative value lifts the limit.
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
    // There is one read-only part at a time, so a second call replaces the first.
    m_readOnly = plat::encodePath(path);
}

void MemoryFileSystem::FailPath(const QString& path, int error)
{
    std::lock_guard lock(m_mutex);
    // Error 0 takes away the fault set on exactly this path. One set on a folder above still
    // applies.
    if (error)
        m_failing.insert(plat::encodePath(path), error);
    else
        m_failing.remove(plat::encodePath(path));
}

// ---- Building ------------------------------------------------------------------------------------

bool MemoryFileSystem::makeFolders(const QString& path)
{
    // The building calls ask for no faults, permissions, read-only part or space, so a test can
    // lay out its files whatever limits it has set.
    std::lock_guard lock(m_mutex);
    QByteArray walked;
    for (const QByteArray& part : plat::encodePath(path).split('/')) {
        if (part.isEmpty())
            continue;
        walked += '/' + part;
        // Each longer beginning of the path is looked up with links followed. If "/l" points to a
        // missing "/x", then "/l/y" makes "/x" and "/x/y". Folders made before a failure stay.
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
    // An existing file is rewritten in place and keeps its inode and mode, so a test can change
    // content under the same identity. The space left is not adjusted.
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
    // The target is stored as given, relative or absolute, and need not exist.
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
    // The changed time is left alone, unlike in SetTimes, and a link gets the times itself.
    at.node->modified = at.node->accessed = plat::toFileTime(unixSeconds);
    return true;
}

bool MemoryFileSystem::setMode(const QString& path, unsigned int mode)
{
    std::lock_guard lock(m_mutex);
    const Found at = find(path, true);
    if (!at.node)
        return false;
    // Keeps the permission bits and the set-uid, set-gid and sticky bits. A link is followed, and
    // the changed time stays.
    at.node->mode = mode & 07777;
    return true;
}

QByteArray MemoryFileSystem::readFile(const QString& path)
{
    std::lock_guard lock(m_mutex);
    const Found at = find(path, true);
    // A missing file and an empty one both give an empty array. Mode and faults are not asked, so
    // a test can look into a file it has made unreadable.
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
    // The same answer as readlink gives for something that is no link.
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
    // 0 is a folder and 1 anything else, including a link to a folder, since the link is not
    // followed. Faults do not show here: an item set to fail still has its kind.
    return at.node->type == Node::Folder ? 0 : 1;
}

bool MemoryFileSystem::Status(const QString& path, plat::FileStat& out, bool followLink)
{
    std::lock_guard lock(m_mutex);
    out = plat::FileStat();
    Found at = find(path, false);
    // The fault is looked up for the path's own item. When a link is followed below, its target's
    // path is not checked again.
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
    // Tells about the path itself, even when the other fields come from the link's target.
    out.isSymlink = isLink;
    out.size = out.isDir ? 0 : node.content.size();
    out.modified = node.modified;
    out.accessed = node.accessed;
    out.changed = node.changed;
    out.mode = node.mode;
    return true;
}

// Appends to entries and does not clear them. Size, time and isFolder describe a link's target,
// while isRegular and isLink describe the entry itself, so a link to a file is not regular.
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
            // A link to nothing keeps describing itself: it is no folder, and its size is the
            // length of its target text.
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
    // Below a held root a folder is listed only when it is no link, as on the disk.
    QString relative;
    // The error of this lookup is not used, because find() below makes the same lookup and reports
    // it.
    int error = 0;
    if (followLink && const_cast<MemoryFileSystem*>(this)->HeldRootAbove(folder, relative, error))
        followLink = false;
    at = find(folder, followLink);
    if (at.error)
        return at.error;
    if (!at.node)
        return ENOENT;
    if (at.node->type != Node::Folder)
        return ENOTDIR;
    if (const int fault = faultAt(at.path))
        return fault;
    // Only the owner's read bit is asked, as the tests act as the owner of everything.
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
    // Reached only when the folder is readable, so a failed call leaves the caller's entries
    // untouched.
    listNode(at.node, at.path, entries);
    if (sawDotDot)
        *sawDotDot = true;   // every folder here holds "..", as on the disk
    return 0;
}

int MemoryFileSystem::ListFolder(const QString& folder, QStringList& names)
{
    std::lock_guard lock(m_mutex);
    Found at;
    // Unlike the other overload this one does not follow a link, and a link to a folder gives
    // ENOTDIR.
    if (const int err = readableFolder(folder, false, at))
        return err;
    for (const auto& [name, child] : at.node->children)
        names.append(plat::decodePath(name));
    return 0;
}

std::unique_ptr<OpenedFile> MemoryFileSystem::OpenForRead(const QString& path, int& error)
{
    std::lock_guard lock(m_mutex);
    const Found at = find(path, true);
    error = at.error ? at.error : !at.node ? ENOENT : at.node->type == Node::Folder ? EISDIR : 0;
    // The link has been followed, so at.path is the file's real place: a fault on the target
    // counts here, and one on the link's own path does not.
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
    // Files in memory carry no version information, so the answer is empty whatever the path.
    return QString();
}

bool MemoryFileSystem::IsOwnTemporaryFile(const QString& path)
{
    std::lock_guard lock(m_mutex);
    const Found at = find(path, false);
    // The name alone is not enough: a test may have written a file with such a name, which has no
    // mark and must not pass as the suite's own.
    if (!at.node || !plat::isPartFileName(at.name))
        return false;
    if (at.node->type == Node::File)
        return at.node->ownPart;
    // A link is the suite's while its part file of the same digits is.
    if (at.node->type != Node::Link || !at.name.endsWith(".link"))
        return false;
    // The ending ".link" is 5 bytes long, so "X.link" looks for its guard "X.part" in the same
    // folder.
    const QByteArray guardName = at.name.left(at.name.size() - 5) + ".part";
    const auto guard = at.parent->children.find(guardName);
    return guard != at.parent->children.end() && guard->second->type == Node::File && guard->second->ownPart;
}

// ---- Changing ------------------------------------------------------------------------------------

int MemoryFileSystem::findRenamed(const QString& from, const QString& to, Found& source, Found& target) const
{
    // Neither end follows a last link, so a rename moves or replaces the link itself. A missing
    // target is no error here; the two callers decide what an existing one means.
    source = find(from, false);
    if (source.error)
        return source.error;
    if (!source.node)
        return ENOENT;
    target = find(to, false);
    return target.error;
}

int MemoryFileSystem::MoveNoReplace(const QString& from, const QString& to)
{
    std::lock_guard lock(m_mutex);
    Found source, target;
    if (const int err = findRenamed(from, to, source, target))
        return err;
    // Checked under the same lock that covers the relinking below, so no other call can take the
    // name in between.
    if (target.node)
        return EEXIST;
    if (const int err = canChange(source))
        return err;
    if (const int err = canChange(target))
        return err;
    // Moving "/a" to "/a/b" would hang the folder below itself, cut off from the top and kept
    // alive by its own pointer.
    if (source.node->type == Node::Folder && below(target.path, source.path))
        return EINVAL;
    // Only the links change, so no space is reserved or released, whatever the size of the tree.
    target.parent->children[target.name] = source.node;
    source.parent->children.erase(source.name);
    source.node->changed = source.parent->modified = target.parent->modified = now();
    return 0;
}

int MemoryFileSystem::RemoveFile(const QString& path)
{
    std::lock_guard lock(m_mutex);
    const Found at = find(path, false);
    // An item that is already gone counts as removed. ENOTDIR and ELOOP are still reported,
    // because there the way to the name was blocked.
    if (!at.node)
        return at.error == ENOTDIR || at.error == ELOOP ? at.error : 0;
    if (at.node->type == Node::Folder)
        return EISDIR;
    if (const int err = canChange(at))
        return err;
    release(at.node->type == Node::File ? at.node->content.size() : 0);
    at.parent->children.erase(at.name);
    at.parent->modified = now();
    return 0;
}

int MemoryFileSystem::MakeEmptiable(const QString& path)
{
    std::lock_guard lock(m_mutex);
    const Found at = find(path, false);
    if (!at.node)
        return at.error ? at.error : ENOENT;
    if (at.node->type != Node::Folder)
        return ENOTDIR;
    // canChange does not fit here: the folder itself changes, so the permission of the one above
    // is not asked.
    if (const int fault = faultAt(at.path))
        return fault;
    if (below(at.path, m_readOnly))
        return EROFS;
    // Adds the owner's bits and keeps the rest: 0055 becomes 0755. Without them readableFolder
    // would refuse to list the folder and canChange to remove what is in it.
    at.node->mode |= 0700;
    at.node->changed = now();
    return 0;
}

int MemoryFileSystem::RemoveFolder(const QString& path)
{
    std::lock_guard lock(m_mutex);
    const Found at = find(path, false);
    if (!at.node)
        return at.error == ENOTDIR || at.error == ELOOP ? at.error : 0;
    if (at.node->type != Node::Folder)
        return ENOTDIR;
    if (const int err = canChange(at))
        return err;
    // Asked last, so a fault or a missing permission is reported even for a folder that still
    // holds items.
    if (!at.node->children.empty())
        return ENOTEMPTY;
    at.parent->children.erase(at.name);
    at.parent->modified = now();
    return 0;
}

int MemoryFileSystem::CopyFile(const QString& from, const QString& to)
{
    std::lock_guard lock(m_mutex);
    // A link is copied as a link, not as the file it points to.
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
    // Goes from slash to slash and leaves out the last name: "/a/b/c" checks "/a" and then "/a/b".
    // A link to a folder passes as one. Folders made here stay if the copy fails afterwards.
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
    // The new bytes are taken before the old file's are given back, so both need room for a
    // moment: replacing 8 bytes by 6 with 5 left gives ENOSPC.
    if (const int err = reserve(size))
        return err;
    if (target.node && target.node->type == Node::File)
        release(target.node->content.size());
    // The target gets a new node with its own inode instead of being overwritten, so whoever still
    // holds the old node keeps it unchanged. Mode and modified time come from the source, the
    // other times are now.
    NodePtr copy = newNode(source.node->type);
    copy->content = source.node->content;
    copy->mode = source.node->mode;
    copy->modified = source.node->modified;
    target.parent->children[target.name] = copy;
    target.parent->modified = now();
    return 0;
}

int MemoryFileSystem::MakeFolder(const QString& path)
{
    std::lock_guard lock(m_mutex);
    const Found at = find(path, false);
    if (at.error)
        return at.error;
    // Anything under the name counts, even a link to a folder. The folder above must exist, unlike
    // with makeFolders.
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
    // Has to come after the folder's items are made: each new item sets the folder's modified time
    // to now, and a copied mode without the owner's write bit would refuse further ones.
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
    // The changed time cannot be set by a caller. It moves to now even when older times are put
    // back.
    at.node->changed = now();
    return 0;
}

int MemoryFileSystem::SetMode(const QString& path, quint32 mode)
{
    std::lock_guard lock(m_mutex);
    const Found at = find(path, false);
    if (!at.node)
        return at.error ? at.error : ENOENT;
    // A link is not followed, and its own mode cannot be changed.
    if (at.node->type == Node::Link)
        return EOPNOTSUPP;
    if (const int fault = faultAt(at.path))
        return fault;
    if (below(at.path, m_readOnly))
        return EROFS;
    at.node->mode = mode & 07777;
    at.node->changed = now();
    return 0;
}

// A part file of the memory: a node under a part file's name, marked while it has that name,
// removed when given up before it took its target's name.
class MemoryFileSystem::Temporary final : public TemporaryFile {
public:
    // Keeps a reference to the file system, which must outlive this object, and the folder's node,
    // so clean-up still works after the folder has been moved.
    Temporary(MemoryFileSystem& fs, NodePtr folder, NodePtr node, QString folderPath, QByteArray name)
        : m_fs(fs), m_folder(std::move(folder)), m_node(std::move(node)), m_folderPath(std::move(folderPath)),
          m_name(std::move(name))
    {
    }
    ~Temporary() override
    {
        std::lock_guard lock(m_fs.m_mutex);
        const auto named = m_folder->children.find(m_name);
        // The name must still lead to this very node. After RenameOver it is gone from the folder,
        // or another file may have taken it, and neither the finished file nor the other one may
        // be removed.
        if (!m_kept && named != m_folder->children.end() && named->second == m_node) {
            m_fs.release(m_node->content.size());
            m_folder->children.erase(named);
        }
        m_node->ownPart = false;
    }
    // Built from the folder's path as it was given at creation, so it does not follow a later move
    // of the folder.
    QString Path() const override { return plat::joinPath(m_folderPath, plat::decodePath(m_name)); }
    int Write(const QByteArray& bytes) override
    {
        std::lock_guard lock(m_fs.m_mutex);
        // Nothing of a write that does not fit is stored, while earlier writes stay and keep their
        // space until the file is given up.
        if (const int err = m_fs.reserve(bytes.size()))
            return err;
        m_node->content += bytes;
        m_node->modified = m_node->changed = now();
        return 0;
    }
    int Finish(quint32 mode, const std::int64_t* timesNs) override
    {
        std::lock_guard lock(m_fs.m_mutex);
        m_node->mode = mode & 07777;
        // timesNs holds the accessed time, then the modified time, in nanoseconds since 1970. Null
        // keeps the times of the last write.
        if (timesNs) {
            m_node->accessed = plat::toFileTime(timesNs[0] / 1000000000, timesNs[0] % 1000000000);
            m_node->modified = plat::toFileTime(timesNs[1] / 1000000000, timesNs[1] % 1000000000);
        }
        return 0;
    }
    void Keep() override
    {
        std::lock_guard lock(m_fs.m_mutex);
        // From here on the destructor leaves the file in place, under whatever name it has.
        m_kept = true;
        m_node->ownPart = false;
    }

private:
    MemoryFileSystem& m_fs;
    NodePtr m_folder, m_node;
    QString m_folderPath;
    QByteArray m_name;
    bool m_kept = false;
};

std::unique_ptr<TemporaryFile> MemoryFileSystem::CreateTemporaryFile(const QString& folder, int& error)
{
    std::lock_guard lock(m_mutex);
    const Found at = find(folder, true);
    error = at.error ? at.error : !at.node ? ENOENT : at.node->type != Node::Folder ? ENOTDIR : 0;
    if (!error)
        error = faultAt(at.path);
    // The folder itself gets a new entry, so its own path and mode are asked, where canChange
    // would ask its parent's.
    if (!error && below(at.path, m_readOnly))
        error = EROFS;
    if (!error && !(at.node->mode & 0200))
        error = EACCES;
    if (error)
        return nullptr;
    QByteArray name;
    do {
        // Padding with zeros gives all names the same 16 digits. The form has to be one that
        // plat::isPartFileName accepts, or IsOwnTemporaryFile would not recognise the file.
        name = ".zandrel-" + QByteArray::number(QRandomGenerator::global()->generate64(), 16).rightJustified(16, '0')
               + ".part";
    } while (at.node->children.count(name) > 0);
    NodePtr node = newNode(Node::File);
    // Readable and writable by the owner alone until Finish sets the wanted mode.
    node->mode = 0600;
    node->ownPart = true;
    at.node->children[name] = node;
    at.node->modified = now();
    return std::make_unique<Temporary>(*this, at.node, node, folder, name);
}

int MemoryFileSystem::RenameOver(const QString& from, const QString& to)
{
    std::lock_guard lock(m_mutex);
    Found source, target;
    if (const int err = findRenamed(from, to, source, target))
        return err;
    if (const int err = canChange(source))
        return err;
    if (const int err = canChange(target))
        return err;
    // An existing folder is not replaced, not even an empty one.
    if (target.node && target.node->type == Node::Folder)
        return source.node->type == Node::Folder ? ENOTEMPTY : EISDIR;
    if (source.node->type == Node::Folder && target.node)
        return ENOTDIR;
    // Must come before the steps below: with both names the same, they would give back the file's
    // space and then erase the name just set, losing the file.
    if (target.node == source.node)
        return 0;
    // Only the replaced file's bytes are given back. Those of the source were reserved when it was
    // written and move with it.
    if (target.node && target.node->type == Node::File)
        release(target.node->content.size());
    target.parent->children[target.name] = source.node;
    // With the old name gone, the destructor of a Temporary finds nothing to remove, even without
    // Keep.
    source.parent->children.erase(source.name);
    source.node->changed = source.parent->modified = target.parent->modified = now();
    return 0;
}

} // namespace testsupport
