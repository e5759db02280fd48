#pragma once
// What a search hands to whoever shows it: the rows of the file list in walk order, the notes
// the user is to see, and the closing summary, each stamped with the number of the search that
// made it (its generation).
//
// The queue is the only way from a search to its consumer. A search posts from its own threads
// and never waits for the consumer; the consumer (the dialog's user-interface thread) takes what
// is there when it is told that something arrived. Starting or stopping a search moves the
// generation on under the queue's lock and empties the queue, and a post of another generation
// is dropped under that same lock: once Stop() has returned, nothing of the stopped search is
// in the queue or can come into it, whatever its threads are still doing.
#include "platform/FileInfo.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace pellusk {

/// One row of the file list: column 0 the name, 1 the matches ("" for a search by name only
/// and for a folder), 2 the containing folder without trailing "/", 3 the size (the consumer
/// fits its text to the column; none for a folder), 4 the last-write time as text.
struct SearchRow {
    QString name;
    QString count;
    QString folder;
    bool isFolder = false;
    qint64 size = 0;
    plat::FileTime modified = 0;   ///< UTC
    QString timeText;              ///< "MM/DD/YYYY HH:MM", local time
    /// Why the file's content was given up (MatchWork.h), why it was not replaced or why the
    /// folder was not searched; its count then reads kGivenUpCount, kNotReplacedCount or
    /// kNotSearchedCount.
    QString gaveUp;
    QString path() const { return folder + u'/' + name; }
};

/// The count column of a file whose content was given up.
inline const QString kGivenUpCount = QStringLiteral("given up");
/// The count column of a file that holds the text but cannot hold the replacement (its
/// encoding lacks a character of it): the file is left as it was.
inline const QString kNotReplacedCount = QStringLiteral("not replaced");
/// The count column of a folder that was not searched: it was swapped for a symbolic link, or
/// moved, while the search ran.
inline const QString kNotSearchedCount = QStringLiteral("not searched");

/// What the closing steps of the job leave: totals, the status text, and the members the job
/// writes for the lists (the replacement to highlight, whether lines show the replacement).
struct SearchSummary {
    int files = 0;
    int matches = 0;
    int givenUp = 0;                   ///< files whose content was given up (not in files)
    int notReplaced = 0;               ///< files that cannot hold the replacement (not in files)
    int foldersNotSearched = 0;        ///< folders swapped for a link or moved while searched
    bool interrupted = false;
    QString status;                    ///< the status line's text
    QStringList missingFolders;        ///< listed folders that do not exist, in list order
    bool linesShowReplacement = false;
    QString highlightText;             ///< when not empty, the literal text the lists highlight
    int searchFlags = 0;               ///< nSearchFlags after the job (the regex bit may be cleared)
};

/// A message for the user ("information" unless said otherwise); the consumer shows it.
struct SearchNote {
    enum Kind { Information, Error } kind = Information;
    QString text;
    /// The remember-answer key (GetStringCodeSum of a fixed text), 0 when none.
    int rememberKey = 0;
};

struct SearchEvent {
    enum Kind { Row, Note, Finished } kind = Row;
    SearchRow row;
    SearchNote note;
    SearchSummary summary;
};

class SearchResults {
public:
    /// notify (may be empty) is called after each post that was kept, on the posting thread,
    /// outside the lock: a user interface posts itself a queued call there and takes the events.
    explicit SearchResults(std::function<void()> notify = {}) : m_notify(std::move(notify)) {}

    /// A new search: the queue is emptied and the new generation returned.
    quint64 Begin();
    /// The running search is stopped: the generation moves on and the queue is emptied.
    void Stop();
    quint64 Generation() const;
    bool IsCurrent(quint64 generation) const;

    /// Adds an event of generation; false (and dropped) when that search is no longer current.
    bool Post(quint64 generation, SearchEvent event);
    /// Adds the events in their order under one lock, with one notify; events is emptied.
    bool PostAll(quint64 generation, std::vector<SearchEvent>& events);
    /// The path being searched now, for the status line; the latest one counts.
    void SetSearchingPath(quint64 generation, const QString& path);
    QString SearchingPath() const;

    /// Takes every event of the current search, in the order they were posted.
    std::vector<SearchEvent> Take();

private:
    std::function<void()> m_notify;
    mutable std::mutex m_mutex;
    quint64 m_generation = 0;
    std::deque<SearchEvent> m_events;   // grows without moving what is queued
    QString m_searchingPath;
};

} // namespace pellusk
