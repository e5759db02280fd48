#pragma once
// The one reader of folder listings: every walk over a folder's entries opens the folder here
// and reads it through next(). Entries come in the order the file system lists them, without
// "." and ".."; names are the file system's bytes (PathEncoding.h turns them into text). The
// reader owns the folder's descriptor and closes it. It reads the kernel's listing records
// straight into a buffer of its own: the C library's folder stream would cost three more calls
// a folder (a status, two descriptor-flag calls), and a big compare opens tens of thousands.
#include <QtCore/QByteArray>

#include <dirent.h>

#include <memory>

namespace plat {

class FolderReader {
public:
    /// Opens path for listing. followLink: the folder itself may be reached through a symbolic
    /// link; without it a link is refused (openError() ELOOP or ENOTDIR).
    FolderReader(const QByteArray& path, bool followLink);
    /// Opens name, relative to the folder open on folderFd (AT_FDCWD: the current folder).
    FolderReader(int folderFd, const char* name, bool followLink);
    /// Reads the folder on a descriptor the caller holds open from its start; the descriptor
    /// stays the caller's (the reader works on a duplicate).
    static FolderReader ofDescriptor(int folderFd);
    ~FolderReader();
    FolderReader(FolderReader&& other) noexcept;
    FolderReader(const FolderReader&) = delete;
    FolderReader& operator=(const FolderReader&) = delete;
    FolderReader& operator=(FolderReader&&) = delete;

    /// True when the folder is open for reading.
    bool isOpen() const { return m_fd >= 0; }
    /// The errno of a failed open; 0 when the folder is open.
    int openError() const { return m_openError; }
    /// The descriptor of the open folder, for the *at() calls on its entries; -1 when not open.
    int fd() const { return m_fd; }

    /// The next entry; null at the end of the listing or when reading failed (readError()). The
    /// entry stays valid until the next call.
    const dirent* next();
    /// The errno of a listing that broke off; 0 while it runs and after it is complete.
    int readError() const { return m_readError; }
    /// True once the listing has shown "..".
    bool sawDotDot() const { return m_sawDotDot; }

    /// Whether the entry is a folder, without following a link: 1 folder, 0 anything else, -1
    /// gone. The listing's own type is taken where the file system gives one, so that most
    /// entries need no status call.
    int isFolder(const dirent* entry) const;
    /// The entry's name without a copy, valid as long as the entry.
    static QByteArray nameOf(const dirent* entry);

private:
    FolderReader() = default;
    void adopt(int fd);

    int m_fd = -1;
    std::unique_ptr<char[]> m_buffer;   // records as the kernel wrote them
    int m_filled = 0;                   // bytes of records in the buffer
    int m_next = 0;                     // offset of the next record
    int m_openError = 0;
    int m_readError = 0;
    bool m_sawDotDot = false;
};

} // namespace plat
