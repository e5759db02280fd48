/*
 * Compares the user id the kernel recorded for a socket's peer; a failed query counts as a
 * mismatch.
 */
#include "Common/system/PeerCredentials.h"

#include <sys/socket.h>

bool PeerHasUserId(int fd, uid_t uid)
{
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof(credentials))
        return false;
    return credentials.uid == uid;
}
