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

int exchange(const QByteArray& a, const QByteArray& b)
{
    return ::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE);
}

// The entries below folder (paths), links and the swapped-in ones left out.
void collect(const QByteArray& folder, std::vector<std::pair<QByteArray, bool>>& entries, int depth)
{
    if (depth > 8)
        return;
    plat::FolderReader reader(folder, false);
    while (const dirent* entry = reader.next()) {
        const QByteArray path = folder + '/' + QByteArray(entry->d_name);
        struct stat st;
        if (::lstat(path.constData(), &st) != 0 || S_ISLNK(st.st_mode))
            continue;
        entries.emplace_back(path, S_ISDIR(st.st_mode));
        if (S_ISDIR(st.st_mode))
            collect(path, entries, depth + 1);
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
    : m_root(plat::encodePath(root)), m_outside(plat::encodePath(outside)), m_spareFolder(plat::encodePath(spareFolder)),
      m_random(seed)
{
    ::mkdir(m_spareFolder.constData(), 0700);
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
    // puts back whatever is there, and the link that comes out goes.
    struct stat st;
    if (::lstat(swapped.place.constData(), &st) != 0) {
        ::rename(swapped.spare.constData(), swapped.place.constData());
        return;
    }
    if (S_ISLNK(st.st_mode) && exchange(swapped.place, swapped.spare) == 0) {
        ::unlink(swapped.spare.constData());
        return;
    }
    // Something of the writer's stands there now: the entry swapped out stays beside it.
    ::rename(swapped.spare.constData(), (swapped.place + ".swapped-out").constData());
}

bool LinkSwapper::swapOne()
{
    std::vector<std::pair<QByteArray, bool>> entries;
    collect(m_root, entries, 0);
    if (entries.empty())
        return false;
    const auto& [path, folder] = entries[std::uniform_int_distribution<size_t>(0, entries.size() - 1)(m_random)];
    const QByteArray spare = m_spareFolder + "/spare" + QByteArray::number(m_nextSpare++);
    // A folder's place leads to the outside folder, a file's to a file in it.
    const QByteArray target = folder ? m_outside : m_outside + "/file";
    if (::symlink(target.constData(), spare.constData()) != 0)
        return false;
    if (exchange(path, spare) != 0) {
        ::unlink(spare.constData());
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
