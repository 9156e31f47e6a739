// Drive claims held by another program, for tests of what this program does with such drives.
// ClaimsHeldByAnotherProgram forks a child that takes the drives' lock files (flock, as every program
// does) and holds them until the object ends; the lock files' names are found before the fork, by
// this process (an emulated bay's drives are named by this process's bay). AnotherProgramTakes asks,
// as another program would, whether a drive's claim can be taken now (a second holder of the lock
// file in this process excludes and is excluded as another program is).
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/named_lock.h"
#include "transport/drive_claims.h"

namespace test_support {

class ClaimsHeldByAnotherProgram {
  public:
    explicit ClaimsHeldByAnotherProgram(const std::vector<std::string>& paths) {
        std::vector<std::string> files;
        for (const std::string& path : paths) {
            files.push_back(platform::LockFilePath(transport::DriveClaimName(path)).string());
        }
        int toParent[2], toChild[2];
        if (::pipe(toParent) != 0 || ::pipe(toChild) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            // Only async-signal-safe calls in the child of a threaded program.
            char c = 'L';
            for (const std::string& file : files) {
                const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
                if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) c = 'E';
            }
            (void)!::write(toParent[1], &c, 1);
            (void)!::read(toChild[0], &c, 1);                              // held until the parent says so
            for (const std::string& file : files) ::unlink(file.c_str());  // as a holder that ends
            ::_exit(0);
        }
        ::close(toParent[1]);
        ::close(toChild[0]);
        go_ = toChild[1];
        char c = 0;
        holding_ = pid_ > 0 && ::read(toParent[0], &c, 1) == 1 && c == 'L';
        ::close(toParent[0]);
    }
    ~ClaimsHeldByAnotherProgram() {
        if (go_ >= 0) {
            (void)!::write(go_, "G", 1);
            ::close(go_);
        }
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    }
    ClaimsHeldByAnotherProgram(const ClaimsHeldByAnotherProgram&) = delete;
    ClaimsHeldByAnotherProgram& operator=(const ClaimsHeldByAnotherProgram&) = delete;
    // Whether the child holds every claim it was given.
    bool Holding() const { return holding_; }

  private:
    pid_t pid_ = -1;
    int go_ = -1;
    bool holding_ = false;
};

// What another program gets when it asks for the claim of the drive reached by `path` now.
inline platform::LockTaking AnotherProgramTakes(const std::string& path) {
    platform::ProcessFileLock other(transport::DriveClaimName(path));
    return other.try_take().result;  // let go when `other` ends
}

// Another program's hold on the claim of the drive reached by `path`, for the object's life.
class ClaimHeldElsewhere {
  public:
    explicit ClaimHeldElsewhere(const std::string& path)
        : lock_(transport::DriveClaimName(path)), taking_(lock_.try_take().result) {}
    platform::LockTaking Taking() const { return taking_; }

  private:
    platform::ProcessFileLock lock_;
    platform::LockTaking taking_;
};

}  // namespace test_support
