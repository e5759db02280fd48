#pragma once
// A file descriptor with one owner, which closes it.
#include <unistd.h>

#include <utility>

namespace plat {

class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : m_fd(fd) {}
    ~UniqueFd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    UniqueFd(UniqueFd&& other) noexcept : m_fd(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }

    /// The descriptor; -1 when there is none.
    int get() const { return m_fd; }
    /// Gives the descriptor up without closing it: the caller owns it now.
    int release() { return std::exchange(m_fd, -1); }
    /// Closes the descriptor held and takes fd.
    void reset(int fd = -1)
    {
        if (m_fd >= 0 && m_fd != fd)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

} // namespace plat
