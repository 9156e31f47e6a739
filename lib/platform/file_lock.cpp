#include "platform/file_lock.h"

#include <sys/stat.h>

#include <chrono>
#include <system_error>

#include "platform/clock.h"
#include "platform/files.h"

namespace platform {

std::string FileLockName(const std::filesystem::path& file) {
    const std::filesystem::path target = SaveTarget(file);
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) {
        std::error_code ec;
        const std::filesystem::path absolute = std::filesystem::absolute(target, ec);
        return LockNameFor("file", (ec ? target : absolute).lexically_normal().string());
    }
    return LockNameFor("file", std::to_string(static_cast<unsigned long long>(st.st_dev)) + "_" +
                                   std::to_string(static_cast<unsigned long long>(st.st_ino)) + "_" +
                                   target.filename().string());
}

NamedLock FileLock(const std::filesystem::path& file) {
    return NamedLock(FileLockName(file), LockFile::RemovedWhenFree);
}

LockAttempt TakeWithin(NamedLock& lock, unsigned waitMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        const LockAttempt attempt = lock.try_take();
        if (attempt.result != LockTaking::HeldElsewhere || std::chrono::steady_clock::now() >= end) return attempt;
        Sleep(2);
    }
}

}  // namespace platform
