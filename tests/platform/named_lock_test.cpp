#include "platform/named_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/trace_sink.h"
#include "support/mount_namespace.h"

namespace {

class NamedLockTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() / ("named-lock-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        platform::SetLockFolder(folder_);
    }
    void TearDown() override {
        platform::SetLockFolder({});
        std::filesystem::remove_all(folder_);
    }
    std::filesystem::path folder_;
};

TEST_F(NamedLockTest, TwoThreadsExcludeEachOtherAndTheOwnerMayReenter) {
    platform::NamedLock lock("VEZUVOrovu-threads");
    std::unique_lock held(lock);
    lock.lock();  // recursive: the owner takes it again
    lock.unlock();

    std::atomic<bool> entered{false};
    std::thread other([&] {
        platform::NamedLock same("VEZUVOrovu-threads");
        EXPECT_FALSE(same.try_lock());
        std::lock_guard guard(same);  // waits for the first thread
        entered = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(entered);
    held.unlock();
    other.join();
    EXPECT_TRUE(entered);
    EXPECT_TRUE(std::filesystem::exists(folder_ / "kestrane-VEZUVOrovu-threads.lock"));
}

TEST_F(NamedLockTest, TwoProcessesExcludeEachOther) {
    int toParent[2], toChild[2];
    ASSERT_EQ(::pipe(toParent), 0);
    ASSERT_EQ(::pipe(toChild), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        platform::NamedLock lock("VEZUVOrovu");
        lock.lock();
        char c = 'L';
        (void)!::write(toParent[1], &c, 1);
        (void)!::read(toChild[0], &c, 1);  // hold until the parent has tried
        lock.unlock();
        c = 'U';
        (void)!::write(toParent[1], &c, 1);
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(toParent[0], &c, 1), 1);
    ASSERT_EQ(c, 'L');
    platform::NamedLock lock("VEZUVOrovu");
    EXPECT_FALSE(lock.try_lock()) << "the other process holds the lock";
    c = 'G';
    ASSERT_EQ(::write(toChild[1], &c, 1), 1);
    ASSERT_EQ(::read(toParent[0], &c, 1), 1);
    ASSERT_EQ(c, 'U');
    {
        std::lock_guard guard(lock);  // free again once the other process released it
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) ::close(fd);
}

// A lock whose file lives only while it is held: the file is there while some process holds the lock
// and gone when it is let go; a holder killed outright leaves the file but not the lock, and the next
// taker takes it and removes it.
TEST_F(NamedLockTest, ALockRemovedWhenFreeLeavesNoFileAndSurvivesAKilledHolder) {
    const std::string name = platform::LockNameFor("claim", "/some/bay folder/bay.ini [drive1]");
    const std::filesystem::path file = platform::LockFilePath(name);
    EXPECT_EQ(file.parent_path(), folder_);
    platform::NamedLock lock(name, platform::LockFile::RemovedWhenFree);

    // Held by another process: refused here; the file is there.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        platform::NamedLock held(name, platform::LockFile::RemovedWhenFree);
        if (!held.try_lock()) ::_exit(1);
        char c = 'L';
        (void)!::write(ready[1], &c, 1);
        for (;;) ::pause();  // until killed
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_FALSE(lock.try_lock());
    ::kill(holder, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);
    ASSERT_TRUE(WIFSIGNALED(status));
    ::close(ready[0]);
    ::close(ready[1]);

    // The kill let the lock go; the next taker removes the file it left when done.
    EXPECT_TRUE(std::filesystem::exists(file));
    ASSERT_TRUE(lock.try_lock());
    EXPECT_TRUE(lock.try_lock());  // the owner takes it again
    lock.unlock();
    EXPECT_TRUE(std::filesystem::exists(file)) << "still held once";
    lock.unlock();
    EXPECT_FALSE(std::filesystem::exists(file));

    // Taken and let go many times by two processes at once: they never hold it together, and no file
    // is left.
    const std::filesystem::path marker = folder_ / "inside";
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        bool overlapped = false;
        for (int i = 0; i < 300; ++i) {
            std::lock_guard guard(lock);
            // The marker exists only while the other process is inside.
            overlapped = overlapped || std::filesystem::exists(marker);
        }
        ::_exit(overlapped ? 2 : 0);
    }
    for (int i = 0; i < 300; ++i) {
        std::lock_guard guard(lock);
        std::ofstream(marker).put('x');
        std::this_thread::yield();
        std::filesystem::remove(marker);
    }
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "both processes held the lock at once";
    EXPECT_FALSE(std::filesystem::exists(file));
}

// Whether /proc/locks shows process `pid` waiting for a flock on the file with inode `inode`.
bool WaitsForFlockOn(pid_t pid, ino_t inode) {
    std::ifstream locks("/proc/locks");
    const std::string pidField = " " + std::to_string(pid) + " ";
    const std::string inodeEnd = ":" + std::to_string(inode) + " ";
    for (std::string line; std::getline(locks, line);) {
        if (line.find("-> FLOCK") != std::string::npos && line.find(pidField) != std::string::npos &&
            line.find(inodeEnd) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// The waiting form of a lock removed when free waits however often another process takes the lock
// again before it: a holder that puts a fresh, locked file at the name before it lets the old one go,
// many more times than a taking that may not wait starts again, never lets the waiter in until it is
// done; the waiter then holds the lock against other processes, not within this process only.
TEST_F(NamedLockTest, TheWaitingFormOfALockRemovedWhenFreeWaitsThroughAnyNumberOfRetakings) {
    if (!std::ifstream("/proc/locks")) GTEST_SKIP() << "this kernel shows no /proc/locks to see the waiter in";
    const std::string name = platform::LockNameFor("claim", "retaken again and again");
    const std::filesystem::path file = platform::LockFilePath(name);
    const std::filesystem::path done = folder_ / "holder-done";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t waiter = ::getpid();
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        // Holds the named file; each round waits until the waiter is blocked on it, then locks a fresh
        // file, renames it over the name and only then lets the old one go.
        auto takeFresh = [](const std::filesystem::path& path) {
            const int f = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (f < 0 || ::flock(f, LOCK_EX) != 0) ::_exit(3);
            return f;
        };
        auto inodeOf = [](int f) {
            struct stat st {};
            if (::fstat(f, &st) != 0) ::_exit(3);
            return st.st_ino;
        };
        auto waitForTheWaiter = [&](int f) {
            for (int i = 0; i < 60000 && !WaitsForFlockOn(waiter, inodeOf(f)); ++i) ::usleep(1000);
            if (!WaitsForFlockOn(waiter, inodeOf(f))) ::_exit(4);
        };
        int held = takeFresh(file);
        (void)!::write(ready[1], "L", 1);
        const std::filesystem::path next = file.string() + ".next";
        for (int round = 0; round < 200; ++round) {
            waitForTheWaiter(held);
            const int fresh = takeFresh(next);
            if (::rename(next.c_str(), file.c_str()) != 0) ::_exit(3);
            ::close(held);
            held = fresh;
        }
        waitForTheWaiter(held);
        std::ofstream(done).put('x');
        ::unlink(file.c_str());
        ::close(held);
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);

    platform::NamedLock lock(name, platform::LockFile::RemovedWhenFree);
    lock.lock();
    const bool holderDone = std::filesystem::exists(done);
    EXPECT_TRUE(holderDone) << "the waiter held the lock while the holder still held it";
    if (!holderDone) ::kill(holder, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);
    if (holderDone) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "holder status " << status;
    }
    // Held against other processes: the file at the name is flocked (a fresh open of it is refused).
    const int probe = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(probe, 0) << std::strerror(errno);
    EXPECT_NE(::flock(probe, LOCK_EX | LOCK_NB), 0);
    ::close(probe);
    lock.unlock();
    EXPECT_FALSE(std::filesystem::exists(file));
}

const char* KindName(platform::LockFile kind) {
    return kind == platform::LockFile::Kept ? "kept" : "removed-when-free";
}

// A lock that cannot be opened or locked is not held: try_take says Failed with the lock file and the
// reason, try_lock is false, and the in-process part is let go (once the folder is mended the lock is
// taken). Each obstacle stops root too.
TEST_F(NamedLockTest, ALockFileThatCannotBeUsedIsARefusal) {
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path& lockFile)> plant;
        std::function<void(const std::filesystem::path& lockFile)> mend;  // then the test's folder is the lock folder
        int reason;
    };
    const std::filesystem::path plain = folder_ / "a-plain-file";
    const std::vector<Case> cases{
        {"the lock folder is a regular file",
         [&](const std::filesystem::path&) {
             std::ofstream(plain).put('x');
             platform::SetLockFolder(plain);
         },
         [](const std::filesystem::path&) {}, ENOTDIR},
        {"a folder stands at the lock file's name",
         [](const std::filesystem::path& lockFile) { std::filesystem::create_directory(lockFile); },
         [](const std::filesystem::path& lockFile) { std::filesystem::remove(lockFile); }, EISDIR},
    };
    int serial = 0;
    for (const Case& c : cases) {
        for (const platform::LockFile kind : {platform::LockFile::Kept, platform::LockFile::RemovedWhenFree}) {
            SCOPED_TRACE(std::string(c.what) + ", " + KindName(kind));
            const std::string name = "refusal-" + std::to_string(serial++);
            c.plant(platform::LockFilePath(name));
            const std::filesystem::path lockFile = platform::LockFilePath(name);
            platform::NamedLock lock(name, kind);
            const platform::LockAttempt attempt = lock.try_take();
            EXPECT_EQ(attempt.result, platform::LockTaking::Failed);
            EXPECT_NE(attempt.error.find(lockFile.string()), std::string::npos) << attempt.error;
            EXPECT_NE(attempt.error.find(std::strerror(c.reason)), std::string::npos) << attempt.error;
            EXPECT_FALSE(lock.try_lock());
            c.mend(lockFile);
            platform::SetLockFolder(folder_);
            // Mended: taken, and by this thread only (the failed attempts left nothing held).
            ASSERT_EQ(lock.try_take().result, platform::LockTaking::Taken);
            std::thread([&] { EXPECT_EQ(lock.try_take().result, platform::LockTaking::HeldElsewhere); }).join();
            lock.unlock();
        }
    }
}

