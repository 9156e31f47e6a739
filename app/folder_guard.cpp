#include "app/folder_guard.h"

#include <system_error>

namespace app {

namespace {

std::filesystem::path Canonical(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(folder, ec);
    return ec ? folder.lexically_normal() : canonical;
}

}  // namespace

std::string ProgramFolderLockName(const std::filesystem::path& folder) {
    return platform::LockNameFor("folder", Canonical(folder).string());
}

ProgramFolderGuard::ProgramFolderGuard(const std::filesystem::path& folder)
    : folder_(Canonical(folder)),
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
