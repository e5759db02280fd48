#include "pellusk/core/walk/SearchJob.h"

#include "Common/files/DirEntries.h"
#include "Common/files/FileCleanup.h"
#include "Common/files/FileHelpers.h"
#include "Common/files/FolderEntries.h"
#include "Common/files/FolderTree.h"
#include "Common/log/ProgramLog.h"
#include "Common/system/WorkerPool.h"
#include "Common/text/FileTextFormat.h"
#include "Common/text/StringTable.h"
#include "Common/text/TextEncoding.h"
#include "pellusk/core/match/ContentMatch.h"
#include "pellusk/core/match/EncodedTextFile.h"
#include "pellusk/core/match/ReplaceInFile.h"
#include "pellusk/core/replace/ReplaceBatch.h"
#include "pellusk/core/walk/FolderDescent.h"
#include "platform/FileRead.h"
#include "platform/FileSystem.h"
#include "platform/FolderReader.h"
#include "platform/FolderRemoval.h"
#include "platform/PathEncoding.h"
#include "platform/Paths.h"
#include "platform/UniqueFd.h"
#include "textfile/RegularFile.h"

#include <cerrno>
#include <deque>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pellusk {

namespace {

// Rows the walk may have made ahead of the one it hands on next, per worker: enough to keep the
// workers busy, few enough that rows follow the walk closely and memory stays small.
constexpr int kFilesAheadPerWorker = 16;
// Files handed to the pool as one task: a task per file cost the walk a wake-up of a worker per
// file, and the walk is the one thread every file passes through.
constexpr size_t kFilesPerTask = 8;
// In a replace, rows the walk may make ahead of the one it hands on next, per file of a full
// batch: where one file in this many changes, a batch is still full before the walk must wait
// for it (and put it in place early).
constexpr int kRowsPerBatchFile = 16;
// A file up to this size is read whole at once also when a search skips binary files; a larger
// one is read by its head first, so that a big binary file is never read through.
constexpr qint64 kWholeReadBytes = 256 * 1024;
// A worker's read buffer is kept for the next file up to this size.
constexpr qsizetype kKeptBufferBytes = 1024 * 1024;

// The binary-file note is shown once per run of the program.
std::atomic<bool> g_bShowBinaryNote{true};

QString CountText(int count)
{
    const QString digits = QString::number(count);
    return digits.size() > 3 ? InsertThousandsSeparators(digits) : digits;
}

// The part of folder below root ("" for root itself), by whole path components; false when
// folder does not lie below root (its backup would land beside another folder's).
bool RelativeBelow(const QString& root, const QString& folder, QString& relative)
{
    if (folder == root) {
        relative.clear();
        return true;
    }
    const QString prefix = root.endsWith(u'/') ? root : root + u'/';
    if (!folder.startsWith(prefix))
        return false;
    relative = folder.mid(prefix.size());
    return true;
}

QString Lowered(const QString& text)
{
    return text.toLower();
}

} // namespace

QString BackupFolderOf(const SearchParams& params)
{
    const QString root = plat::absolutePath(params.strSearchRoot);
    return root.isEmpty() ? QString() : (root.endsWith(u'/') ? root : root + u'/') + QString::fromUtf16(kBackupFolderName);
}

