#include "platform/named_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

namespace platform {

struct NamedLock::State {
    std::string fileName;
    LockFile file = LockFile::Kept;
    std::string heldPath;        // a RemovedWhenFree lock's file while held
    std::recursive_mutex mutex;  // excludes the threads of this process
    int depth = 0;               // guarded by `mutex`
    int fd = -1;                 // the lock file, opened by process `pid`
    pid_t pid = 0;

    // The file must be opened by this very process: after a fork the child's inherited
    // descriptor shares the parent's lock and would not exclude it.
    int File() {
        if (fd >= 0 && pid == ::getpid()) return fd;
        if (fd >= 0) ::close(fd);
        const std::string path = (LockFolder() / fileName).string();
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd >= 0) ::fchmod(fd, 0666);  // programs of other users take the same lock
        pid = ::getpid();
        return fd;
    }

    // flock excludes other processes; a file that cannot be opened leaves the in-process lock alone.
    bool Flock(int operation) {
        const int f = File();
        if (f < 0) return true;
        int rc;
        do {
            rc = ::flock(f, operation);
        } while (rc != 0 && errno == EINTR);
        return rc == 0 || errno != EWOULDBLOCK;
    }

    // A RemovedWhenFree lock's taking: the file is opened afresh and locked; a file its holder
    // removed between our open and our flock is not the lock any more, so the taking starts again.
    // A file that cannot be opened leaves the in-process lock alone, as above.
    bool TakeFreshFile(bool wait) {
        for (int attempt = 0; attempt < 64; ++attempt) {
            const std::string path = (LockFolder() / fileName).string();
            const int f = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
            if (f < 0) return true;
            ::fchmod(f, 0666);
            int rc;
            do {
                rc = ::flock(f, wait ? LOCK_EX : LOCK_EX | LOCK_NB);
            } while (rc != 0 && errno == EINTR);
            if (rc != 0) {
                const bool busy = errno == EWOULDBLOCK;
                ::close(f);
                return !busy;
            }
            struct stat held {};
            struct stat named {};
            if (::fstat(f, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
                held.st_ino == named.st_ino) {
                fd = f;
                pid = ::getpid();
                heldPath = path;
                return true;
            }
            ::close(f);
        }
        return true;
    }

    // Removes the file, then lets it go (the removal first, so a taker never holds a removed file
    // without noticing). A child of a fork leaves its parent's file alone.
    void ReleaseFreshFile() {
        if (fd >= 0 && pid == ::getpid()) ::unlink(heldPath.c_str());
        if (fd >= 0) ::close(fd);
        fd = -1;
        heldPath.clear();
    }

    bool Take(bool wait) {
        if (file == LockFile::RemovedWhenFree) return TakeFreshFile(wait);
        return Flock(wait ? LOCK_EX : LOCK_EX | LOCK_NB);
    }
    void Release() {
        if (file == LockFile::RemovedWhenFree) {
            ReleaseFreshFile();
        } else {
            Flock(LOCK_UN);
        }
    }
};

namespace {

std::mutex g_namesMutex;
std::filesystem::path g_folder;

bool Writable(const std::filesystem::path& folder) {
    return !folder.empty() && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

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
    if (Writable("/run/lock")) return "/run/lock";
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && Writable(runtime)) return runtime;
    return "/tmp";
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
        state->fileName = FileNameFor(name);
        state->file = file;
        it = states->emplace(std::string(name), state).first;
    }
    state_ = it->second;
}

void NamedLock::lock() {
    state_->mutex.lock();
    if (state_->depth++ == 0) state_->Take(true);
}

bool NamedLock::try_lock() {
    if (!state_->mutex.try_lock()) return false;
    if (state_->depth == 0 && !state_->Take(false)) {
        state_->mutex.unlock();
        return false;
    }
    ++state_->depth;
    return true;
}

LockAttempt NamedLock::try_take() {
    if (try_lock()) return {LockTaking::Taken, {}};
    return {LockTaking::HeldElsewhere, {}};
}

void NamedLock::unlock() {
    if (--state_->depth == 0) state_->Release();
    state_->mutex.unlock();
}

}  // namespace platform
