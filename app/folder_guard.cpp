#include "app/folder_guard.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/files.h"

namespace app {

std::string ProgramFolderLockName(const std::filesystem::path& folder, std::string* error) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) {
        if (error != nullptr)
            *error = "the folder " + folder.string() + " could not be looked at: " + std::strerror(errno);
        return {};
    }
    // Device 2049 and inode 131074 give the key "2049_131074". Every path that reaches the same
    // directory yields that key.
    const std::string key = std::to_string(static_cast<unsigned long long>(st.st_dev)) + "_" +
                            std::to_string(static_cast<unsigned long long>(st.st_ino));
    return platform::LockNameFor("folder", key);
}

std::string ProgramFolderPathLockName(const std::filesystem::path& folder) {
    return platform::LockNameFor("place", platform::CanonicalPath(folder).string());
}

ProgramFolderGuard::ProgramFolderGuard(const std::filesystem::path& folder) : folder_(platform::CanonicalPath(folder)) {
    const std::string name = ProgramFolderLockName(folder_, &error_);
    if (name.empty()) return;
    identityLock_.emplace(name, platform::LockFile::RemovedWhenFree);
    platform::LockAttempt attempt = identityLock_->try_take();
    // error_ is overwritten by each attempt. After a refusal it holds that attempt's error, and it
    // holds the stat error when the name could not be built.
    error_ = attempt.error;
    if (attempt.result != platform::LockTaking::Taken) return;
    pathLock_.emplace(ProgramFolderPathLockName(folder_), platform::LockFile::RemovedWhenFree);
    attempt = pathLock_->try_take();
    error_ = attempt.error;
    held_ = attempt.result == platform::LockTaking::Taken;
    if (!held_) identityLock_->unlock();
}

ProgramFolderGuard::~ProgramFolderGuard() {
    if (!held_) return;
    pathLock_->unlock();
    identityLock_->unlock();
}

std::string SecondCopyText(const std::filesystem::path& folder) {
    return "Kestrane is already running in the folder\n" + folder.string() +
           "\n\nOnly one copy of Kestrane can run in a station folder. Use the Kestrane window that is already "
           "open, or close it before starting Kestrane again.";
}

std::string GuardNotTakenText(const std::filesystem::path& folder, const std::filesystem::path& lockFolder,
                              const std::string& error) {
    return "Kestrane cannot start in the folder\n" + folder.string() +
           "\n\nIt could not take its lock in the lock folder " + lockFolder.string() + ":\n" + error +
           "\n\nWithout that lock Kestrane cannot make sure that it is the only copy running in this folder. "
           "Make the lock folder usable by every user of this PC, then start Kestrane again.";
}

}  // namespace app