namespace {

bool hasSkippedExtension(const QString& path, const QString& skipExtensions)
{
    const QString name = GetFileNameFromPath(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return false;
    const QString extension = Lowered(name.mid(dot + 1));
    for (const QString& skipped : skipExtensions.split(u','))
        if (skipped == extension)
            return true;
    return false;
}

// A readable file by its first bytes (at least kMaxFirstLineBytes + 1 of them when it has that
// many) and its size.
Searchable classifyHead(const QByteArray& head, qint64 size)
{
    TextEncoding encoding = TE_UNDETERMINED;
    bool hasBom = false;
    const int probe = ProbeTextHead(head.left(kTextProbeBytes), encoding, hasBom);
    if (probe < 0)
        return kNotSearchable;
    if (probe == TP_NO_EVIDENCE)
        return encoding == TE_BINARY ? kNotSearchable : kSearchable;
    const qsizetype lineFeed = head.left(kMaxFirstLineBytes + 1).indexOf('\n');
    if (lineFeed >= 0 ? lineFeed <= kMaxFirstLineBytes : size <= kMaxFirstLineBytes)
        return kSearchable;
    return kLineTooLong;
}

} // namespace

Searchable IsFileSearchable(const QString& path, const QString& skipExtensions)
{
    if (hasSkippedExtension(path, skipExtensions))
        return kNotSearchable;
    RegularFileReader reader(path);
    if (reader.state() != RegularFileReader::State::Open)
        return kNotSearchable;
    QByteArray head;
    if (reader.read(kMaxFirstLineBytes + 1, head) != 0)
        return kNotSearchable;
    return classifyHead(head, reader.size());
}

namespace {

constexpr size_t kLargestRead = 0x7ffff000;

// Reads up to limit more bytes of fd into bytes (appended); a short read of a regular file is
// its end. 0, or the errno of a failed read.
int readMore(int fd, qint64 limit, QByteArray& bytes)
{
    const qsizetype used = bytes.size();
    bytes.resize(used + qsizetype(limit));
    qsizetype filled = used;
    while (filled < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + filled, size_t(bytes.size() - filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            const int error = errno;
            bytes.resize(filled);
            return error;
        }
        if (got == 0)
            break;
        filled += got;
        // A regular file reads short only at its end (a single read gives at most a little
        // under 2 GiB): the call that would read nothing is saved.
        if (size_t(got) < size_t(bytes.size() - filled + got) && size_t(got) < kLargestRead)
            break;
    }
    bytes.resize(filled);
    return 0;
}

// The content of a regular file (a link to one included) through one open, with the status of
// what was opened: name in the folder open on folderFd (AT_FDCWD and a whole path where no
// folder is open). listedRegular: the listing called it a regular file, so it is opened at
// once, without following a link (a link put in its place meanwhile is refused), without
// waiting (what replaced it meanwhile is refused unread) and checked after; anything else is
// judged by its status before it is opened. headFirst: a file above kWholeReadBytes is read by its first kMaxFirstLineBytes + 1
// bytes, and on only when classifyHead finds them searchable (searchable tells what it found);
// otherwise the file is read whole. keepOpen (when given) receives the descriptor read. 0, or an
// errno.
int readForSearch(int folderFd, const char* name, bool listedRegular, bool headFirst, QByteArray& bytes,
                  struct stat& st, Searchable& searchable, plat::UniqueFd* keepOpen = nullptr)
{
    // The caller's buffer is used again file after file; one that a big file made big is let go.
    if (bytes.capacity() > kKeptBufferBytes)
        bytes = QByteArray();
    bytes.resize(0);
    int error = 0;
    plat::UniqueFd fd;
    if (listedRegular) {
        fd = plat::UniqueFd(::openat(folderFd, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW));
        if (fd.get() < 0)
            return errno;
        if (::fstat(fd.get(), &st) != 0)
            return errno;
        if (!S_ISREG(st.st_mode))
            return S_ISDIR(st.st_mode) ? EISDIR : plat::kNotRegularFileError;
    } else {
        fd = plat::openForContentAt(folderFd, name, true, error, &st);
        if (fd.get() < 0)
            return error;
    }
    const qint64 size = st.st_size;
    if (headFirst && size > kWholeReadBytes) {
        if ((error = readMore(fd.get(), kMaxFirstLineBytes + 1, bytes)) != 0)
            return error;
        searchable = classifyHead(bytes, size);
        if (searchable != kSearchable)
            return 0;
    }
    // One byte more than the size lets a file that grew be seen; after a short read the
    // file has ended.
    for (qint64 room = std::max<qint64>(size - bytes.size(), 0) + 1;; room = std::max<qint64>(room, 64 * 1024)) {
        const qsizetype before = bytes.size();
        if ((error = readMore(fd.get(), room, bytes)) != 0)
            return error;
        if (bytes.size() - before < room)
            break;
    }
    if (!headFirst || size <= kWholeReadBytes)
        searchable = classifyHead(bytes, headFirst ? size : bytes.size());
    if (keepOpen)
        *keepOpen = std::move(fd);
    return 0;
}

} // namespace

struct SearchWalk::Impl {
    // A folder of the walk while its files are searched (and, in a replace, until they are put
    // in place): held open, and the backup folder of its files, opened when the first needs it.
    struct FolderContext {
        plat::HeldFolder folder;
        bool backups = false;            // its files are backed up before they are replaced
        QString backupRelative;          // from the search root to the backup of this folder
        plat::HeldFolder backupRoot;     // none: no backup can be made
        std::mutex mutex;
        bool backupTried = false;
        PlacedFolder backup;
        QString backupError;
    };

