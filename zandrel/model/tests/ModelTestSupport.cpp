/*
 * Backs the folder compare tests with a file system that injects faults and counts its use, tree
 * walkers that reduce the record tree to comparable values, and the fixture that wires these to
 * the model. Opens by the model pass through TestFileSource, which either refuses them or wraps
 * the opened file in a TestFile that reports its reads back to the source. The walkers follow
 * pFirstChild and pNext and leave out the record they start from. The fixture must set the root
 * folders before the model loads.
 */
#include "ModelTestSupport.h"

#include "platform/Paths.h"


#include <cerrno>

namespace modeltest {

namespace {

// Counts the reads of its source and fails once failAfter bytes were read (-1: never).
class TestFile : public OpenedFile {
public:
    TestFile(std::unique_ptr<OpenedFile> file, qint64 failAfter, TestFileSource& source)
        : m_file(std::move(file)), m_left(failAfter), m_source(source)
    {
    }
    bool Identify(FileIdentity& identity) override { return m_file->Identify(identity); }
    qint64 Read(char* buffer, qint64 size) override
    {
        m_source.CountRead();
        if (m_left < 0)
            return m_file->Read(buffer, size);
        if (m_left == 0)
            return -EIO;
        // Clipping to the remaining budget makes the failure land on the exact byte: with
        // failAfter 100 and a 64 byte buffer the reads give 64, then 36, then -EIO.
        const qint64 got = m_file->Read(buffer, qMin(size, m_left));
        if (got > 0)
            m_left -= got;
        return got;
    }

private:
    std::unique_ptr<OpenedFile> m_file;
    qint64 m_left;
    // Held by reference, so the source must outlive the files it opened.
    TestFileSource& m_source;
};

void outline(const struct_TreeItem* parent, QStringList& lines)
{
    for (const struct_TreeItem* item = parent->pFirstChild; item; item = item->pNext) {
        lines << QString(qMax(item->nIndent, 0) * 2, u' ') + item->strName
                     + (item->nType == TREEITEM_FOLDER ? QStringLiteral("/") : QString())
                     + QStringLiteral(" s") + QString::number(item->nStatus);
        outline(item, lines);
    }
}

void collectInOrder(struct_TreeItem* parent, std::vector<struct_TreeItem*>& out)
{
    for (struct_TreeItem* item = parent->pFirstChild; item; item = item->pNext) {
        out.push_back(item);
        collectInOrder(item, out);
    }
}

void collectAll(struct_TreeItem* parent, QSet<const struct_TreeItem*>& all)
{
    for (struct_TreeItem* item = parent->pFirstChild; item; item = item->pNext) {
        all.insert(item);
        collectAll(item, all);
    }
}

} // namespace

void TestFileSource::CountRead()
{
    std::lock_guard<std::mutex> lock(m_countMutex);
    ++reads;
}

std::unique_ptr<OpenedFile> TestFileSource::OpenForRead(const QString& path, int& error)
{
    // The qualified call goes to the base class; an unqualified one would come back to this
    // override and recurse without end.
    return open(path, error, [&](int& err) { return ForwardingFileSystem::OpenForRead(path, err); });
}

std::unique_ptr<OpenedFile> TestFileSource::OpenListedFile(const QString& path, bool listedRegular, int& error)
{
    return open(path, error,
                [&](int& err) { return ForwardingFileSystem::OpenListedFile(path, listedRegular, err); });
}

std::unique_ptr<OpenedFile> TestFileSource::open(const QString& path, int& error,
                                                 const std::function<std::unique_ptr<OpenedFile>(int&)>& opener)
{
    {
        // The lock covers only the counter and is released before the opener runs, so opens on
        // several threads do not wait for each other. Refused opens are counted too.
        std::lock_guard<std::mutex> lock(m_countMutex);
        ++opens;
    }
    const QString name = plat::fileName(path);
    // Looked up by bare file name, so an entry hits that name in every folder and on both sides.
    const auto fail = failAfter.constFind(name);
    if (fail != failAfter.cend() && *fail == 0) {
        error = EACCES;
        return nullptr;
    }
    std::unique_ptr<OpenedFile> file = opener(error);
    if (!file)
        return nullptr;
    return std::make_unique<TestFile>(std::move(file), fail != failAfter.cend() ? *fail : -1, *this);
}

int TestFileSource::ListFolder(const QString& folder, bool followLink, std::vector<FolderEntry>& entries,
                               bool* sawDotDot)
{
    // Counted before the check below, so a refused listing counts as well.
    listings.fetch_add(1);
    if (unreadableFolders.contains(folder)) {
        if (sawDotDot)
            *sawDotDot = false;
        return EACCES;
    }
    return ForwardingFileSystem::ListFolder(folder, followLink, entries, sawDotDot);
}

bool TestFileSource::FolderHasItems(const QString& folder, int& error)
{
    if (unreadableFolders.contains(folder)) {
        error = EACCES;
        return false;
    }
    return ForwardingFileSystem::FolderHasItems(folder, error);
}

QStringList Outline(const struct_TreeItem* root)
{
    QStringList lines;
    outline(root, lines);
    return lines;
}

struct_TreeItem* FindByName(struct_TreeItem* root, const QString& name)
{
    // A record is tested before its children, and those before its next sibling; of several
    // records with one name the first in tree order is returned.
    for (struct_TreeItem* item = root->pFirstChild; item; item = item->pNext) {
        if (item->strName == name)
            return item;
        if (struct_TreeItem* found = FindByName(item, name))
            return found;
    }
    return nullptr;
}

bool RowsMatchTree(const std::vector<struct_TreeItem*>& rows, struct_TreeItem* root)
{
    QSet<const struct_TreeItem*> all;
    collectAll(root, all);
    // Rows are compared as pointers and not dereferenced, so a row left over from a deleted record
    // gives false instead of a read of freed memory.
    for (const struct_TreeItem* row : rows) {
        if (!all.contains(row))
            return false;
    }
    std::vector<struct_TreeItem*> expected;
    collectInOrder(root, expected);
    // Order and count must match too, and children of closed folders are expected among the rows.
    return expected == rows;
}

ModelFixture::ModelFixture(testsupport::FsKind kind)
    : memory(kind == testsupport::FsKind::Memory ? std::make_unique<testsupport::MemoryFileSystem>() : nullptr),
      left(QString()), right(QString()),
      source(memory ? static_cast<FileSystem&>(*memory) : LocalFileSystem::Instance()), model(host, filter)
{
    const QString root = memory ? QStringLiteral("/memory") : dir.path();
    left = testsupport::TreeBuilder(root + QStringLiteral("/L"), memory.get());
    right = testsupport::TreeBuilder(root + QStringLiteral("/R"), memory.get());
    left.folder(QString());
    right.folder(QString());
    UseFileSystem(model, &source);
    model.SetRootFolders(&host.folders);
    // Without this pointer the host's ExpandFolderItem would insert rows but leave the folder
    // unmarked as open.
    host.model = &model;
}

ModelFixture::~ModelFixture() = default;

bool ModelFixture::Load(bool withRight, bool cancelAllowed)
{
    host.folders.m_strFiles[0] = left.root();
    host.folders.m_strFiles[1] = withRight ? right.root() : QString();
    host.folders.m_nNextFile = withRight ? 2 : 1;
    return model.LoadAndFillList(host.folders.m_strFiles[0], host.folders.m_strFiles[1], cancelAllowed);
}

} // namespace modeltest
