#include "brisnal/core/MappedFile.h"

#include "platform/FileRead.h"

#include <cerrno>
#include <sys/mman.h>
#include <sys/stat.h>

#include <utility>

namespace brisnal {

MappedFile::~MappedFile()
{
    Close();
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0))
{
}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept
{
    if (this != &other) {
        Close();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

bool MappedFile::Open(const QString& path, QString* errorText)
{
    Close();
    int error = 0;
    const plat::UniqueFd fd = plat::openForContent(path, true, error);
    struct stat status {};
    if (fd.get() >= 0 && ::fstat(fd.get(), &status) != 0)
        error = errno;
    if (fd.get() < 0 || error != 0) {
        if (errorText)
            *errorText = plat::contentErrorText(error);
        return false;
    }
    if (status.st_size == 0)
        return true;
    // The mapping outlives the descriptor; the file's pages are read as they are looked at.
    void* data = ::mmap(nullptr, size_t(status.st_size), PROT_READ, MAP_PRIVATE, fd.get(), 0);
    if (data == MAP_FAILED) {
        if (errorText)
            *errorText = plat::contentErrorText(errno);
        return false;
    }
    m_data = static_cast<unsigned char*>(data);
    m_size = status.st_size;
    return true;
}

void MappedFile::Close()
{
    if (m_data)
        ::munmap(m_data, size_t(m_size));
    m_data = nullptr;
    m_size = 0;
}

} // namespace brisnal