// A lock folder that is full (a file system with no room for one more file) refuses the lock too.
TEST_F(NamedLockTest, AFullLockFolderIsARefusal) {
    const std::filesystem::path full = folder_ / "full";
    std::filesystem::create_directory(full);
    const int code = test_support::InOwnMountNamespace([&] {
        // One inode, taken by the file system's own folder: no file can be made.
        if (::mount("tmpfs", full.c_str(), "tmpfs", 0, "nr_inodes=1") != 0) return int{test_support::kNoMountNamespace};
        platform::SetLockFolder(full);
        for (const platform::LockFile kind : {platform::LockFile::Kept, platform::LockFile::RemovedWhenFree}) {
            platform::NamedLock lock(std::string("full-") + KindName(kind), kind);
            const platform::LockAttempt attempt = lock.try_take();
            if (attempt.result != platform::LockTaking::Failed) return 1;
            if (attempt.error.find(std::strerror(ENOSPC)) == std::string::npos) return 2;
        }
        return 0;
    });
    if (code == test_support::kNoMountNamespace)
        GTEST_SKIP() << "cannot mount a small file system here (needs a mount namespace and the right to mount)";
    EXPECT_EQ(code, 0) << "1: a lock in a full folder was not refused; 2: its error does not say the folder is full";
}