    // A row in walk order: placed by the walk, finished by a worker when its content is
    // searched. Only a row that is kept is made whole (MakeRow), on the walk's thread.
    struct Slot {
        // Set by the worker once it has written the rest; the walk reads the rest only then.
        // The queue itself is the walk's alone: it places and removes slots, a worker writes
        // into the one slot it was given, whose place a deque never moves.
        std::atomic<bool> done{false};
        bool keep = false;
        bool isFolder = false;
        bool isLink = false;
        bool hasStatus = false;   // size and time known (else the worker takes them on open)
        int matches = 0;
        qint64 size = 0;
        plat::FileTime modified = 0;
        QString count;
        QString gaveUp;   // why the row is not a count; the count says what kind of row it is
        QString folder;
        QString name;
        QByteArray nativeName;
        std::shared_ptr<FolderContext> folderContext;   // the folder, open while its files are searched
        bool listedRegular = false;
        QString path() const { return (folder.endsWith(u'/') ? folder : folder + u'/') + name; }
    };

    Impl(const SearchParams& p, SearchResults& r, quint64 g, const std::atomic<bool>& i, int workers, ReplaceDisk& d)
        : params(p), results(r), generation(g), interrupt(i), disk(d),
          batch(p.bReplace ? std::make_unique<ReplaceBatch>(d) : nullptr), pool(workers, WorkerPool::Order::OldestFirst),
          // A replaced file waits in its row for its batch: the walk runs far enough ahead for
          // full batches also where few files change (a row is a few hundred bytes).
          filesAhead(kFilesAheadPerWorker * pool.Workers() + (batch ? kRowsPerBatchFile * batch->MaxFiles() : 0))
    {
    }

    bool Interrupted() const { return interrupt.load(std::memory_order_relaxed); }

    void Note(const QString& text, SearchNote::Kind kind = SearchNote::Information, int rememberKey = 0)
    {
        SearchEvent event;
        event.kind = SearchEvent::Note;
        event.note = SearchNote{kind, text, rememberKey};
        results.Post(generation, std::move(event));
    }

    // st: the entry's status (a link's target where it has one), null when not read yet.
    Slot& NewSlot(const QString& folder, const QString& name, bool isFolder, bool isLink, const struct stat* st,
                  bool done)
    {
        Slot& slot = queue.emplace_back();
        slot.folder = folder;
        slot.name = name;
        slot.isFolder = isFolder;
        slot.isLink = isLink;
        if (st)
            SetStatus(slot, *st);
        slot.keep = done;
        slot.done.store(done, std::memory_order_relaxed);
        return slot;
    }

    static void SetStatus(Slot& slot, const struct stat& st)
    {
        slot.hasStatus = true;
        slot.size = slot.isFolder ? 0 : st.st_size;
        slot.modified = plat::toFileTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    }

    // A file whose content was given up is listed so, and counts no match.
    void GiveUpOn(Slot& slot, const MatchLimits& limits)
    {
        ListWithReason(slot, kGivenUpCount, GiveUpReason(limits.gaveUp, limits.line));
    }

    // A row that counts nothing but says why: given up, not replaced, not searched.
    void ListWithReason(Slot& slot, const QString& kind, const QString& reason)
    {
        if (g_bLogEnabled)
            LogPrintf("[%s] %s: %s", slot.path(), kind, reason);
        slot.gaveUp = reason;
        Finish(slot, true, 0, kind);
    }

    void Finish(Slot& slot, bool keep, int matches, const QString& countText)
    {
        slot.keep = keep;
        slot.matches = matches;
        slot.count = countText;
        slot.done.store(true, std::memory_order_release);
    }

    // The walk's thread only.
    qsizetype QueueLength() const { return static_cast<qsizetype>(queue.size()); }
    // Also asked on a worker, while the walk waits in the pool (and so leaves the queue be).
    bool FrontDone() const { return queue.empty() || queue.front().done.load(std::memory_order_acquire); }

    // Hands on the rows at the front of the walk order that are complete (the walk's thread).
    void Flush()
    {
        while (!queue.empty() && queue.front().done.load(std::memory_order_acquire)) {
            Slot& slot = queue.front();
            if (slot.keep) {
                if (slot.gaveUp.isEmpty())
                    ++files;
                else if (slot.count == kNotReplacedCount)
                    ++notReplaced;
                else if (slot.count == kNotSearchedCount)
                    ++foldersNotSearched;
                else
                    ++givenUp;
                matches += slot.matches;
                SearchEvent& event = readyEvents.emplace_back();
                event.kind = SearchEvent::Row;
                event.row = MakeRow(slot);
            }
            queue.pop_front();
        }
        if (!readyEvents.empty())
            results.PostAll(generation, readyEvents);
    }

