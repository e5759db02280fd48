/*
 * Clears root's file capabilities in the calling thread's effective set and later raises them
 * again, each time reading the sets with capget, changing bits and writing them with capset. The
 * permitted set stays untouched, which is what allows the destructor to raise them.
 */
#include "testsupport/WithoutRootFileAccess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace testsupport {
namespace {

// The rights by which root passes the file permission checks.
constexpr unsigned kFileRights[] = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER};

bool setEffective(bool on)
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    for (const unsigned right : kFileRights) {
        // Capabilities lie in 32-bit words: CAP_DAC_READ_SEARCH, number 2, is bit 2 of word 0.
        // Raising is limited to permitted bits, as capset refuses others.
        const __u32 bit = 1u << (right % 32);
        if (on)
            data[right / 32].effective |= data[right / 32].permitted & bit;
        else
            data[right / 32].effective &= ~bit;
    }
    return ::syscall(SYS_capset, &header, data) == 0;
}

} // namespace

WithoutRootFileAccess::WithoutRootFileAccess()
{
    if (::geteuid() != 0)
        return;
    m_dropped = setEffective(false);
    if (!m_dropped)
        ADD_FAILURE() << "cannot drop root's file rights: " << std::strerror(errno);
}

WithoutRootFileAccess::~WithoutRootFileAccess()
{
    if (m_dropped && !setEffective(true))
        ADD_FAILURE() << "cannot take root's file rights back: " << std::strerror(errno);
}

} // namespace testsupport
