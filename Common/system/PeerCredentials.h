#pragma once
// Who is at the other end of a local socket: the programs that take requests from another
// process of theirs (a text compare's hand-over, the updater's settings request) take them only
// from a peer of the same user.
#include <sys/types.h>

/// True when the peer of the connected local socket fd runs with user id uid.
bool PeerHasUserId(int fd, uid_t uid);
