// The lock of one file's contents, held by whoever reads a file, changes it and writes it back in one
// step (a counter kept in it, keys set on it as it is then). It is a named lock (named_lock.h), so two
// threads and two programs exclude each other, named after where the file lives: the device and inode
// of the folder that holds it once every symbolic link of its path is followed (files.h SaveTarget),
// and its name in that folder. Every path that reaches the file (a link to it, another spelling of its
// folder, the program folder reached through its descriptor) names the same lock, and a file replaced
// by a rename (files.h WriteFileAtomic) keeps it, where a lock on the file itself would stay with the
// replaced one. Its lock file is made by each taking and removed by each release.
// Threads: as NamedLock (the thread that took it releases it).
#pragma once

#include <filesystem>
#include <string>

#include "platform/named_lock.h"

namespace platform {

// The lock's name for `file`; when its folder cannot be looked at (it is missing), a name made from
// the file's absolute path instead.
std::string FileLockName(const std::filesystem::path& file);

// The lock of `file`'s contents.
NamedLock FileLock(const std::filesystem::path& file);

// Takes `lock` without serving anything: while another thread or program holds it, tries again every
// few milliseconds for up to `waitMs` (real time). Taken; HeldElsewhere when it was still held when the
// time was up; Failed when the lock file cannot be used (`error` says why).
LockAttempt TakeWithin(NamedLock& lock, unsigned waitMs);

}  // namespace platform
