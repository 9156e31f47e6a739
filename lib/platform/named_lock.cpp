#include "platform/named_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/trace_sink.h"

namespace platform {

namespace {

std::string Reason(const char* what, const std::string& path, int error) {
    return "the lock file " + path + " could not be " + what + ": " + std::strerror(error);
}

// Opens the lock file at `path` for every user of the machine: an existing file is opened without
// O_CREAT (under fs.protected_regular the kernel refuses an O_CREAT open of another user's file in a
// sticky folder, root included); a missing one is created, readable and writable by all whatever the
// umask. A file made or removed by another process between the two opens starts the opening again.
// `missing`: the file is most likely not there (a lock made by each taking), so the creating open is
// tried first; an existing file fails it (EEXIST comes before the kernel's protected_regular check)
// and is then opened without O_CREAT. `status` receives the opened file's status.
int OpenLockFile(const std::string& path, std::string* error, bool missing = false, struct stat* status = nullptr) {
    struct stat ownStatus {};
    struct stat& st = status != nullptr ? *status : ownStatus;
    for (int attempt = 0; attempt < 64; ++attempt) {
        int f = -1;
        if (!missing || attempt > 0) f = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
        if (f < 0 && (errno == ENOENT || (missing && attempt == 0))) {
            f = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
            if (f >= 0) {
                ::fchmod(f, 0666);  // programs of other users take the same lock
            } else if (errno == EEXIST) {
                continue;
            }
        }
        if (f < 0) {
            *error = Reason("opened", path, errno);
            return -1;
        }
        if (::fstat(f, &st) != 0) {
            *error = Reason("opened", path, errno);
            ::close(f);
            return -1;
        }
        if (!S_ISREG(st.st_mode)) {
            ::close(f);
            *error = "the lock file " + path + " could not be opened: it is not a regular file";
            return -1;
        }
        return f;
    }
    *error = "the lock file " + path + " could not be opened: it was made and removed again and again";
    return -1;
}

// flock, again after a signal; Taken, HeldElsewhere (a non-blocking attempt on a held lock) or Failed.
LockAttempt FlockFile(int f, int operation, const std::string& path) {
    int rc;
    do {
        rc = ::flock(f, operation);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) return {LockTaking::Taken, {}};
    if (errno == EWOULDBLOCK) return {LockTaking::HeldElsewhere, {}};
    return {LockTaking::Failed, Reason("locked", path, errno)};
}

// A RemovedWhenFree lock's taking: the file is opened afresh and locked; a file its holder removed or
// replaced between our open and our flock is not the lock any more, so the taking starts again. The
// waiting form starts again for as long as that goes on, as any waiting lock waits: each new start
// means another holder let the lock go and another took it first. A taking that may not wait stops
// after a few such starts: the lock is in use elsewhere. Taken: `*fd` and `*heldPath` are the file's.
LockAttempt TakeFreshLockFile(const std::string& fileName, bool wait, int* fd, std::string* heldPath) {
    constexpr int kStartsWithoutWaiting = 64;
    for (int attempt = 0; wait || attempt < kStartsWithoutWaiting; ++attempt) {
        const std::string path = (LockFolder() / fileName).string();
        std::string error;
        struct stat held {};  // the opened file's; an open file stays the same file
        const int f = OpenLockFile(path, &error, true, &held);
        if (f < 0) return {LockTaking::Failed, error};
        const LockAttempt locked = FlockFile(f, wait ? LOCK_EX : LOCK_EX | LOCK_NB, path);
        if (locked.result != LockTaking::Taken) {
            ::close(f);
            return locked;
        }
        struct stat named {};
        if (::stat(path.c_str(), &named) != 0 && errno != ENOENT) {
            const LockAttempt failed{LockTaking::Failed, Reason("locked", path, errno)};
            ::close(f);
            return failed;
        }
        if (named.st_nlink > 0 && held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            *fd = f;
            *heldPath = path;
            return locked;
        }
        ::close(f);
    }
    return {LockTaking::HeldElsewhere, {}};
}

// Removes the file, then lets it go (the removal first, so a taker never holds a removed file without
// noticing). A child of a fork (`pid`, the taker, is not this process) leaves its parent's file alone. A
// file this user may not remove (another user's, in a sticky folder) stays for the next taker, who
// opens it as it is.
void ReleaseFreshLockFile(pid_t pid, int* fd, std::string* heldPath) {
    if (*fd >= 0 && pid == ::getpid()) ::unlink(heldPath->c_str());
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
    heldPath->clear();
}

}  // namespace

struct NamedLock::State {
    std::string name;
    std::string fileName;
    LockFile file = LockFile::Kept;
    std::string heldPath;        // a RemovedWhenFree lock's file while held
    std::recursive_mutex mutex;  // excludes the threads of this process
    int depth = 0;               // guarded by `mutex`
    int fd = -1;                 // the lock file, opened by process `pid`
    pid_t pid = 0;
    bool local = false;       // held within this process only (lock() on a file it could not use)
    std::string localReason;  // the last such reason traced; guarded by `mutex`

    // A Kept lock's file, opened once by this very process: after a fork the child's inherited
    // descriptor shares the parent's lock and would not exclude it.
    int File(std::string* error) {
        if (fd >= 0 && pid == ::getpid()) return fd;
        if (fd >= 0) ::close(fd);
        fd = OpenLockFile((LockFolder() / fileName).string(), error);
        pid = ::getpid();
        return fd;
    }

    LockAttempt TakeKeptFile(bool wait) {
        std::string error;
        const int f = File(&error);
        if (f < 0) return {LockTaking::Failed, error};
        return FlockFile(f, wait ? LOCK_EX : LOCK_EX | LOCK_NB, (LockFolder() / fileName).string());
    }

