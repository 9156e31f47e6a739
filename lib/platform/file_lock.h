// The lock of one file's contents, held by whoever reads a file, changes it and writes it back in one
// step (a counter kept in it, keys set on it as it is then). It is a named lock (named_lock.h), so two
// threads and two programs exclude each other, named after where the file lives: the device and inode
// of the folder that holds it once every symbolic link of its path is followed (files.h SaveTarget),
// and its name in that folder. Every path that reaches the file (a link to it, another spelling of its
// folder, the program folder reached through its descriptor) names the same lock, and a file replaced
// by a rename (files.h WriteFileAtomic) keeps it, where a lock on the file itself would stay with the
// replaced one. Its lock file is made by each taking and removed by each release.
// Bounds: a file's lock is waited for at most kFileLockWaitMs (FileLockHold), on the installed clock
// (clock.h), so a holder that hung keeps no writer, and no window, waiting longer; the writer then
// writes nothing and says so (ENOLCK).
// Threads: as NamedLock (the thread that took it releases it).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/named_lock.h"

namespace platform {

// The lock's name for `file`; when its folder cannot be looked at (it is missing), a name made from
// the file's absolute path instead.
std::string FileLockName(const std::filesystem::path& file);

// The lock of `file`'s contents.
NamedLock FileLock(const std::filesystem::path& file);

// The one bound of every wait for a file's lock: a settings file's writers (the close, START's
// counter, the fixture window's close) and every other reader-changer-writer of a file.
inline constexpr unsigned kFileLockWaitMs = 10'000;

// Takes `lock` without serving anything: while another thread or program holds it, tries again every
// few milliseconds for up to `waitMs` on the installed clock. Taken; HeldElsewhere when it was still
// held when the time was up; Failed when the lock file cannot be used (`error` says why).
LockAttempt TakeWithin(NamedLock& lock, unsigned waitMs);

// The lock of `file`, taken within kFileLockWaitMs (TakeWithin) and held while the object lives.
// Not held (Held() false): errno is set to ENOLCK, and Why() says why in words, naming the file.
class FileLockHold {
  public:
    explicit FileLockHold(const std::filesystem::path& file);
    ~FileLockHold();
    FileLockHold(const FileLockHold&) = delete;
    FileLockHold& operator=(const FileLockHold&) = delete;
    bool Held() const { return held_; }
    const std::string& Why() const { return why_; }

  private:
    std::optional<NamedLock> lock_;
    bool held_ = false;
    std::string why_;
};

// Why a file's lock was not taken within the bound, in words, naming `file`: a holder kept it past
// kFileLockWaitMs (HeldElsewhere), or its lock file cannot be used (Failed, `attempt.error`).
std::string LockNotTakenText(const std::filesystem::path& file, const LockAttempt& attempt);

}  // namespace platform
