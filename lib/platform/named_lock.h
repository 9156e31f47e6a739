// Named locks that exclude threads of one program and other programs alike: a process-wide
// recursive mutex plus flock on a lock file. The lock files of every user of the machine live in one
// folder, /run/lock (never a folder of one user's own: two users' copies would not see each other's
// locks); when it cannot be used, locks are refused rather than moved. Lock files are made readable
// and writable by all whatever the umask, and an existing one is opened without O_CREAT (the kernel's
// fs.protected_regular refuses O_CREAT on another user's file in a sticky folder, root included).
// A lock is held only when the kernel granted it: try_lock and try_take refuse a lock whose file
// cannot be opened or locked (a folder that refuses files, a full file system, something else at the
// file's name). The waiting form lock() cannot refuse (std::lock_guard has no failure): on such a
// file it holds the lock within this process only, never pretending more, and says so in a trace line
// naming the lock file and the reason (once per reason). That keeps the program usable where these
// locks only order work that is safe to repeat (the hardware listings); what must never happen twice
// (a station folder's program, a drive's run) is taken with try_take and refused instead.
// The lock file of name N is "kestrane-N.lock". It is kept for the process, or (LockFile::RemovedWhenFree,
// for locks named after paths that come and go: a drive's claim, a program folder's guard) made by
// each taking and removed by each release, so nothing is left once no one holds it; the kernel drops
// the flock of a process that ends in any way, a kill included, and then only the file is left, for
// the next taker to take and remove. A taking whose file was removed or replaced before it was locked
// starts again: the waiting form until it holds the file that bears the name, however often another
// process gets there first; the other forms a few times, then count the lock as held elsewhere.
// Threads: the in-process mutex belongs to the thread that took the lock; that thread releases it.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

enum class LockFile { Kept, RemovedWhenFree };

// What an attempt to take a lock gave: taken, held by another process or thread, or failed (the
// lock file could not be opened or locked; `error` names the file and the reason).
enum class LockTaking { Taken, HeldElsewhere, Failed };
struct LockAttempt {
    LockTaking result = LockTaking::Failed;
    std::string error;  // empty unless Failed
};

class NamedLock {
  public:
    // The same name gives the same lock everywhere in the process; the first construction of a name
    // chooses what becomes of its file.
    explicit NamedLock(std::string_view name, LockFile file = LockFile::Kept);
    // Waits without a time limit. A thread that holds the lock may take it again. A lock file that
    // cannot be used leaves the lock held within this process only, with a trace line (see above).
    void lock();
    // As lock(), calling `between` between attempts instead of blocking (a GUI thread serves its
    // events there).
    void lock(const std::function<void()>& between);
    // As lock(between), for as long as `between` answers true: once it answers false the wait ends
    // without the lock (a program that was told to end stops waiting). True when the lock is held.
    bool lock_while(const std::function<bool()>& between);
    // Without waiting: true only when the lock is held, against other processes too.
    bool try_lock();
    // As try_lock, telling a lock held elsewhere from one that could not be taken at all.
    LockAttempt try_take();
    void unlock();

  private:
    struct State;
    State* state_;  // shared by every NamedLock of the name; lives for the process
};

// The file of a RemovedWhenFree named lock alone, held by this process rather than by one of its
// threads: taken without waiting and let go from any thread (the caller orders the two), excluding other
// programs. It has no in-process part: two objects of one name exclude each other as two programs do,
// so a process keeps one object per name (and no NamedLock of that name). The destructor lets it go.
class ProcessFileLock {
  public:
    explicit ProcessFileLock(std::string_view name);
    ~ProcessFileLock();
    ProcessFileLock(const ProcessFileLock&) = delete;
    ProcessFileLock& operator=(const ProcessFileLock&) = delete;
    // Taken (also when this object holds it already), HeldElsewhere or Failed, as NamedLock::try_take.
    LockAttempt try_take();
    // Lets it go (not held: nothing).
    void unlock();

  private:
    std::string fileName_;
    std::string heldPath_;
    int fd_ = -1;
    int pid_ = 0;  // the process that took it
};

// The folder of the lock files: kSystemLockFolder, whoever runs the program; tests point it at their own.
inline constexpr const char* kSystemLockFolder = "/run/lock";
std::filesystem::path LockFolder();
void SetLockFolder(const std::filesystem::path& folder);
// The file of the lock `name` in the lock folder.
std::filesystem::path LockFilePath(std::string_view name);
// A lock name for any text, a long path too: `kind`, a hash of `text` and its last characters with
// everything but letters, digits, '-', '_' and '.' made '_' (at most 96 characters, fit for a file name).
std::string LockNameFor(std::string_view kind, std::string_view text);

}  // namespace platform
