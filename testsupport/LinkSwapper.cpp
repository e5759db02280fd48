#include "testsupport/LinkSwapper.h"

#include "platform/FolderReader.h"
#include "platform/PathEncoding.h"

#include <QtCore/QtGlobal>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

namespace {

int exchange(const plat::HeldFolder& a, const QByteArray& aName, const plat::HeldFolder& b, const QByteArray& bName)
{
    return ::renameat2(a.fd(), aName.constData(), b.fd(), bName.constData(), RENAME_EXCHANGE);
}

// The entries below the folder (relative paths, whether a folder), links left out.
void collect(const plat::HeldFolder& folder, const QByteArray& relative, std::vector<std::pair<QByteArray, bool>>& entries,
             int depth)
{
    if (depth > 8)
        return;
    std::vector<plat::HeldEntry> listed;
    folder.list(listed);
    for (const plat::HeldEntry& entry : listed) {
        if (entry.type == S_IFLNK || entry.type == 0)
            continue;
        const QByteArray path = relative.isEmpty() ? entry.name : relative + '/' + entry.name;
        const bool isFolder = entry.type == S_IFDIR;
        entries.emplace_back(path, isFolder);
        if (isFolder) {
            int error = 0;
            const plat::HeldFolder sub = folder.folderBytes(entry.name, error);
            if (sub.isValid())
                collect(sub, path, entries, depth + 1);
        }
    }
}

} // namespace

QList<quint32> RaceSeeds(int defaultCount)
{
    if (qEnvironmentVariableIsSet("ZANDREL_RACE_SEED"))
        return {quint32(qEnvironmentVariableIntValue("ZANDREL_RACE_SEED"))};
    const int count = qEnvironmentVariableIsSet("ZANDREL_RACE_SEQUENCES")
                          ? qEnvironmentVariableIntValue("ZANDREL_RACE_SEQUENCES")
                          : defaultCount;
    QList<quint32> seeds;
    for (int i = 1; i <= count; ++i)
        seeds.append(quint32(i));
    return seeds;
}

LinkSwapper::LinkSwapper(QString root, QString outside, QString spareFolder, quint32 seed)
    : m_outside(plat::encodePath(outside)), m_random(seed)
{
    ::mkdir(plat::encodePath(spareFolder).constData(), 0700);
    int error = 0;
    m_root = plat::HeldFolder::openRoot(root, error);
    m_spare = plat::HeldFolder::openRoot(spareFolder, error);
}

LinkSwapper::~LinkSwapper()
{
    stop();
}

void LinkSwapper::start()
{
    m_stop = false;
    m_thread = std::thread([this] { run(); });
}

void LinkSwapper::stop()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    while (!m_swapped.empty()) {
        swapBack(m_swapped.back());
        m_swapped.pop_back();
    }
}

void LinkSwapper::swapBack(const Swapped& swapped)
{
    // The writer may have removed or replaced what stands at the place meanwhile: the exchange
    // puts back whatever is there, and the link that comes out goes. A place that cannot be
    // reached without passing a link keeps the entry in the spare folder.
    QByteArray name;
    int error = 0;
    const plat::HeldFolder folder = m_root.parentOfBytes(swapped.place, name, error);
    if (!folder.isValid())
        return;
    struct stat st;
    if (folder.status(name, st) != 0) {
        ::renameat(m_spare.fd(), swapped.spare.constData(), folder.fd(), name.constData());
        return;
    }
    if (S_ISLNK(st.st_mode) && exchange(folder, name, m_spare, swapped.spare) == 0) {
        m_spare.removeFile(swapped.spare);
        return;
    }
    // Something of the writer's stands there now: the entry swapped out stays beside it.
    ::renameat(m_spare.fd(), swapped.spare.constData(), folder.fd(), (name + ".swapped-out").constData());
}

bool LinkSwapper::swapOne()
{
    std::vector<std::pair<QByteArray, bool>> entries;
    collect(m_root, {}, entries, 0);
    if (entries.empty())
        return false;
    const auto& [path, isFolder] = entries[std::uniform_int_distribution<size_t>(0, entries.size() - 1)(m_random)];
    QByteArray name;
    int error = 0;
    const plat::HeldFolder folder = m_root.parentOfBytes(path, name, error);
    if (!folder.isValid())
        return false;
    const QByteArray spare = "spare" + QByteArray::number(m_nextSpare++);
    // A folder's place leads to the outside folder, a file's to a file in it.
    const QByteArray target = isFolder ? m_outside : m_outside + "/file";
    if (::symlinkat(target.constData(), m_spare.fd(), spare.constData()) != 0)
        return false;
    if (exchange(folder, name, m_spare, spare) != 0) {
        m_spare.removeFile(spare);
        return false;
    }
    m_swapped.push_back({path, spare});
    ++m_swaps;
    return true;
}

void LinkSwapper::run()
{
    while (!m_stop.load()) {
        const int action = std::uniform_int_distribution<int>(0, 9)(m_random);
        if (action < 4 || m_swapped.empty()) {
            swapOne();
        } else if (action < 8) {
            // The newest swap goes back first, so that a folder swapped out comes back before
            // what was swapped inside it.
            swapBack(m_swapped.back());
            m_swapped.pop_back();
        }
        const int pause = std::uniform_int_distribution<int>(0, 200)(m_random);
        if (pause > 0)
            ::usleep(useconds_t(pause));
        else
            std::this_thread::yield();
    }
}

} // namespace testsupport
