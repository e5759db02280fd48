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

    /// The descriptor; -1 when there is none.
    int get() const { return m_fd; }
    /// Gives the descriptor up without closing it: the caller owns it now.
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

} // namespace plat
