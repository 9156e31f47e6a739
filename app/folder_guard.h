// One Kestrane per program folder: every file of a station folder (the settings and their serial
// counter, the yield counters, the MP log and its index) has one owner, so a second copy started in a
// folder where one runs refuses to start before it reads or writes any file. The guard is a named
// lock (platform::NamedLock, its file in the lock folder, never in the station folder, removed when
// free) keyed by the folder's canonical path and held for the life of the process: the kernel lets it
// go however the process ends, a crash or a kill included. Copies in other folders are not affected.
// Threads: taken and let go on the thread that runs main().
#pragma once

#include <filesystem>
#include <string>

#include "platform/named_lock.h"

namespace app {

// The name of the guard's lock for `folder` (made canonical).
std::string ProgramFolderLockName(const std::filesystem::path& folder);

class ProgramFolderGuard {
  public:
    // Takes the guard of `folder`; Held() is false when another process holds it.
    explicit ProgramFolderGuard(const std::filesystem::path& folder);
    ~ProgramFolderGuard();
    ProgramFolderGuard(const ProgramFolderGuard&) = delete;
    ProgramFolderGuard& operator=(const ProgramFolderGuard&) = delete;

    bool Held() const { return held_; }
    // The folder as the guard names it (canonical).
    const std::filesystem::path& Folder() const { return folder_; }

  private:
    std::filesystem::path folder_;
    platform::NamedLock lock_;
    bool held_ = false;
};

// What the operator is told when a copy already runs in `folder`.
std::string SecondCopyText(const std::filesystem::path& folder);

}  // namespace app
