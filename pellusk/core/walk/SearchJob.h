#pragma once
// The search job: walks every folder of the folder list, chooses files by name pattern,
// excluded sub-folders, skipped extensions and the file criteria, has each chosen file searched
// (or replaced and searched) by the content matcher, and hands one row per hit to SearchResults
// in walk order: listed folders in list order; within a folder the hits of the first pattern in
// listing order, then those of the next pattern, then the sub-folders, depth first.
//
// The walk runs on the calling thread; the files' contents are searched on a bounded pool of
// workers beside it, and their rows are handed on in walk order. Everything the job tells the
// user goes through SearchResults; it never waits for an answer. Its questions are asked before
// it starts (see SearchParams::bKeepExistingBackupFolder).
//
// Names are the file system's bytes (platform/PathEncoding.h): rows and paths carry their text
// as decodePath gives it. The walk holds the folder it is in open and reaches every file and
// sub-folder by its name there (FolderDescent.h), so it never follows a symbolic link into a
// folder: a link to a folder is an entry that is never entered; a link to a file is searched as
// that file but never replaced. A sub-folder swapped for a link (or a file) while the search
// runs is not entered, and a folder moved away or swapped while the walk is below it is not
// searched further: each is listed with its reason (kNotSearchedCount). A replace writes only
// through the folders it holds (pellusk/core/replace/ReplaceBatch.h), its files put in place a
// batch at a time. Folders whose names begin with "." are entered like any other (only "." and ".."
// are not): on this system every hidden folder begins with "." and a search of a home folder
// must not pass over them in silence; a folder not to enter is named among the exclusions.
// The walk writes nothing but the replaced files and their backups below the backup folder
// "<search root>/_$pelluskbackup".
#include "pellusk/core/walk/FileCriteria.h"
#include "pellusk/core/walk/SearchResults.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <atomic>
#include <memory>

namespace pellusk {

class ReplaceDisk;

/// The name of the backup folder below the search root.
inline constexpr char16_t kBackupFolderName[] = u"_$pelluskbackup";

/// The search members the Find command sets before a search starts; the job only reads them.
struct SearchParams {
    QString strFolderList;            ///< one folder, or several separated by "|"
    QString strSearchRoot;            ///< the folder, or the longest common parent of several
    QStringList arrFileSpecs;         ///< name patterns: "*" any run, "?" one character
    QString strSearchKey;             ///< lower-cased already unless match case; empty: names only
    QString strReplaceText;
    int nSearchFlags = 0;             ///< SearchFlag bits (ContentMatch.h)
    bool bReplace = false;
    bool bBackupBeforeReplace = false;
    /// The answer to "keep the existing backup folder?", asked by the caller before the search
    /// (when BackupFolderOf() exists): false deletes that folder's tree before the first file.
    bool bKeepExistingBackupFolder = true;
    bool bBooleanOperators = false;
    bool bRecursive = true;
    int nRecursionLevel = 999;        ///< levels below each listed folder; "all" is 999
    bool bSkipBinaryFiles = true;
    bool bIncludeDirnames = false;
    QString strSkipFileExtensions;    ///< comma-separated, lower case, no dots
    QStringList arrExcludedFolders;
    bool bExclImmedOnly = false;
    FileCriteria criteria;
};

/// strSearchRoot + "/_$pelluskbackup": where a replace with backups puts its copies.
QString BackupFolderOf(const SearchParams& params);

/// Results of IsFileSearchable.
enum Searchable : int {
    kNotSearchable = 0,      ///< a folder, a skipped extension, binary, or cannot be read
    kSearchable = 1,
    kLineTooLong = 2,        ///< a Unicode file whose first line is longer than the limit
};
/// The first line of a Unicode file must end within this many bytes to be searched as text.
inline constexpr qint64 kMaxFirstLineBytes = 8192;
/// Whether the file's content can be searched as text: not for a skipped extension
/// (skipExtensions: comma-separated, compared with the lower-cased text after the last "."),
/// not for what the encoding probe finds binary or cannot read, and not for a Unicode file
/// whose first line feed lies beyond kMaxFirstLineBytes (kLineTooLong). Only a regular file
/// (a link to one included) is ever opened.
Searchable IsFileSearchable(const QString& path, const QString& skipExtensions);

/// One search over the folder list. Made per search; Run() may be called once.
class SearchWalk {
public:
    /// results and interrupt outlive the walk; events go to results under generation;
    /// interrupt is g_bInterruptSearch of this search (set by Stop). workers: the pool's size.
    /// disk: where a replace writes (a test's; null: the local disk), outliving the walk.
    SearchWalk(const SearchParams& params, SearchResults& results, quint64 generation,
               const std::atomic<bool>& interrupt, int workers, ReplaceDisk* disk = nullptr);
    ~SearchWalk();
    SearchWalk(const SearchWalk&) = delete;
    SearchWalk& operator=(const SearchWalk&) = delete;

    /// DoSearchJob: walks every listed folder, posts the rows, notes and the closing summary
    /// (also after an interrupt), and returns the summary.
    SearchSummary DoSearchJob();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace pellusk
