/*
 * Tests forms::WorkerThread. A worker is created suspended, started once, and its body receives
 * the worker itself. Synchronize runs a call on the GUI thread and hands its value back to the
 * body; it is served only while the GUI thread pumps, in PumpUntil, in Wait, or in the destructor.
 * RequestTerminate lets the body see Terminated and return on its own. Cancel unwinds the body and
 * ends it with kExitTerminated. An escaping exception gives kExitFailed and a trace line. ExitCode
 * reads kStillActive until the body ends.
 */
#include "forms/worker_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "forms/message_pump.h"
#include "platform/clock.h"
#include "platform/trace_sink.h"

namespace {

constexpr long long kPatienceMs = 60000;  // how long a state may take on a loaded machine; met states return at once
// Returned only when the body reached its end as expected, so a matching exit code proves the path
// taken.
constexpr std::uint32_t kDone = 729;

TEST(WorkerThread, SynchroniseReturnsTheGuiThreadsValueWhileTheGuiThreadWaitsPumping) {
    std::atomic<bool> mayFinish{false};
    forms::WorkerThread worker([&](forms::WorkerThread& self) -> std::uint32_t {
        // Gives 42 only if the call really ran on the GUI thread.
        const int value = self.Synchronize([] { return forms::IsGuiThread() ? 42 : -1; });
        while (!mayFinish) platform::Sleep(1);
        return value == 42 ? kDone : 0;
    });
    EXPECT_EQ(worker.ExitCode(), forms::WorkerThread::kStillActive);  // created suspended
    // Wait on a worker that was never started returns false instead of blocking.
    EXPECT_FALSE(worker.Wait());                                      // never started: nothing to wait for
    ASSERT_TRUE(worker.Start());
    EXPECT_FALSE(worker.Start());
    EXPECT_EQ(worker.ExitCode(), forms::WorkerThread::kStillActive);
    mayFinish = true;
    // Called on the GUI thread, Wait pumps, which serves the body's pending Synchronize.
    ASSERT_TRUE(worker.Wait(kPatienceMs));
    EXPECT_EQ(worker.ExitCode(), kDone);
}

TEST(WorkerThread, CancellationUnwindsTheBodyAndEndsItWith777) {
    std::atomic<bool> running{false}, unwound{false};
    struct Unwind {
        std::atomic<bool>& flag;
        ~Unwind() { flag = true; }
    };
    forms::WorkerThread worker([&](forms::WorkerThread&) -> std::uint32_t {
        Unwind guard{unwound};
        running = true;
        for (;;) platform::Sleep(1000);  // a worker's wait: returns only by cancellation
    });
    ASSERT_TRUE(worker.Start());
    while (!running) std::this_thread::yield();
    // A 10 ms wait times out with false while the body is still sleeping.
    EXPECT_FALSE(worker.Wait(10));
    EXPECT_EQ(worker.ExitCode(), forms::WorkerThread::kStillActive);
    worker.Cancel();
    ASSERT_TRUE(worker.Wait(kPatienceMs));
    EXPECT_EQ(worker.ExitCode(), forms::WorkerThread::kExitTerminated);
    EXPECT_TRUE(unwound);  // the body's own clean-up ran: the thread ended, it was not killed
}

TEST(WorkerThread, CancelledBeforeItBeganTheBodyNeverRuns) {
    bool ran = false;
    forms::WorkerThread worker([&](forms::WorkerThread&) -> std::uint32_t {
        ran = true;
        return kDone;
    });
    // Cancelling before Start still lets the thread start and end, but it ends as terminated
    // without entering the body.
    worker.Cancel();
    ASSERT_TRUE(worker.Start());
    ASSERT_TRUE(worker.Wait(kPatienceMs));
    EXPECT_EQ(worker.ExitCode(), forms::WorkerThread::kExitTerminated);
    EXPECT_FALSE(ran);
}

TEST(WorkerThread, APanelLoopEndsOnRequestWithOneLastSynchronisedCall) {
    int refreshes = 0;  // touched only on the GUI thread
    forms::WorkerThread panels([&](forms::WorkerThread& self) -> std::uint32_t {
        // Terminated only reports the request; the body leaves its loop itself and returns 0.
        while (!self.Terminated()) {
            self.Synchronize([&] { ++refreshes; });
            platform::Sleep(1);
        }
        self.Synchronize([&] { refreshes += 1000; });
        return 0;
    });
    ASSERT_TRUE(panels.Start());
    ASSERT_TRUE(forms::PumpUntil([&] { return refreshes >= 3; }, kPatienceMs));
    panels.RequestTerminate();
    ASSERT_TRUE(panels.Wait(kPatienceMs));
    // At least 3 loop refreshes plus the final 1000 show that the last Synchronize after the
    // request was still served.
    EXPECT_GE(refreshes, 1003);
    EXPECT_EQ(panels.ExitCode(), 0u);
}

// The body blocks in Synchronize forever, so a destructor that only waited would hang; it must
// serve events while it waits.
TEST(WorkerThread, DestroyingOnTheGuiThreadServesAPendingSynchroniseInsteadOfDeadlocking) {
    std::atomic<bool> inBody{false};
    std::atomic<int> syncs{0};
    auto worker = std::make_unique<forms::WorkerThread>([&](forms::WorkerThread& self) -> std::uint32_t {
        inBody = true;
        for (;;) {
            self.Synchronize([&] { ++syncs; });  // blocks until the GUI thread serves it
            platform::Sleep(1);
        }
    });
    ASSERT_TRUE(worker->Start());
    while (!inBody) std::this_thread::yield();
    worker.reset();  // cancels and waits while serving events
    SUCCEED();
}

TEST(WorkerThread, AnUnexpectedExceptionEndsTheWorkerWithTheFailureCode) {
    platform::TraceCapture capture;
    forms::WorkerThread worker([](forms::WorkerThread&) -> std::uint32_t { throw std::runtime_error("bug"); });
    ASSERT_TRUE(worker.Start());
    ASSERT_TRUE(worker.Wait(kPatienceMs));
    EXPECT_EQ(worker.ExitCode(), forms::WorkerThread::kExitFailed);
    // The exception's message is appended to a fixed trace prefix.
    EXPECT_EQ(capture.Text(), "######### - worker thread ended by an exception: bug\n");
}

TEST(WorkerThread, AWorkerWaitsForAnotherWithoutPumping) {
    forms::WorkerThread inner([](forms::WorkerThread&) -> std::uint32_t { return kDone; });
    forms::WorkerThread outer([&](forms::WorkerThread&) -> std::uint32_t {
        inner.Start();
        // The outer Wait runs off the GUI thread, so it waits without pumping; the inner body
        // needs no Synchronize.
        return inner.Wait() ? inner.ExitCode() : 0;
    });
    ASSERT_TRUE(outer.Start());
    ASSERT_TRUE(outer.Wait(kPatienceMs));
    EXPECT_EQ(outer.ExitCode(), kDone);
}

}  // namespace
