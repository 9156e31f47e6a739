/*
 * Names and takes the lock of one file's contents. The name is the device and inode of the folder
 * that holds the file once its links are followed, plus the file's name in it. When that folder
 * cannot be looked at, the file's absolute path is used instead. TakeWithin tries the lock again
 * and again until a deadline, and FileLockHold takes it when made and lets it go when it ends, but
 * only if it was taken.
 */
#include "platform/file_lock.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "platform/clock.h"
#include "platform/files.h"

namespace platform {

std::string FileLockName(const std::filesystem::path& file) {
    const std::filesystem::path target = SaveTarget(file);
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    struct stat st {};
    // If the folder cannot be looked at, the name comes from the normalized absolute path, or from
    // the target as given when even that path cannot be made.
    if (::stat(folder.c_str(), &st) != 0) {
        std::error_code ec;
        const std::filesystem::path absolute = std::filesystem::absolute(target, ec);
        return LockNameFor("file", (ec ? target : absolute).lexically_normal().string());
    }
    // A folder on device 2049 with inode 131 holding "settings.ini" gives "2049_131_settings.ini".
    return LockNameFor("file", std::to_string(static_cast<unsigned long long>(st.st_dev)) + "_" +
                                   std::to_string(static_cast<unsigned long long>(st.st_ino)) + "_" +
                                   target.filename().string());
}

NamedLock FileLock(const std::filesystem::path& file) {
    return NamedLock(FileLockName(file), LockFile::RemovedWhenFree);
}

LockAttempt TakeWithin(NamedLock& lock, unsigned waitMs) {
    // The deadline is fixed once. Only HeldElsewhere is tried again; Taken or Failed come back at
    // once, and a waitMs of 0 gives a single try.
    const std::uint64_t end = TickCount() + waitMs;
    for (;;) {
        const LockAttempt attempt = lock.try_take();
        if (attempt.result != LockTaking::HeldElsewhere || TickCount() >= end) return attempt;
        Sleep(2);
    }
}

std::string LockNotTakenText(const std::filesystem::path& file, const LockAttempt& attempt) {
    if (attempt.result == LockTaking::Failed) {
        return "the lock of " + file.string() + " cannot be taken: " + attempt.error;
    }
    // kFileLockWaitMs of 10'000 reads "10 s".
    return "another program or thread held the lock of " + file.string() + " for more than " +
           std::to_string(kFileLockWaitMs / 1000) + " s";
}

FileLockHold::FileLockHold(const std::filesystem::path& file) {
    NamedLock& lock = lock_.emplace(FileLock(file));
    const LockAttempt attempt = TakeWithin(lock, kFileLockWaitMs);
    held_ = attempt.result == LockTaking::Taken;
    if (!held_) {
        why_ = LockNotTakenText(file, attempt);
        // Set after the text is built, so a caller that checks errno finds ENOLCK.
        errno = ENOLCK;
    }
}

FileLockHold::~FileLockHold() {
    // The lock is always made but was taken only when held_, so only then is it let go.
    if (held_) lock_->unlock();
}

}  // namespace platform