// lock() cannot refuse: on a lock file it cannot use it holds the lock within this process only (the
// threads still exclude each other) and says so in a trace line naming the file and the reason; it
// never reports the cross-process lock as held.
TEST_F(NamedLockTest, TheWaitingFormOnAnUnusableFileHoldsWithinTheProgramAndSaysSo) {
    for (const bool serving : {false, true}) {
        SCOPED_TRACE(serving ? "lock(between)" : "lock()");
        const std::string name = std::string("waiting-") + (serving ? "serving" : "blocking");
        const std::filesystem::path lockFile = platform::LockFilePath(name);
        std::filesystem::create_directory(lockFile);
        platform::TraceCapture trace;
        platform::NamedLock lock(name);
        if (serving) {
            lock.lock([] {});
        } else {
            lock.lock();
        }
        EXPECT_TRUE(trace.Contains(lockFile.string())) << trace.Text();
        EXPECT_TRUE(trace.Contains(std::strerror(EISDIR))) << trace.Text();
        EXPECT_TRUE(trace.Contains("held within this program only")) << trace.Text();
        EXPECT_EQ(lock.try_take().result, platform::LockTaking::Failed) << "this thread holds it only in-process";
        std::thread([&] { EXPECT_EQ(lock.try_take().result, platform::LockTaking::HeldElsewhere); }).join();
        lock.unlock();
        // Once the file can be used the lock is whole again.
        std::filesystem::remove(lockFile);
        lock.lock();
        EXPECT_EQ(lock.try_take().result, platform::LockTaking::Taken);
        lock.unlock();
        lock.unlock();
        EXPECT_TRUE(std::filesystem::is_regular_file(lockFile));
    }
}

// The machine's fs.protected_regular (0 to 2); none when it cannot be read. Tests only read it.
std::optional<int> ProtectedRegular() {
    std::ifstream in("/proc/sys/fs/protected_regular");
    int value = 0;
    if (!(in >> value)) return std::nullopt;
    return value;
}