    LockAttempt TakeFreshFile(bool wait) {
        const LockAttempt attempt = TakeFreshLockFile(fileName, wait, &fd, &heldPath);
        if (attempt.result == LockTaking::Taken) pid = ::getpid();
        return attempt;
    }

    void ReleaseFreshFile() { ReleaseFreshLockFile(pid, &fd, &heldPath); }

    LockAttempt Take(bool wait) { return file == LockFile::RemovedWhenFree ? TakeFreshFile(wait) : TakeKeptFile(wait); }
    void Release() {
        if (local) {
            local = false;
            return;
        }
        if (file == LockFile::RemovedWhenFree) {
            ReleaseFreshFile();
        } else if (fd >= 0 && pid == ::getpid()) {
            ::flock(fd, LOCK_UN);
        }
    }

    // The waiting forms' outcome once the in-process lock is ours: a lock file that could not be used
    // leaves the lock held within this process only, said in a trace line whenever the reason changes.
    void HoldAfter(const LockAttempt& attempt) {
        local = attempt.result != LockTaking::Taken;
        if (!local) {
            localReason.clear();
            return;
        }
        if (attempt.error == localReason) return;
        localReason = attempt.error;
        WriteTrace("######### - named lock " + name + ": " + attempt.error +
                   "; held within this program only, not against other programs\n");
    }
};

namespace {

std::mutex g_namesMutex;
std::filesystem::path g_folder;

std::string FileNameFor(std::string_view name) {
    std::string file;
    for (char c : name) {
        const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' ||
                           c == '_' || c == '.';
        file += plain ? c : '_';
    }
    return "kestrane-" + file + ".lock";
}

std::uint64_t Fnv1a64(std::string_view text) {
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

}  // namespace

std::filesystem::path LockFolder() {
    std::lock_guard lock(g_namesMutex);
    if (!g_folder.empty()) return g_folder;
    return kSystemLockFolder;
}

void SetLockFolder(const std::filesystem::path& folder) {
    std::lock_guard lock(g_namesMutex);
    g_folder = folder;
}

std::filesystem::path LockFilePath(std::string_view name) {
    return LockFolder() / FileNameFor(name);
}

std::string LockNameFor(std::string_view kind, std::string_view text) {
    constexpr std::size_t kTail = 48;
    char hash[24];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(Fnv1a64(text)));
    const std::string_view tail = text.size() > kTail ? text.substr(text.size() - kTail) : text;
    std::string name = std::string(kind.substr(0, 24)) + "-" + hash + "-";
    for (char c : tail) {
        const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' ||
                           c == '_' || c == '.';
        name += plain ? c : '_';
    }
    return name;
}

NamedLock::NamedLock(std::string_view name, LockFile file) {
    static std::map<std::string, State*, std::less<>>* states = new std::map<std::string, State*, std::less<>>;
    std::lock_guard lock(g_namesMutex);
    auto it = states->find(name);
    if (it == states->end()) {
        auto* state = new State;  // lives for the process, like the named object it stands for
        state->name = std::string(name);
        state->fileName = FileNameFor(name);
        state->file = file;
        it = states->emplace(std::string(name), state).first;
    }
    state_ = it->second;
}

void NamedLock::lock() {
    state_->mutex.lock();
    if (state_->depth++ == 0) state_->HoldAfter(state_->Take(true));
}

void NamedLock::lock(const std::function<void()>& between) {
    lock_while([&between] {
        between();
        return true;
    });
}

bool NamedLock::lock_while(const std::function<bool()>& between) {
    for (;;) {
        if (state_->mutex.try_lock()) {
            if (state_->depth > 0) {
                ++state_->depth;
                return true;
            }
            const LockAttempt attempt = state_->Take(false);
            if (attempt.result != LockTaking::HeldElsewhere) {
                state_->HoldAfter(attempt);
                ++state_->depth;
                return true;
            }
            state_->mutex.unlock();
        }
        if (!between()) return false;
    }
}

bool NamedLock::try_lock() {
    return try_take().result == LockTaking::Taken;
}

LockAttempt NamedLock::try_take() {
    if (!state_->mutex.try_lock()) return {LockTaking::HeldElsewhere, {}};
    if (state_->depth > 0 && state_->local) {
        // This thread holds it by lock(), within this process only: not the lock this asks for.
        const std::string reason = state_->localReason;
        state_->mutex.unlock();
        return {LockTaking::Failed, reason};
    }
    if (state_->depth == 0) {
        LockAttempt attempt = state_->Take(false);
        if (attempt.result != LockTaking::Taken) {
            state_->mutex.unlock();
            return attempt;
        }
    }
    ++state_->depth;
    return {LockTaking::Taken, {}};
}

void NamedLock::unlock() {
    if (--state_->depth == 0) state_->Release();
    state_->mutex.unlock();
}

ProcessFileLock::ProcessFileLock(std::string_view name) : fileName_(FileNameFor(name)) {}

ProcessFileLock::~ProcessFileLock() {
    unlock();
}

LockAttempt ProcessFileLock::try_take() {
    if (fd_ >= 0) return {LockTaking::Taken, {}};
    const LockAttempt attempt = TakeFreshLockFile(fileName_, false, &fd_, &heldPath_);
    if (attempt.result == LockTaking::Taken) pid_ = ::getpid();
    return attempt;
}

void ProcessFileLock::unlock() {
    ReleaseFreshLockFile(pid_, &fd_, &heldPath_);
}

}  // namespace platform
