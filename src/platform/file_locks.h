// Locks that keep other labdesk writers out of a file: open-file-description locks on the whole
// file, which belong to the descriptor (a forked child or a second descriptor of the same process
// does not share them) and go with its close.
#pragma once

#include <chrono>

namespace labdesk::posix {

// Takes the file's lock, polling until the deadline. File systems that keep no locks (the call is
// refused as unsupported) are written without one. Returns errno (EAGAIN when the wait ran out).
int lockWholeFile(int fd, std::chrono::milliseconds timeout);

// Whether another descriptor holds the file's lock (without waiting for it); the lock is taken
// when it is free.
bool lockedByAnother(int fd);

}  // namespace labdesk::posix
