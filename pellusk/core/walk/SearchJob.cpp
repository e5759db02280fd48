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
#include "platform/FileSystem.h"
#include "platform/PathEncoding.h"
#include "textfile/RegularFile.h"

#include <deque>
#include <mutex>
#include <sys/stat.h>

namespace pellusk {

namespace {

// Rows the walk may have made ahead of the one it hands on next, per worker: enough to keep the
// workers busy, few enough that rows follow the walk closely and memory stays small.
constexpr int kFilesAheadPerWorker = 16;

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

struct SearchWalk::Impl {
    // A row in walk order: made by the walk, finished by a worker when its content is searched.
    struct Slot {
        bool done = false;
        bool keep = false;
        int matches = 0;
        SearchRow row;
    };
    // What a worker needs to know of the file besides its row.
    struct FileFacts {
        QString path;
        bool isLink = false;
        bool isRegular = false;
    };

    Impl(const SearchParams& p, SearchResults& r, quint64 g, const std::atomic<bool>& i, int workers)
        : params(p), results(r), generation(g), interrupt(i), pool(workers, WorkerPool::Order::OldestFirst),
          filesAhead(kFilesAheadPerWorker * pool.Workers())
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

    Slot& NewSlot(SearchRow row, bool done)
    {
        std::lock_guard<std::mutex> lock(mutex);
        Slot& slot = queue.emplace_back();
        slot.row = std::move(row);
        slot.done = done;
        slot.keep = done;
        return slot;
    }

    void Finish(Slot& slot, bool keep, int matches, const QString& countText)
    {
        std::lock_guard<std::mutex> lock(mutex);
        slot.keep = keep;
        slot.matches = matches;
        slot.row.count = countText;
        slot.done = true;
    }

    qsizetype QueueLength()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return static_cast<qsizetype>(queue.size());
    }
    bool FrontDone()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return queue.empty() || queue.front().done;
    }

    // Hands on the rows at the front of the walk order that are complete.
    void Flush()
    {
        std::vector<Slot> ready;
        {
            std::lock_guard<std::mutex> lock(mutex);
            while (!queue.empty() && queue.front().done) {
                if (queue.front().keep)
                    ready.push_back(std::move(queue.front()));
                queue.pop_front();
            }
        }
        for (Slot& slot : ready) {
            ++files;
            matches += slot.matches;
            SearchEvent event;
            event.kind = SearchEvent::Row;
            event.row = std::move(slot.row);
            results.Post(generation, std::move(event));
        }
    }

    SearchRow MakeRow(const QString& folder, const QString& name, bool isFolder, const struct stat& st)
    {
        SearchRow row;
        row.name = name;
        row.folder = folder;
        row.isFolder = isFolder;
        row.size = isFolder ? 0 : st.st_size;
        row.modified = plat::toFileTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
        row.timeText = timeTexts.Text(row.modified);
        return row;
    }

    void SearchFile(Slot& slot, const FileFacts& facts);
    void HandleEntry(const QString& folder, const DirEntry& entry, const QString& name);
    void PerformSearch(const QByteArray& folder, int depth);

    const SearchParams params;
    SearchResults& results;
    const quint64 generation;
    const std::atomic<bool>& interrupt;
    WorkerPool pool;
    const int filesAhead;

    bool noFileCriteria = true;
    QString listText;
    QString strCurrentRoot;
    QString strBackupFolder;
    std::atomic<bool> linesShowReplacement{false};

    std::mutex mutex;
    std::deque<Slot> queue;
    int files = 0;
    int matches = 0;
    FileTimeTexts timeTexts;
};

void SearchWalk::Impl::SearchFile(Slot& slot, const FileFacts& facts)
{
    if (Interrupted() || !facts.isRegular)
        return Finish(slot, false, 0, {});
    // A search without replace reads the file once: its head says how to search the rest. (A
    // search that skips binary files looks at the head alone first, so as not to read them.)
    EncodedTextFile content;
    bool read = false;
    Searchable searchable = kNotSearchable;
    if (!params.bReplace && !params.bSkipBinaryFiles && !listText.isEmpty()) {
        if (!hasSkippedExtension(facts.path, params.strSkipFileExtensions)) {
            if (content.Open(facts.path, true) != 0)
                return Finish(slot, false, 0, {});
            read = true;
            searchable = classifyHead(content.Bytes(), content.Bytes().size());
        }
    } else {
        searchable = IsFileSearchable(facts.path, params.strSkipFileExtensions);
    }
    if (searchable == kLineTooLong) {
        // The extension is not added to the stored skip list: one file with a long first line
        // says nothing of the other files of its type.
        Note(FormatText("The following file contains at least one line which is too long to search/display:\n%s\n\n"
                        "Therefore, it will be skipped for content-search.",
                        plat::displayPath(facts.path)),
             SearchNote::Information, GetStringCodeSum(QStringLiteral("FileContainsTooLongLine")));
    }
    const bool binary = searchable != kSearchable;
    if (binary) {
        if (params.bReplace || params.bSkipBinaryFiles)
            return Finish(slot, false, 0, {});
        if (g_bShowBinaryNote.exchange(false))
            Note(FormatText("File \"%s\" is a binary file.\nNote that the matched line(s) for binary file(s) won't be displayed.",
                            plat::displayPath(slot.row.name)),
                 SearchNote::Information, GetStringCodeSum(QStringLiteral("NoMatchLine4BinaryFiles")));
    }

    int flags = params.nSearchFlags;
    if (params.bReplace) {
        if (facts.isLink)
            return Finish(slot, false, 0, {});
        ReplaceOptions options;
        options.interrupt = &interrupt;
        if (!strBackupFolder.isEmpty()) {
            QString relative;
            if (!RelativeBelow(strCurrentRoot, slot.row.folder, relative)) {
                Note(FormatText("Unable to backup original file:\n%s", plat::displayPath(facts.path)), SearchNote::Error);
                return Finish(slot, false, 0, {});
            }
            options.backupFolder = strBackupFolder;
            options.backupPath = strBackupFolder + (relative.isEmpty() ? QString() : u'/' + relative) + u'/' + slot.row.name;
        }
        QString errorText;
        const int replaced = ReplaceInFile(facts.path, params.strSearchKey, params.strReplaceText, flags, options, &errorText);
        flags &= ~kSearchRegex;
        if (replaced <= 0) {
            if (replaced < kReplaceCannotOpen)
                Note(errorText, SearchNote::Error);
            return Finish(slot, false, 0, {});
        }
        linesShowReplacement = true;
    }

    int count = 0;
    if (!listText.isEmpty()) {
        QString matchedLines;
        count = std::max(0, read ? SearchFileContent(matchedLines, binary, content, listText, flags,
                                                     params.bBooleanOperators, &interrupt)
                                 : SearchFileContent(matchedLines, binary, facts.path, listText, flags,
                                                     params.bBooleanOperators, &interrupt));
        if (count == 0)
            return Finish(slot, false, 0, {});
    }
    Finish(slot, true, count, CountText(count));
}

