// The guard of a program folder: one guard for the folder whatever names it (a rename, a symbolic link,
// a bind mount), and a guard that cannot be taken is a refusal with a reason, never a pass.
#include "app/folder_guard.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/named_lock.h"
#include "support/mount_namespace.h"
#include "support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

class FolderGuardTest : public ::testing::Test {
  protected:
    FolderGuardTest() : scratch_("qv_folder_guard") {
        fs::create_directories(scratch_ / "locks");
        fs::create_directories(scratch_ / "station");
        platform::SetLockFolder(scratch_ / "locks");
    }
    ~FolderGuardTest() override {
        if (holder_ > 0) {
            ::kill(holder_, SIGKILL);
            ::waitpid(holder_, nullptr, 0);
        }
        platform::SetLockFolder({});
    }

    // Another process takes the guard of `folder` and holds it until the test ends; true once it holds it.
    bool HeldByAnotherProcess(const fs::path& folder) {
        int ready[2];
        if (::pipe(ready) != 0) return false;
        holder_ = ::fork();
        if (holder_ == 0) {
            const app::ProgramFolderGuard guard(folder);
            const char c = guard.Held() ? 'H' : 'N';
            (void)!::write(ready[1], &c, 1);
            for (;;) ::pause();  // until killed
        }
        char c = 0;
        const bool read = holder_ > 0 && ::read(ready[0], &c, 1) == 1;
        ::close(ready[0]);
        ::close(ready[1]);
        return read && c == 'H';
    }

    test_support::ScratchFolder scratch_;
    pid_t holder_ = -1;
};

TEST_F(FolderGuardTest, EveryNameOfTheFolderFindsTheSameGuard) {
    const fs::path station = scratch_ / "station";
    ASSERT_TRUE(HeldByAnotherProcess(station));

    // Other spellings of the path, a symbolic link, and the folder renamed after the first copy started.
    fs::create_directory_symlink(station, scratch_ / "alias");
    for (const fs::path& other :
         {fs::path(station / "." / ""), scratch_ / "locks" / ".." / "station", scratch_ / "alias"}) {
        const app::ProgramFolderGuard guard(other);
        EXPECT_FALSE(guard.Held()) << other;
        EXPECT_EQ(guard.Error(), "") << other;
    }
    const fs::path renamed = scratch_ / "renamed station";
    fs::rename(station, renamed);
    {
        const app::ProgramFolderGuard guard(renamed);
        EXPECT_FALSE(guard.Held()) << "a renamed folder is still the folder the first copy runs in";
        EXPECT_EQ(guard.Error(), "");
        EXPECT_EQ(guard.Folder(), fs::canonical(renamed)) << "the box names the folder as this copy sees it";
    }

    // Once the first copy has ended the folder is free under any name.
    ::kill(holder_, SIGKILL);
    ASSERT_EQ(::waitpid(holder_, nullptr, 0), holder_);
    holder_ = -1;
    const app::ProgramFolderGuard guard(renamed);
    EXPECT_TRUE(guard.Held()) << guard.Error();
}

// The folder renamed away while the first copy runs and a copy of it put back under the old name: the
// first copy still opens its files by that name, so the folder now there (another inode) is guarded
// too, and the renamed one as ever.
TEST_F(FolderGuardTest, AFolderPutInPlaceOfTheRenamedOneFindsTheGuard) {
    const fs::path station = scratch_ / "station", renamed = scratch_ / "station moved";
    std::ofstream(station / "RIVIDO.ini") << "[Setting]\n";
    ASSERT_TRUE(HeldByAnotherProcess(station));
    fs::rename(station, renamed);
    fs::copy(renamed, station);
    for (const fs::path& folder : {station, renamed}) {
        const app::ProgramFolderGuard guard(folder);
        EXPECT_FALSE(guard.Held()) << folder;
        EXPECT_EQ(guard.Error(), "") << folder;
    }
    // No lock of a refused guard is left held: once the first copy has ended the folder is free.
    ::kill(holder_, SIGKILL);
    ASSERT_EQ(::waitpid(holder_, nullptr, 0), holder_);
    holder_ = -1;
    const app::ProgramFolderGuard guard(station);
    EXPECT_TRUE(guard.Held()) << guard.Error();
}

TEST_F(FolderGuardTest, TheFolderReachedThroughABindMountFindsTheSameGuard) {
    const fs::path station = scratch_ / "station", mounted = scratch_ / "mounted";
    fs::create_directory(mounted);
    ASSERT_TRUE(HeldByAnotherProcess(station));
    const int code = test_support::InOwnMountNamespace([&] {
        if (::mount(station.c_str(), mounted.c_str(), nullptr, MS_BIND, nullptr) != 0)
            return int{test_support::kNoMountNamespace};
        const app::ProgramFolderGuard guard(mounted);
        return guard.Held() ? 1 : guard.Error().empty() ? 0 : 2;
    });
    if (code == test_support::kNoMountNamespace)
        GTEST_SKIP() << "cannot bind-mount here (needs a mount namespace and the right to mount)";
    EXPECT_EQ(code, 0) << "1: the bind mount took a guard of its own; 2: the guard could not be taken";
}

TEST_F(FolderGuardTest, AGuardThatCannotBeTakenIsARefusalThatSaysWhy) {
    const fs::path station = scratch_ / "station";
    // A folder planted at the guard's lock file name: the kernel refuses the file to root too.
    const fs::path lockFile = platform::LockFilePath(app::ProgramFolderLockName(station));
    fs::create_directory(lockFile);
    const app::ProgramFolderGuard guard(station);
    EXPECT_FALSE(guard.Held());
    EXPECT_NE(guard.Error().find(lockFile.string()), std::string::npos) << guard.Error();
    EXPECT_NE(guard.Error().find(std::strerror(EISDIR)), std::string::npos) << guard.Error();

    const std::string text = app::GuardNotTakenText(guard.Folder(), platform::LockFolder(), guard.Error());
    EXPECT_EQ(text.rfind("Kestrane cannot start in the folder\n" + fs::canonical(station).string() + "\n", 0), 0u)
        << text;
    EXPECT_NE(text.find("lock folder " + platform::LockFolder().string()), std::string::npos) << text;
    EXPECT_NE(text.find(guard.Error()), std::string::npos) << text;
}

}  // namespace
