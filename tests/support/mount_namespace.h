// Running a piece of a test in a child process with a mount namespace of its own, so it can mount a
// tiny or read-only file system, or bind one folder onto another, without touching the machine's
// mounts: they vanish with the child. The child is a fork, so `body` reports by its return value (the
// child's exit code), not by test assertions.
#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace test_support {

// The exit code of a child that could not have a mount namespace of its own (no privilege for it).
inline constexpr int kNoMountNamespace = 77;

// Runs `body` in the child and returns its exit code (-1 when it did not exit).
inline int InOwnMountNamespace(const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            ::_exit(kNoMountNamespace);
        ::_exit(body());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace test_support
