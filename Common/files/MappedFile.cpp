#include "Common/files/MappedFile.h"

#include "platform/FileRead.h"
#include "platform/PathEncoding.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::uint64_t kFourGiB = std::uint64_t(1) << 32;

bool openFlags(const MappedFile& file, int& flags)
{
    flags = (file.writeAccess ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY;
    switch (file.creationDisposition) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; return true;
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; return true;
    case OPEN_EXISTING: return true;
    case OPEN_ALWAYS: flags |= O_CREAT; return true;
    case TRUNCATE_EXISTING: flags |= O_TRUNC; return true;
    default: return false;
    }
}

void release(MappedFile& file)
{
    if (file.view)
        ::munmap(file.view, static_cast<size_t>(file.mappingSize));
    if (file.fileHandle >= 0)
        ::close(file.fileHandle);
    file.view = nullptr;
    file.mappingSize = 0;
    file.fileHandle = -1;
}

// A private, read-only copy of the first size bytes of the file.
void* copyIntoMemory(int fd, std::uint64_t size)
{
    void* memory = ::mmap(nullptr, static_cast<size_t>(size), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return nullptr;
    char* at = static_cast<char*>(memory);
    std::uint64_t done = 0;
    // A file cut short meanwhile leaves zero bytes at the end of the copy.
    while (done < size) {
        const ssize_t n = ::pread(fd, at + done, static_cast<size_t>(size - done), static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::munmap(memory, static_cast<size_t>(size));
            return nullptr;
        }
        if (n == 0)
            break;
        done += static_cast<std::uint64_t>(n);
    }
    ::mprotect(memory, static_cast<size_t>(size), PROT_READ);
    return memory;
}

} // namespace

bool MappedFile_Open(MappedFile& file)
{
    release(file);
    int flags = 0;
    if (file.path.isEmpty() || !openFlags(file, flags))
        return false;
    // Regular files only: a FIFO or device is never opened (plat::openRegularFile).
    int err = 0;
    file.fileHandle = plat::openRegularFile(file.path, flags, err).release();
    if (file.fileHandle < 0) {
        errno = err;
        return false;
    }
    struct stat st;
    if (::fstat(file.fileHandle, &st) != 0 || !S_ISREG(st.st_mode)) {
        release(file);
        return false;
    }
    const std::uint64_t fileSize = static_cast<std::uint64_t>(st.st_size);
    if (file.size == 0) {
        if (fileSize >= kFourGiB) {
            release(file);
            return false;
        }
        file.size = static_cast<std::uint32_t>(fileSize);
    }
    if (file.size == 0)
        return true;

    void* view = nullptr;
    if (file.writeAccess) {
        // The blocks of the whole view are taken now (growing the file where it is shorter): a
        // write through the view into a hole would take them only then, and on a full disk the
        // process would be killed instead of this open failing. No byte of the file changes.
        if (::posix_fallocate(file.fileHandle, 0, static_cast<off_t>(file.size)) != 0) {
            release(file);
            return false;
        }
        view = ::mmap(nullptr, file.size, PROT_READ | PROT_WRITE, MAP_SHARED, file.fileHandle, 0);
        if (view == MAP_FAILED)
            view = nullptr;
    } else if (fileSize >= file.size) {
        view = copyIntoMemory(file.fileHandle, file.size);
    }
    if (!view) {
        release(file);
        return false;
    }
    file.view = static_cast<unsigned char*>(view);
    file.mappingSize = file.size;
    return true;
}

bool MappedFile_Close(MappedFile& file, std::int64_t newSize, bool flush)
{
    if (file.view) {
        if (flush && file.writeAccess)
            ::msync(file.view, static_cast<size_t>(file.mappingSize), MS_SYNC);
        ::munmap(file.view, static_cast<size_t>(file.mappingSize));
        file.view = nullptr;
        file.mappingSize = 0;
    }
    if (file.fileHandle >= 0) {
        if (newSize != -1 && newSize >= 0)
            (void)::ftruncate(file.fileHandle, static_cast<off_t>(newSize));
        if (flush)
            ::fsync(file.fileHandle);
        ::close(file.fileHandle);
        file.fileHandle = -1;
    }
    return true;
}
