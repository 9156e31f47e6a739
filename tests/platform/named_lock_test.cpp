#include "platform/named_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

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