void SearchWalk::Impl::HandleEntry(const QString& folder, const DirEntry& entry, const QString& name)
{
    const QString path = (folder.endsWith(u'/') ? folder : folder + u'/') + name;
    struct stat st = entry.st;
    const bool isLink = S_ISLNK(st.st_mode);
    // A link is judged by what it leads to, but never entered; a dangling one stays a file that
    // cannot be read.
    if (isLink) {
        struct stat target;
        if (::stat(plat::encodePath(path).constData(), &target) == 0)
            st = target;
    }
    if (S_ISDIR(st.st_mode)) {
        if (params.bIncludeDirnames && params.strSearchKey.isEmpty() && params.criteria.AllModesAny()) {
            if (g_bLogEnabled)
                LogPrintf("[%s] [%s]", folder, name);
            NewSlot(MakeRow(folder, name, true, st), true);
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
        NewSlot(MakeRow(folder, name, false, st), true);
        return;
    }
    Slot& slot = NewSlot(MakeRow(folder, name, false, st), false);
    FileFacts facts{path, isLink, S_ISREG(st.st_mode)};
    pool.Submit([this, &slot, facts] { SearchFile(slot, facts); });
    // The rows waiting for the one in front are bounded: the walk goes on once it is done.
    while (QueueLength() >= filesAhead) {
        pool.WaitUntil([this] { return FrontDone(); });
        Flush();
    }
}

void SearchWalk::Impl::PerformSearch(const QByteArray& folderBytes, int depth)
{
    if (Interrupted())
        return;
    const QString folder = plat::decodePath(folderBytes);
    if (g_bLogEnabled)
        LogPrintf("PerformSearch: BEGIN [%s]", folder);
    results.SetSearchingPath(generation, folder);
    std::vector<DirEntry> entries;
    // A listed folder may be reached through a link; a folder below it never is.
    if (ReadDirEntries(folderBytes, depth == 0, entries) != 0)
        return;
    std::vector<QString> names;
    names.reserve(entries.size());
    for (const DirEntry& entry : entries)
        names.push_back(plat::decodePath(entry.name));

    for (const QString& pattern : params.arrFileSpecs) {
        for (size_t i = 0; i < entries.size() && !Interrupted(); ++i) {
            if (MatchesFilePattern(names[i], pattern))
                HandleEntry(folder, entries[i], names[i]);
            Flush();
        }
        if (Interrupted())
            break;
    }

    if (params.bRecursive && depth < params.nRecursionLevel) {
        const int newDepth = depth + 1;
        for (size_t i = 0; i < entries.size() && !Interrupted(); ++i) {
            if (!entries[i].isFolder())
                continue;
            const QString& name = names[i];
            if (!strBackupFolder.isEmpty() && name.startsWith(QString::fromUtf16(kBackupFolderName)))
                continue;
            if ((!params.bExclImmedOnly || newDepth == 1)
                && params.arrExcludedFolders.contains(name, Qt::CaseInsensitive))
                continue;
            PerformSearch(ChildPath(folderBytes, entries[i].name), newDepth);
        }
    }
    if (g_bLogEnabled)
        LogPrintf(Interrupted() ? "PerformSearch: END Interrupted" : "PerformSearch: END");
}

SearchWalk::SearchWalk(const SearchParams& params, SearchResults& results, quint64 generation,
                       const std::atomic<bool>& interrupt, int workers)
    : d(std::make_unique<Impl>(params, results, generation, interrupt, workers))
{
}

SearchWalk::~SearchWalk() = default;

SearchSummary SearchWalk::DoSearchJob()
{
    const SearchParams& params = d->params;
    SearchSummary summary;
    summary.searchFlags = params.nSearchFlags;
    d->noFileCriteria = params.criteria.NoFileCriteria();
    d->listText = params.bReplace ? params.strReplaceText : params.strSearchKey;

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
        if (params.bReplace && params.bBackupBeforeReplace) {
            d->strBackupFolder = (d->strCurrentRoot.endsWith(u'/') ? d->strCurrentRoot : d->strCurrentRoot + u'/')
                + QString::fromUtf16(kBackupFolderName);
            if (first && !params.bKeepExistingBackupFolder && PathExists(d->strBackupFolder))
                DeleteDirectory(d->strBackupFolder);
        }
        d->PerformSearch(plat::encodePath(folder), 0);
        first = false;
        if (d->Interrupted())
            break;
    }
    d->pool.WaitAll();
    d->Flush();
    summary.files = d->files;
    summary.matches = d->matches;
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