    SearchRow MakeRow(Slot& slot)
    {
        SearchRow row;
        row.name = std::move(slot.name);
        row.count = std::move(slot.count);
        row.gaveUp = std::move(slot.gaveUp);
        row.folder = std::move(slot.folder);
        row.isFolder = slot.isFolder;
        row.size = slot.size;
        row.modified = slot.modified;
        row.timeText = timeTexts.Text(row.modified);
        return row;
    }

    // Hands the files placed since the last call to the pool as one task.
    void SubmitPending()
    {
        if (pending.empty())
            return;
        pool.Submit([this, files = std::move(pending)] {
            for (Slot* slot : files)
                SearchFile(*slot);
        });
        pending.clear();
    }

    void SearchFile(Slot& slot);
    void ReplaceFile(Slot& slot);
    bool BackupFolderOf(FolderContext& context, PlacedFolder& backup, QString& errorText);
    void NoteLongLine(const QString& path);
    // The folder being listed, for its entries.
    struct Listing {
        QString folder;
        int fd;
        QString backupRelative;
        bool hasPartNames;                        // names of the suite's temporary files are there
        std::shared_ptr<FolderContext> context;   // made for its first file to search
        bool contextTried;
    };
    void HandleEntry(Listing& listing, const char* nativeName, unsigned char type, const QString& name);
    void PerformSearch(FolderDescent& descent, const QByteArray& folder, const QString& backupRelative);
    void NotSearched(const QString& folder, const QByteArray& name, const QString& reason);
    // Waits until the row at the front is done; a replaced file there waits for its batch,
    // which is committed once every file handed to the workers is through.
    void WaitForFront()
    {
        pool.WaitUntil([this] { return FrontDone(); });
        if (!FrontDone() && batch)
            batch->Commit(&interrupt);
        Flush();
    }

    const SearchParams params;
    SearchResults& results;
    const quint64 generation;
    const std::atomic<bool>& interrupt;
    ReplaceDisk& disk;
    // Before the pool: its workers may be staging into it until the pool is gone.
    std::unique_ptr<ReplaceBatch> batch;
    WorkerPool pool;
    const int filesAhead;

    bool noFileCriteria = true;
    QString strCurrentRoot;
    QString strBackupFolder;
    plat::HeldFolder backupRoot;   // strCurrentRoot held, while backups are made
    std::atomic<bool> linesShowReplacement{false};

