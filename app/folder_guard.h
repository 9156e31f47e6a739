// One Kestrane per program folder: every file of a station folder (the settings and their serial
// counter, the yield counters, the MP log and its index) has one owner, so a second copy started in a
// folder where one runs refuses to start before it reads or writes any file. The guard is two named
// locks (platform::NamedLock, their files in the lock folder, never in the station folder, removed
// when free), both held for the life of the process: one keyed by what the folder is on the machine,
// its device and inode, so a renamed folder, a bind mount or any other spelling of the path finds the
// same lock; one keyed by the folder's canonical path as the copy started there, so a copy started
// under that name refuses too while the first runs (the first reaches its files through the folder it
// holds open, platform::HoldProgramFolder, so a folder put under its old name never gets them). The kernel
// lets both go however the process ends, a crash or a kill included. A guard that cannot be taken at
// all (the lock folder unusable) is a refusal too, never a pass. Copies in other folders are not
// affected.
// Threads: taken and let go on the thread that runs main().
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/named_lock.h"

namespace app {

// The name of the guard's lock for `folder`, from its device and inode; empty when the folder cannot
// be looked at (`error`, when given, then says why).
std::string ProgramFolderLockName(const std::filesystem::path& folder, std::string* error = nullptr);
// The name of the guard's lock for the path of `folder` (its canonical path).
std::string ProgramFolderPathLockName(const std::filesystem::path& folder);

class ProgramFolderGuard {
  public:
    // Takes the guard of `folder`, both its locks. Held() is false when another process holds either
    // (Error() empty) or when one could not be taken at all (Error() says why, naming the lock file);
    // nothing is held then.
    explicit ProgramFolderGuard(const std::filesystem::path& folder);
    ~ProgramFolderGuard();
    ProgramFolderGuard(const ProgramFolderGuard&) = delete;
    ProgramFolderGuard& operator=(const ProgramFolderGuard&) = delete;

    bool Held() const { return held_; }
    const std::string& Error() const { return error_; }
    // The folder as the operator is told of it (its canonical path).
    const std::filesystem::path& Folder() const { return folder_; }

  private:
    std::filesystem::path folder_;
    std::optional<platform::NamedLock> identityLock_;
    std::optional<platform::NamedLock> pathLock_;
    bool held_ = false;
    std::string error_;
};

// What the operator is told when a copy already runs in `folder`.
std::string SecondCopyText(const std::filesystem::path& folder);
// What the operator is told when the guard of `folder` could not be taken in `lockFolder`, for `error`.
std::string GuardNotTakenText(const std::filesystem::path& folder, const std::filesystem::path& lockFolder,
                              const std::string& error);

}  // namespace app
