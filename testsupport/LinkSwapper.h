#pragma once
// Another program racing a writer: a thread that swaps files and folders of a tree for symbolic
// links to a folder outside it at random moments (an atomic exchange, so the name is never
// missing), and swaps them back, while the writer runs. The race tests of every writer run with
// it and then check that the outside folder is byte- and time-identical (TreeSnapshot).
//
// Seeds: each race test runs RaceSeeds() rounds, a few by default; ZANDREL_RACE_SEQUENCES=<n>
// runs n (a few hundred for a long run), ZANDREL_RACE_SEED=<n> the one seed n alone. The seed of
// each round is printed and traced, so a failure names the seed that shows it.
#include "platform/HeldFolder.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

namespace testsupport {

/// The seeds of a race test: defaultCount from 1 unless the environment says otherwise.
QList<quint32> RaceSeeds(int defaultCount);

class LinkSwapper {
public:
    /// Swaps entries below root (never root itself) for links to outside (a folder, or a file in
    /// it for a file's place), using spareFolder (on root's file system, outside root) for the
    /// links and the entries swapped out. Nothing happens before start().
    LinkSwapper(QString root, QString outside, QString spareFolder, quint32 seed);
    /// Stops and puts every entry back.
    ~LinkSwapper();
    LinkSwapper(const LinkSwapper&) = delete;
    LinkSwapper& operator=(const LinkSwapper&) = delete;

    void start();
    /// Stops the thread and puts every entry swapped out back in its place.
    void stop();
    /// The swaps made so far (each one a link put in an entry's place).
    int swaps() const { return m_swaps.load(); }

private:
    struct Swapped {
        QByteArray place;   ///< the entry's path below the root (a link now)
        QByteArray spare;   ///< its name in the spare folder meanwhile
    };
    void run();
    bool swapOne();
    void swapBack(const Swapped& swapped);

    // The swapper itself never passes a link: the tree is reached from the root held open, so a
    // link that the writer copied into the tree (the writer copies links as links) never leads
    // the swapper's own renames outside.
    plat::HeldFolder m_root, m_spare;
    QByteArray m_outside;
    std::mt19937 m_random;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_swaps{0};
    std::vector<Swapped> m_swapped;
    int m_nextSpare = 0;
    std::thread m_thread;
};

} // namespace testsupport
