// "QVMPAcess", the named lock that makes enumerations and panel repaints exclusive, in this
// program and between two running copies. Owned recursively: a repaint inside an enumeration takes
// it again. On the GUI thread the wait serves events between attempts (still without a time
// limit), so a fixture worker holding the lock can have its calls run on the GUI thread; a
// termination signal (forms::TerminationSignalled) ends that wait without the lock, so a program told
// to end never waits for another program to let the lock go: Held() is then false and the caller does
// nothing. On a worker with a cancellation token the wait ends when the worker is cancelled
// (platform::Cancelled is thrown, as from a worker's sleep); on any other thread it waits. A lock file
// that cannot be used holds it within this program only, with a trace line (platform::NamedLock::lock).
#pragma once

namespace app {

class MpAccessGuard {
  public:
    MpAccessGuard();
    ~MpAccessGuard();
    MpAccessGuard(const MpAccessGuard&) = delete;
    MpAccessGuard& operator=(const MpAccessGuard&) = delete;

    // False only when a termination signal ended the wait on the GUI thread.
    bool Held() const { return held_; }

  private:
    bool held_ = true;
};

}  // namespace app
