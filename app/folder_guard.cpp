#include "app/folder_guard.h"

#include "platform/files.h"

namespace app {

std::string ProgramFolderLockName(const std::filesystem::path& folder) {
    return platform::LockNameFor("folder", platform::CanonicalPath(folder).string());
}

ProgramFolderGuard::ProgramFolderGuard(const std::filesystem::path& folder)
    : folder_(platform::CanonicalPath(folder)),
      lock_(platform::LockNameFor("folder", folder_.string()), platform::LockFile::RemovedWhenFree),
      held_(lock_.try_lock()) {}

ProgramFolderGuard::~ProgramFolderGuard() {
    if (held_) lock_.unlock();
}

std::string SecondCopyText(const std::filesystem::path& folder) {
    return "Kestrane is already running in the folder\n" + folder.string() +
           "\n\nOnly one copy of Kestrane can run in a station folder. Use the Kestrane window that is already "
           "open, or close it before starting Kestrane again.";
}

}  // namespace app
