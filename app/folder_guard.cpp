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
    const std::string key = std::to_string(static_cast<unsigned long long>(st.st_dev)) + "_" +
                            std::to_string(static_cast<unsigned long long>(st.st_ino));
    return platform::LockNameFor("folder", key);
}

ProgramFolderGuard::ProgramFolderGuard(const std::filesystem::path& folder) : folder_(platform::CanonicalPath(folder)) {
    const std::string name = ProgramFolderLockName(folder_, &error_);
    if (name.empty()) return;
    lock_.emplace(name, platform::LockFile::RemovedWhenFree);
    const platform::LockAttempt attempt = lock_->try_take();
    held_ = attempt.result == platform::LockTaking::Taken;
    error_ = attempt.error;
}

ProgramFolderGuard::~ProgramFolderGuard() {
    if (held_) lock_->unlock();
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
