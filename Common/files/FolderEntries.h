#pragma once
// Listing one folder for the tree readers: each entry with the facts the tree records need (kind,
// size, modification time) from one stat of the entry, as a plain `find` would get them.
//
// Every entry but "." and ".." is listed, dot-files included. A symbolic link is listed as what
// it leads to (a folder, or a file with the target's size and time; a dangling link as a file of
// its own) and is marked, so that no reader ever descends through it.
#include "Common/files/FolderTree.h"   // IsUndoBackupFileName
#include "platform/FileInfo.h"

#include <QtCore/QHash>
#include <QtCore/QString>

#include <atomic>
#include <functional>

#include <vector>

struct dirent;

struct FolderEntry {
    QString name;
    bool isFolder = false;   ///< a folder, or a link that leads to one
    bool isLink = false;     ///< the entry itself is a symbolic link
    bool isRegular = false;  ///< the entry itself is a regular file (no link, pipe or device)
    qint64 size = 0;         ///< files: the size in bytes
    plat::FileTime modified = 0;
};

/// Lists folder into entries (appended). followLink: the folder itself may be a link (a root the
/// user named); a folder reached below a root is opened only when it is no link. sawDotDot (when
/// given) tells whether the listing held "..". Returns 0, or the errno of a folder that cannot be
/// listed (entries then unchanged).
int ListFolderEntries(const QString& folder, bool followLink, std::vector<FolderEntry>& entries,
                      bool* sawDotDot = nullptr);
/// ListFolderEntries with a say over each entry before its stat: take gets the entry's name, its
/// listing record and the folder's descriptor, and an entry it refuses is left out.
int ListFolderEntriesIf(const QString& folder, bool followLink, std::vector<FolderEntry>& entries, bool* sawDotDot,
                        const std::function<bool(const QString& name, const dirent* record, int folderFd)>& take);

/// ListFolderEntries of the folder open on folderFd (the descriptor stays the caller's), taking
/// only the entries take accepts when it is given.
int ListFolderEntriesAt(int folderFd, std::vector<FolderEntry>& entries, bool* sawDotDot = nullptr,
                        const std::function<bool(const QString& name, const dirent* record, int folderFd)>& take = {});

/// FolderHasItems applied to a listing made by ListFolderEntries of that folder.
bool ListingHasItems(const std::vector<FolderEntry>& entries);
/// Whether one entry of such a listing counts as an item for ListingHasItems.
bool IsListedItem(const FolderEntry& entry);
/// FolderHasItems (Common/FolderTree.h) with the same answer, but it stops at the first item
/// and needs no stat per entry. error (when given) receives the errno of a folder that cannot
/// be opened for listing, else 0.
bool FolderHasItemsQuick(const QString& path, int* error = nullptr);

/// The number of entries GetFolderSize counts with its folders counted (files other than undo
/// backups and the FTP marker, and folders), by listing alone, without a stat per entry; never
/// through a link.
/// stop (when given) ends the count early once it is set; the count is then short.
qint64 CountFolderEntries(const QString& path, bool recursive, const std::atomic<bool>* stop = nullptr);

/// The local-time text of a modification time as the list shows it, "%02d/%02d/%04d %02d:%02d"
/// (month, day, year, hour, minute), as GetFileTimeText gives it. Texts are kept per second, so
/// the many files of one moment share one text.
class FileTimeTexts {
public:
    QString Text(plat::FileTime modified);
    void Clear()
    {
        m_texts.clear();
        m_lastText.clear();
        m_hasLast = false;
    }

private:
    QHash<qint64, QString> m_texts;
    // The last text asked for: the files of a folder mostly share their time.
    qint64 m_lastSeconds = 0;
    QString m_lastText;
    bool m_hasLast = false;
};

/// The size text of a file as the list shows it (digits with thousands separators), kept per
/// size, so that the many files of one size, and the two halves of a pair, share one text. At
/// most kMaxTexts are kept: past that the texts start again.
class FileSizeTexts {
public:
    static constexpr qsizetype kMaxTexts = 65536;
    QString Text(qint64 size);
    void Clear() { m_texts.clear(); }

private:
    QHash<qint64, QString> m_texts;
};