    std::deque<Slot> queue;
    std::vector<Slot*> pending;              // placed, not yet handed to the pool
    std::vector<SearchEvent> readyEvents;    // Flush's, kept for their room
    int files = 0;
    int matches = 0;
    int givenUp = 0;
    int notReplaced = 0;
    int foldersNotSearched = 0;
    RunWork runWork;   // what the regular expression has spent on files given up
    FileTimeTexts timeTexts;
};

void SearchWalk::Impl::SearchFile(Slot& slot)
{
    if (Interrupted())
        return Finish(slot, false, 0, {});
    if (params.bReplace)
        return ReplaceFile(slot);
    const QString path = slot.path();
    // A search opens the file once: its head says how to search the rest. (A search that skips
    // binary files reads a big file's head alone first, so as not to read big binary files
    // through.)
    EncodedTextFile content;
    bool read = false;
    Searchable searchable = kNotSearchable;
    const bool skipped = hasSkippedExtension(path, params.strSkipFileExtensions);
    if (!skipped) {
        // Each thread reads into a buffer of its own, which the content shares until it ends.
        thread_local QByteArray buffer;
        QByteArray& bytes = buffer;
        struct stat st;
        const bool held = slot.folderContext != nullptr;
        const QByteArray native = held ? slot.nativeName : plat::encodePath(path);
        const int error = readForSearch(held ? slot.folderContext->folder.fd() : AT_FDCWD, native.constData(),
                                        slot.listedRegular && held, params.bSkipBinaryFiles, bytes, st, searchable);
        slot.folderContext.reset();
        if (error != 0 || native.isEmpty())
            return Finish(slot, false, 0, {});
        if (!slot.hasStatus)
            SetStatus(slot, st);   // this slot is the worker's until Finish
        if (searchable == kSearchable || !params.bSkipBinaryFiles) {
            content.OpenBytes(bytes);
            read = true;
            // The head was text, but the whole file is there now: a zero byte anywhere past it
            // makes it binary all the same.
            if (searchable == kSearchable && !content.HasLines())
                searchable = kNotSearchable;
        }
    }
    if (searchable == kLineTooLong)
        NoteLongLine(path);
    const bool binary = searchable != kSearchable;
    if (binary) {
        if (params.bSkipBinaryFiles)
            return Finish(slot, false, 0, {});
        if (g_bShowBinaryNote.exchange(false))
            Note(FormatText("File \"%s\" is a binary file.\nNote that the matched line(s) for binary file(s) won't be displayed.",
                            plat::displayPath(slot.name)),
                 SearchNote::Information, GetStringCodeSum(QStringLiteral("NoMatchLine4BinaryFiles")));
    }

    MatchLimits limits;
    limits.run = &runWork;
    limits.interrupt = &interrupt;
    QString matchedLines;
    int count = 0;
    if (read) {
        count = SearchFileContent(matchedLines, binary, content, params.strSearchKey, params.nSearchFlags,
                                  params.bBooleanOperators, limits);
    }
    if (count == kSearchGaveUp)
        return GiveUpOn(slot, limits);
    if (count <= 0)
        return Finish(slot, false, 0, {});
    Finish(slot, true, count, CountText(count));
}

void SearchWalk::Impl::NoteLongLine(const QString& path)
{
    // The extension is not added to the stored skip list: one file with a long first line
    // says nothing of the other files of its type.
    Note(FormatText("The following file contains at least one line which is too long to search/display:\n%s\n\n"
                    "Therefore, it will be skipped for content-search.",
                    plat::displayPath(path)),
         SearchNote::Information, GetStringCodeSum(QStringLiteral("FileContainsTooLongLine")));
}

bool SearchWalk::Impl::BackupFolderOf(FolderContext& context, PlacedFolder& backup, QString& errorText)
{
    // Opened once for the files of a folder, by whichever of them comes first.
    std::lock_guard lock(context.mutex);
    if (!context.backupTried) {
        context.backupTried = true;
        if (!context.backupRoot.isValid())
            context.backupError = FormatText("Unable to backup original file:\n%s", plat::displayPath(context.folder.path()));
        else
            OpenBackupFolder(disk, context.backupRoot, context.backupRelative, context.backup, &context.backupError);
    }
    errorText = context.backupError;
    backup = context.backup;
    return backup.isValid();
}

void SearchWalk::Impl::ReplaceFile(Slot& slot)
{
    // A replace reads the file once, through its folder held open and never through a link,
    // and stages its new content; the row is finished when its batch is in place.
    const std::shared_ptr<FolderContext> context = std::move(slot.folderContext);
    const QString path = slot.path();
    if (slot.isLink || !context || !slot.listedRegular || hasSkippedExtension(path, params.strSkipFileExtensions))
        return Finish(slot, false, 0, {});
    thread_local QByteArray buffer;
    QByteArray& bytes = buffer;
    ReplaceTarget target;
    Searchable searchable = kNotSearchable;
    if (readForSearch(context->folder.fd(), slot.nativeName.constData(), true, false, bytes, target.original,
                      searchable, &target.held) != 0)
        return Finish(slot, false, 0, {});
    if (!slot.hasStatus)
        SetStatus(slot, target.original);
    if (searchable == kLineTooLong)
        NoteLongLine(path);
    EncodedTextFile content;
    content.OpenBytes(bytes);
    if (searchable != kSearchable || !content.HasLines())
        return Finish(slot, false, 0, {});

    MatchLimits limits;
    limits.run = &runWork;
    limits.interrupt = &interrupt;
    ReplaceOptions options;
    options.interrupt = &interrupt;
    options.limits = &limits;
    target.folder = context->folder;
    target.name = slot.nativeName;
    BackupFolderFn backupFolder;
    if (context->backups)
        backupFolder = [this, &context](PlacedFolder& backup, QString& errorText) {
            return BackupFolderOf(*context, backup, errorText);
        };
    Slot* const row = &slot;
    QString errorText;
    const int replaced = StageReplace(content, std::move(target), params.strSearchKey, params.strReplaceText,
                                      params.nSearchFlags, *batch, options, backupFolder,
                                      [this, row](int result, const QString& text) {
                                          if (result <= 0) {
                                              if (result < 0)
                                                  Note(text, SearchNote::Error);
                                              return Finish(*row, false, 0, {});
                                          }
                                          linesShowReplacement = true;
                                          // The count is what was replaced: the replacement
                                          // found afterwards would count what stood there
                                          // before too.
                                          Finish(*row, true, result, CountText(result));
                                      },
                                      &errorText);
    if (replaced > 0)
        return;   // finished by its commit
    if (replaced == kReplaceGaveUp)
        return GiveUpOn(slot, limits);
    if (replaced == kReplaceCannotStore)
        return ListWithReason(slot, kNotReplacedCount, CannotStoreReason(content));
    if (replaced < kReplaceCannotOpen)
        Note(errorText, SearchNote::Error);
    Finish(slot, false, 0, {});
}

void SearchWalk::Impl::HandleEntry(Listing& listing, const char* nativeName, unsigned char type, const QString& name)
{
    const QString& folder = listing.folder;
    const int folderFd = listing.fd;
    // A file another program of the suite is writing (or a killed one left) is no file of the
    // user's: it is neither listed nor replaced. A user's file of such a name is like any other.
    if (listing.hasPartNames && plat::isPartFileName(QByteArray(nativeName)) && plat::isOwnPartFile(folderFd, nativeName))
        return;
    // The listing's own type spares most entries a status call: a plain file found by a
    // content search without criteria gets its size and time from its open in the worker.
    // Everything else is judged by its status as before. A link is judged by what it leads to,
    // but never entered; a dangling one stays a file that cannot be read.
    const bool needStatus = type != DT_REG || !noFileCriteria || params.strSearchKey.isEmpty();
    struct stat st;
    bool isLink = type == DT_LNK;
    bool isRegular = type == DT_REG;
    bool isFolder = type == DT_DIR;
    if (needStatus) {
        if (::fstatat(folderFd, nativeName, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return;   // gone since it was listed
        isLink = S_ISLNK(st.st_mode);
        if (isLink) {
            struct stat target;
            if (::fstatat(folderFd, nativeName, &target, 0) == 0)
                st = target;
        }
        isFolder = S_ISDIR(st.st_mode);
        isRegular = S_ISREG(st.st_mode);
    }
    if (isFolder) {
        if (params.bIncludeDirnames && params.strSearchKey.isEmpty() && params.criteria.AllModesAny()) {
            if (g_bLogEnabled)
                LogPrintf("[%s] [%s]", folder, name);
            NewSlot(folder, name, true, isLink, &st, true);
        }
        return;
    }
    if (g_bLogEnabled)
        LogPrintf("[%s] FILE[%s]", folder, name);
    if (!noFileCriteria) {
        CriteriaEntry facts;
        facts.attributes = (st.st_mode & S_IWUSR) ? 0 : plat::kAttrReadOnly;
        facts.modified = plat::toFileTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
        facts.size = st.st_size;
        if (!MatchesFileCriteria(params.criteria, facts))
            return;
    }
    if (params.strSearchKey.isEmpty()) {
        NewSlot(folder, name, false, isLink, &st, true);
        return;
    }
    if (!isRegular) {
        // Only regular files are read: pipes, sockets and devices are passed over unopened.
        Slot& slot = NewSlot(folder, name, false, isLink, needStatus ? &st : nullptr, true);
        slot.keep = false;
        return;
    }
    Slot& slot = NewSlot(folder, name, false, isLink, needStatus ? &st : nullptr, false);
    slot.nativeName = QByteArray(nativeName);
    slot.listedRegular = type == DT_REG;
    if (!listing.context && !listing.contextTried) {
        listing.contextTried = true;
        plat::HeldFolder held = plat::HeldFolder::adopt(plat::UniqueFd(::fcntl(folderFd, F_DUPFD_CLOEXEC, 0)), folder);
        if (held.isValid()) {
            // What killed writers left here goes before the first part file of this run here.
            if (params.bReplace && listing.hasPartNames)
                disk.RemoveStaleParts(held);
            listing.context = std::make_shared<FolderContext>();
            listing.context->folder = std::move(held);
            listing.context->backups = !strBackupFolder.isEmpty();
            listing.context->backupRoot = backupRoot;
            listing.context->backupRelative = listing.backupRelative;
        }
    }
    slot.folderContext = listing.context;   // none: the worker opens the file by its path
    pending.push_back(&slot);
    if (pending.size() >= kFilesPerTask)
        SubmitPending();
    // The rows waiting for the one in front are bounded: the walk goes on once it is done.
    if (QueueLength() >= filesAhead) {
        SubmitPending();
        do {
            WaitForFront();
        } while (QueueLength() >= filesAhead);
    }
}

void SearchWalk::Impl::NotSearched(const QString& folder, const QByteArray& name, const QString& reason)
{
    Slot& slot = NewSlot(folder, plat::decodePath(name), true, false, nullptr, true);
    ListWithReason(slot, kNotSearchedCount, reason);
    Flush();
}

void SearchWalk::Impl::PerformSearch(FolderDescent& descent, const QByteArray& folderBytes,
                                     const QString& backupRelative)
{
    if (Interrupted())
        return;
    const int depth = descent.Depth();
    const QString folder = plat::decodePath(folderBytes);
    if (g_bLogEnabled)
        LogPrintf("PerformSearch: BEGIN [%s]", folder);
    results.SetSearchingPath(generation, folder);
    struct Entry {
        QByteArray name;
        unsigned char type;
    };
    std::vector<Entry> entries;
    std::vector<QString> names;
    {
        // The folder is the one the walk holds (FolderDescent.h): its listing and its files are
        // read by their names in it. While the walk is below it, only the descent holds it,
        // so that a deep tree holds no descriptor per level.
        plat::FolderReader reader = plat::FolderReader::ofDescriptor(descent.Fd());
        if (!reader.isOpen())
            return;
        while (const dirent* d = reader.next()) {
            unsigned char type = d->d_type;
            if (type == DT_UNKNOWN) {
                // A file system that does not say: the entry's own status does (gone: left out).
                struct stat st;
                if (::fstatat(reader.fd(), d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : S_ISLNK(st.st_mode) ? DT_LNK : DT_FIFO;
            }
            entries.push_back({QByteArray(d->d_name), type});
        }
        if (reader.readError() != 0)
            return;
        names.reserve(entries.size());
        for (const Entry& entry : entries)
            names.push_back(plat::decodePath(entry.name));

        const bool hasPartNames = std::any_of(entries.begin(), entries.end(),
                                              [](const Entry& entry) { return plat::isPartFileName(entry.name); });
        Listing listing{folder, reader.fd(), backupRelative, hasPartNames, nullptr, false};
        for (const QString& pattern : params.arrFileSpecs) {
            for (size_t i = 0; i < entries.size() && !Interrupted(); ++i) {
                if (MatchesFilePattern(names[i], pattern))
                    HandleEntry(listing, entries[i].name.constData(), entries[i].type, names[i]);
                Flush();
            }
            if (Interrupted())
                break;
        }
        // The files of this folder go to the workers before the walk goes down.
        SubmitPending();
    }

    if (params.bRecursive && depth < params.nRecursionLevel) {
        for (size_t i = 0; i < entries.size() && !Interrupted(); ++i) {
            if (entries[i].type != DT_DIR)
                continue;
            const QString& name = names[i];
            if (!strBackupFolder.isEmpty() && name.startsWith(QString::fromUtf16(kBackupFolderName)))
                continue;
            if ((!params.bExclImmedOnly || depth == 0) && params.arrExcludedFolders.contains(name, Qt::CaseInsensitive))
                continue;
            // Back where this folder's listing was read, by "..", or down again from the listed
            // folder when the way up is gone; a folder that is not there any more as it was is
            // not searched further.
            if (descent.ReturnTo(depth) != 0) {
                NotSearched(plat::parentPath(folder), plat::encodePath(plat::fileName(folder)),
                            QStringLiteral("it was moved, or replaced by a symbolic link, while it was searched: the rest "
                                           "of it was not searched"));
                return;
            }
            const int entered = descent.Enter(entries[i].name);
            if (entered == ELOOP || entered == ENOTDIR) {
                // Listed as a folder, it is something else now: never followed.
                NotSearched(folder, entries[i].name,
                            QStringLiteral("it was replaced by a symbolic link or a file while the search ran: it was not "
                                           "entered"));
                continue;
            }
            if (entered != 0)
                continue;   // gone, or not to be read: as an empty folder
            PerformSearch(descent, ChildPath(folderBytes, entries[i].name), backupRelative + u'/' + name);
        }
    }
    if (g_bLogEnabled)
        LogPrintf(Interrupted() ? "PerformSearch: END Interrupted" : "PerformSearch: END");
}

SearchWalk::SearchWalk(const SearchParams& params, SearchResults& results, quint64 generation,
                       const std::atomic<bool>& interrupt, int workers, ReplaceDisk* disk)
    : d(std::make_unique<Impl>(params, results, generation, interrupt, workers, disk ? *disk : ReplaceDisk::Local()))
{
}

SearchWalk::~SearchWalk() = default;

SearchSummary SearchWalk::DoSearchJob()
{
    const SearchParams& params = d->params;
    SearchSummary summary;
    summary.searchFlags = params.nSearchFlags;
    d->noFileCriteria = params.criteria.NoFileCriteria();

    const QString root = plat::absolutePath(params.strSearchRoot);
    bool first = true;
    for (const QString& piece : params.strFolderList.split(u'|')) {
        const QString token = piece.trimmed();
        if (token.isEmpty())
            continue;
        if (!IsDirectory(token)) {
            summary.missingFolders.append(token);
            continue;
        }
        const QString folder = plat::absolutePath(token);
        // Without a search root each listed folder is its own, so that backups never land in
        // a folder above the ones chosen.
        d->strCurrentRoot = root.isEmpty() ? folder : root;
        d->strBackupFolder.clear();
        d->backupRoot = {};
        QString backupRelative;
        if (params.bReplace && params.bBackupBeforeReplace) {
            d->strBackupFolder = (d->strCurrentRoot.endsWith(u'/') ? d->strCurrentRoot : d->strCurrentRoot + u'/')
                + QString::fromUtf16(kBackupFolderName);
            // The backups lie below the search root held open, never reached through a link
            // (the root itself is taken as given); files of a folder not below the root would
            // land beside another folder's, and get none.
            int error = 0;
            const plat::HeldFolder backupRoot = plat::HeldFolder::openRoot(d->strCurrentRoot, error);
            QString relative;
            if (error == 0) {
                if (first && !params.bKeepExistingBackupFolder)
                    backupRoot.removeTree(plat::encodePath(QString::fromUtf16(kBackupFolderName)));
                if (RelativeBelow(d->strCurrentRoot, folder, relative)) {
                    backupRelative = QString::fromUtf16(kBackupFolderName) + (relative.isEmpty() ? QString() : u'/' + relative);
                    d->backupRoot = backupRoot;
                }
            }
        }
        int error = 0;
        const plat::HeldFolder listed = plat::HeldFolder::openRoot(folder, error);
        FolderDescent descent;
        if (error == 0 && descent.Start(plat::UniqueFd(::fcntl(listed.fd(), F_DUPFD_CLOEXEC, 0))) == 0)
            d->PerformSearch(descent, plat::encodePath(folder), backupRelative);
        first = false;
        if (d->Interrupted())
            break;
    }
    // The rows go on as they are done, the last batch put in place once every file is through.
    d->SubmitPending();
    while (d->QueueLength() > 0)
        d->WaitForFront();
    d->pool.WaitAll();
    if (d->batch)
        d->batch->Finish(&d->interrupt);   // what was put in place is on the disk when the run ends
    summary.files = d->files;
    summary.matches = d->matches;
    summary.givenUp = d->givenUp;
    summary.notReplaced = d->notReplaced;
    summary.foldersNotSearched = d->foldersNotSearched;
    summary.interrupted = d->Interrupted();

    if (params.bReplace && params.bBackupBeforeReplace) {
        const QString backups = root.isEmpty() ? d->strBackupFolder : BackupFolderOf(params);
        if (!backups.isEmpty() && !RemoveEmptyFolders(backups, true))
            d->Note(QStringLiteral("The backup file(s) in ") + plat::displayPath(backups));
    }
    if ((params.nSearchFlags & kSearchRegex) && params.bReplace && summary.matches > 0) {
        summary.highlightText = params.strReplaceText;
        summary.searchFlags &= ~kSearchRegex;
    }
    summary.linesShowReplacement = d->linesShowReplacement;
    if (params.strSearchKey.isEmpty())
        summary.status = FormatText(LoadResString(1231), summary.files);
    else
        summary.status = FormatText(LoadResString(params.bReplace ? 1236 : 1233), summary.matches, summary.files);
    if (summary.givenUp > 0)
        summary.status += QStringLiteral(", %1 file(s) given up: the regular expression needs too much work")
                              .arg(summary.givenUp);
    if (summary.notReplaced > 0)
        summary.status += QStringLiteral(", %1 file(s) not replaced: their encoding cannot store the replacement")
                              .arg(summary.notReplaced);
    if (summary.foldersNotSearched > 0)
        summary.status += QStringLiteral(", %1 folder(s) not searched: replaced by a link or moved while searched")
                              .arg(summary.foldersNotSearched);
    LogPrintf("STATUS: %s", summary.status);
    if (summary.interrupted) {
        summary.status = QStringLiteral("Search interrupted...");
    } else if (!summary.missingFolders.isEmpty()) {
        QString text = QStringLiteral("skipped the following non-existing folder(s):");
        for (const QString& missing : summary.missingFolders)
            text += u'\n' + plat::displayPath(missing);
        d->Note(text);
    }
    SearchEvent event;
    event.kind = SearchEvent::Finished;
    event.summary = summary;
    d->results.Post(d->generation, std::move(event));
    return summary;
}

} // namespace pellusk