// A lock file left by another user's program in the sticky lock folder: under fs.protected_regular the
// kernel refuses to open it with O_CREAT, root included, so it is opened as it is and locked; the lock
// still excludes two processes.
TEST_F(NamedLockTest, AnotherUsersLockFileIsTakenAsItIs) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a lock file to another user";
    const std::optional<int> protectedRegular = ProtectedRegular();
    if (!protectedRegular) GTEST_SKIP() << "fs.protected_regular cannot be read here";
    if (*protectedRegular == 0) {
        GTEST_SKIP() << "fs.protected_regular is 0 on this machine: an O_CREAT open of another user's file in "
                        "a sticky folder is not refused, so the case does not arise (tests never change the setting)";
    }
    constexpr uid_t kOther = 65534;
    std::filesystem::permissions(folder_, std::filesystem::perms::all | std::filesystem::perms::sticky_bit);
    for (const platform::LockFile kind : {platform::LockFile::Kept, platform::LockFile::RemovedWhenFree}) {
        SCOPED_TRACE(KindName(kind));
        const std::string name = std::string("other-user-") + KindName(kind);
        const std::filesystem::path lockFile = platform::LockFilePath(name);
        std::ofstream(lockFile).close();
        ASSERT_EQ(::chown(lockFile.c_str(), kOther, kOther), 0);
        ASSERT_EQ(::chmod(lockFile.c_str(), 0666), 0);

        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t holder = ::fork();
        ASSERT_GE(holder, 0);
        if (holder == 0) {
            platform::NamedLock held(name, kind);
            const char c = held.try_take().result == platform::LockTaking::Taken ? 'T' : 'F';
            (void)!::write(ready[1], &c, 1);
            for (;;) ::pause();  // until killed
        }
        char c = 0;
        ASSERT_EQ(::read(ready[0], &c, 1), 1);
        EXPECT_EQ(c, 'T') << "the other user's lock file could not be taken";
        platform::NamedLock lock(name, kind);
        const platform::LockAttempt attempt = lock.try_take();
        EXPECT_EQ(attempt.result, platform::LockTaking::HeldElsewhere) << attempt.error;
        ::kill(holder, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(holder, &status, 0), holder);
        ::close(ready[0]);
        ::close(ready[1]);
        ASSERT_EQ(lock.try_take().result, platform::LockTaking::Taken);
        lock.unlock();
    }
}

// New lock files are readable and writable by all whatever the umask: other users' programs take the
// same lock.
TEST_F(NamedLockTest, NewLockFilesAreOpenToAllWhateverTheUmask) {
    const mode_t umask = ::umask(077);
    platform::NamedLock fresh("fresh-under-umask");
    const bool taken = fresh.try_lock();
    ::umask(umask);
    ASSERT_TRUE(taken);
    struct stat st {};
    ASSERT_EQ(::stat(platform::LockFilePath("fresh-under-umask").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666u);
    fresh.unlock();
}

// One lock folder for every user: when the system's lock folder cannot be used the locks are refused
// there, never moved to a folder of the user's own ($XDG_RUNTIME_DIR, /tmp) where another user's copy
// would not see them.
TEST_F(NamedLockTest, AnUnusableSystemLockFolderIsARefusalNotAMove) {
    const int code = test_support::InOwnMountNamespace([&] {
        // The system's lock folder made read-only, in this child's own view of the mounts only.
        if (::mount("tmpfs", platform::kSystemLockFolder, "tmpfs", MS_RDONLY, "") != 0)
            return int{test_support::kNoMountNamespace};
        ::setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
        platform::SetLockFolder({});
        if (platform::LockFolder() != platform::kSystemLockFolder) return 1;
        platform::NamedLock lock("no-fallback", platform::LockFile::RemovedWhenFree);
        const platform::LockAttempt attempt = lock.try_take();
        if (attempt.result != platform::LockTaking::Failed) return 2;
        if (attempt.error.find(std::string(platform::kSystemLockFolder) + "/") == std::string::npos) return 3;
        return 0;
    });
    if (code == test_support::kNoMountNamespace)
        GTEST_SKIP()
            << "cannot mount over the system lock folder here (needs a mount namespace and the right to mount)";
    EXPECT_EQ(code, 0) << "1: the lock folder moved; 2: the lock was not refused; 3: the error does not name the file";
}

TEST(LockNameFor, ShortPlainAndDistinct) {
    const std::string longPath = "/" + std::string(5000, 'x') + "/station bay/bay.ini [drive1]";
    struct Case {
        std::string a, b;
    };
    for (const Case& c : {Case{longPath, longPath + "2"}, Case{"/a/b/bay.ini [drive1]", "/a/c/bay.ini [drive1]"},
                          Case{"/dev/sg2", "/dev/sg21"}}) {
        const std::string a = platform::LockNameFor("drive", c.a), b = platform::LockNameFor("drive", c.b);
        EXPECT_NE(a, b) << c.a;
        EXPECT_EQ(a, platform::LockNameFor("drive", c.a));
        EXPECT_LE(a.size(), 96u);
        EXPECT_EQ(a.rfind("drive-", 0), 0u) << a;
        EXPECT_EQ(a.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_."),
                  std::string::npos)
            << a;
    }
}

}  // namespace
