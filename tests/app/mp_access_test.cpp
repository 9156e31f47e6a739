// The enumeration's lock while another program holds it: a program told to end stops waiting for it
// (the GUI thread at a termination signal, a worker when it is cancelled) instead of waiting until the
// other program lets it go. The other program is a thread holding the lock for at most kHeldMs (a
// named lock excludes the threads of one program as it excludes other programs); a wait that outlives
// that hold ends with the lock and fails the test.
#include "app/mp_access.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include "forms/window_close.h"
#include "platform/cancel.h"
#include "platform/named_lock.h"
#include "support/scratch_folder.h"

namespace {

constexpr auto kHeldMs = std::chrono::milliseconds(20'000);  // a bound against a hang, not a speed

// Holds "QVMPAcess" from construction until destruction, or kHeldMs at most.
class HeldElsewhere {
  public:
    HeldElsewhere()
        : thread_([this] {
              platform::NamedLock lock("QVMPAcess");
              lock.lock();
              std::unique_lock guard(mutex_);
              holding_ = true;
              changed_.notify_all();
              changed_.wait_for(guard, kHeldMs, [this] { return letGo_; });
              holding_ = false;
              guard.unlock();
              lock.unlock();
          }) {
        std::unique_lock guard(mutex_);
        changed_.wait(guard, [this] { return holding_; });
    }
    ~HeldElsewhere() {
        {
            std::lock_guard guard(mutex_);
            letGo_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    bool Holding() {
        std::lock_guard guard(mutex_);
        return holding_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool holding_ = false, letGo_ = false;
    std::thread thread_;
};

// The GUI thread's wait with another program holding the lock and a termination signal coming while it
// waits: the child process's exit code, 0 when the wait ended without the lock while still held.
[[noreturn]] void WaitWithASignalComing() {
    const test_support::ScratchFolder scratch("qv_mp_access_gui");
    platform::SetLockFolder(scratch.Path());
    int argc = 1;
    char name[] = "test_app";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    bool held = true;
    bool stillHolding = false;
    {
        HeldElsewhere other;
        QTimer::singleShot(0, [] { forms::CloseOnTerminationSignal(); });  // served by the wait
        {
            const app::MpAccessGuard guard;
            held = guard.Held();
        }
        stillHolding = other.Holding();
    }
    std::_Exit(!held && stillHolding ? 0 : 2);
}

// On the GUI thread: a termination signal while the enumeration waits ends the wait without the lock.
// Run in a child process: the signal's close lasts for the process.
TEST(MpAccessDeathTest, ATerminationSignalEndsTheGuiThreadsWait) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(WaitWithASignalComing(), ::testing::ExitedWithCode(0), "");
}

// On a worker: a cancelled worker's wait ends with platform::Cancelled, as its sleeps do.
TEST(MpAccess, ACancelledWorkersWaitEnds) {
    const test_support::ScratchFolder scratch("qv_mp_access_worker");
    platform::SetLockFolder(scratch.Path());
    HeldElsewhere other;
    auto token = std::make_shared<platform::CancelToken>();
    std::atomic<int> outcome{0};  // 1 held, 2 cancelled
    std::thread worker([&] {
        const platform::ScopedCancelToken scoped(token);
        try {
            const app::MpAccessGuard guard;
            outcome = 1;
        } catch (const platform::Cancelled&) {
            outcome = 2;
        }
    });
    token->Cancel();
    worker.join();
    EXPECT_EQ(outcome, 2) << "the worker waited for the lock until the other program let it go";
    EXPECT_TRUE(other.Holding());
    platform::SetLockFolder({});
}

}  // namespace
