// Another program holding drive claims: a forked child that takes the claims' lock files with flock,
// as another station's run over the same bay holds them, until the object goes (the child's exit lets
// them go, as any ending of a program does). The child makes only async-signal-safe calls.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/drive_claims.h"
#include "platform/named_lock.h"

namespace test_support {

class ClaimsHeldByAnotherProgram {
  public:
    // Holds the claims on the drives reached by `paths` (pass-through paths).
    explicit ClaimsHeldByAnotherProgram(const std::vector<std::string>& paths) {
        std::vector<std::string> files;
        for (const std::string& path : paths) files.push_back(platform::LockFilePath(app::DriveClaimName(path)).string());
        if (::pipe(toParent_) != 0 || ::pipe(toChild_) != 0) return;
        child_ = ::fork();
        if (child_ == 0) {
            char c = 'L';
            for (const std::string& file : files) {
                const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
                if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) c = 'E';
            }
            (void)!::write(toParent_[1], &c, 1);
            (void)!::read(toChild_[0], &c, 1);  // held until the parent says so
            ::_exit(0);
        }
        char c = 0;
        holding_ = child_ > 0 && ::read(toParent_[0], &c, 1) == 1 && c == 'L';
    }
    ~ClaimsHeldByAnotherProgram() {
        if (child_ > 0) {
            (void)!::write(toChild_[1], "G", 1);
            ::waitpid(child_, nullptr, 0);
        }
        for (int fd : {toParent_[0], toParent_[1], toChild_[0], toChild_[1]}) {
            if (fd >= 0) ::close(fd);
        }
    }
    ClaimsHeldByAnotherProgram(const ClaimsHeldByAnotherProgram&) = delete;
    ClaimsHeldByAnotherProgram& operator=(const ClaimsHeldByAnotherProgram&) = delete;

    // Whether the child holds every claim it was given.
    bool Holding() const { return holding_; }

  private:
    int toParent_[2] = {-1, -1};
    int toChild_[2] = {-1, -1};
    pid_t child_ = -1;
    bool holding_ = false;
};

}  // namespace test_support
