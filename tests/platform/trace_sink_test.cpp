/*
 * Tests the process-wide trace sink. Lines given to WriteTrace wait in a buffer and reach the
 * trace file only when the buffer fills, when a new line arrives once the oldest waiting line has
 * reached the age limit, on FlushTrace, when the sink or its rules change, at a normal exit, or
 * from the background flusher. The TraceFile fixture saves the current file rules and drives time
 * through a VirtualClock installed by ScopedClock. After each test it switches to a discarding
 * sink and restores the rules. The remaining tests check captures, whether lines are heard, and
 * the environment switch that only the exact text "1" turns on.
 */
#include "platform/trace_sink.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/clock.h"

namespace {

// Reads the file as raw bytes. A file that does not exist gives an empty string, which the tests
// treat as "nothing written yet".
std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// A trace file with the real-time flusher off and the given rules; everything back as it was after.
class TraceFile : public ::testing::Test {
  protected:
    // Saves the rules before any test changes them, and removes a leftover file so every test
    // starts with no file.
    void SetUp() override {
        saved_ = platform::CurrentTraceFileRules();
        std::filesystem::remove(path_);
    }
    // The order matters: TraceToNothing first writes whatever still waits into the file, then the
    // saved rules come back, and only then is the file deleted.
    void TearDown() override {
        platform::TraceToNothing();
        platform::SetTraceFileRules(saved_);
        std::filesystem::remove(path_);
    }
    // The third rule is false, so the real-time flusher stays off and bytes reach the file only
    // through writes, flushes and sink changes. A failed ASSERT here ends only this helper, not
    // the test.
    void Open(std::size_t bufferBytes, std::uint64_t maxAgeMs) {
        platform::SetTraceFileRules({bufferBytes, maxAgeMs, false});
        ASSERT_TRUE(platform::TraceToFile(path_.string()));
    }
    std::string File() const { return ReadAll(path_); }

    // The process id in the name keeps concurrent runs of the test binary from sharing one file.
    std::filesystem::path path_ =
        std::filesystem::temp_directory_path() / ("qv_trace_sink_" + std::to_string(::getpid()) + ".log");
    platform::TraceFileRules saved_;
    // Declared before useClock_, so the clock is built first and outlives the scope that installs
    // it. Ages then change only through Advance.
    platform::VirtualClock clock_{1000};
    platform::ScopedClock useClock_{clock_};
};

// The buffer holds 20 bytes. The first line (11 bytes) waits; adding the 9-byte line reaches 20,
// so both are written together. "x\n" then waits until FlushTrace.
TEST_F(TraceFile, LinesWaitUntilTheBufferFills) {
    Open(20, 60 * 1000);
    platform::WriteTrace("0123456789\n");  // 11 bytes
    EXPECT_EQ(File(), "");
    platform::WriteTrace("abcdefgh\n");  // 20 bytes: full
    EXPECT_EQ(File(), "0123456789\nabcdefgh\n");
    platform::WriteTrace("x\n");
    EXPECT_EQ(File(), "0123456789\nabcdefgh\n");
    platform::FlushTrace();
    EXPECT_EQ(File(), "0123456789\nabcdefgh\nx\n");
}

// With a 200 ms age: "one" is written at 1000, "two" at 1199 is 199 old and stays. "three" comes
// at 1200, when "one" is 200 old, so all three go. Later, "four" at 1700 and "five" at 1850 wait;
// "six" at 1910 finds "four" 210 old.
TEST_F(TraceFile, ALineComingAfterTheAgeLimitWritesEverythingWaiting) {
    Open(1 << 20, 200);
    platform::WriteTrace("one\n");
    clock_.Advance(199);
    platform::WriteTrace("two\n");
    EXPECT_EQ(File(), "");
    clock_.Advance(1);
    platform::WriteTrace("three\n");
    EXPECT_EQ(File(), "one\ntwo\nthree\n");
    // The age counts from the oldest waiting line, not from the last write.
    clock_.Advance(500);
    platform::WriteTrace("four\n");
    clock_.Advance(150);
    platform::WriteTrace("five\n");
    EXPECT_EQ(File(), "one\ntwo\nthree\n");
    clock_.Advance(60);
    platform::WriteTrace("six\n");
    EXPECT_EQ(File(), "one\ntwo\nthree\nfour\nfive\nsix\n");
}

// The buffer is large enough that only the sink switch writes. "captured" goes to the capture
// alone while it lives, and never into the file.
TEST_F(TraceFile, SwitchingTheSinkWritesWhatWaitsAndCapturesSeeEveryLine) {
    Open(1 << 20, 60 * 1000);
    platform::WriteTrace("kept\n");
    {
        platform::TraceCapture capture;
        platform::WriteTrace("captured\n");
        EXPECT_EQ(capture.Text(), "captured\n");
    }
    platform::WriteTrace("after\n");
    EXPECT_EQ(File(), "");
    platform::TraceToNothing();
    EXPECT_EQ(File(), "kept\nafter\n");
    // Reopening appends; changing the rules writes what waits under the old ones.
    ASSERT_TRUE(platform::TraceToFile(path_.string()));
    platform::WriteTrace("again\n");
    // Setting rules equal to the current ones still writes what waits.
    platform::SetTraceFileRules({1 << 20, 60 * 1000, false});
    EXPECT_EQ(File(), "kept\nafter\nagain\n");
}

// EXPECT_EXIT runs the block in a child process. The file the child leaves behind when it exits is
// then read here, in the parent.
TEST_F(TraceFile, ANormalExitWritesWhatWaits) {
    Open(1 << 20, 60 * 1000);
    EXPECT_EXIT(
        {
            platform::WriteTrace("last words\n");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(File(), "last words\n");
}

TEST_F(TraceFile, TheBackgroundFlusherWritesAnIdleSinksLines) {
    // An age limit of 1 with the flusher on, and no clock advance: only the flusher can write
    // "idle".
    platform::SetTraceFileRules({1 << 20, 1, true});
    ASSERT_TRUE(platform::TraceToFile(path_.string()));
    platform::WriteTrace("idle\n");
    // Real time: the flusher wakes every millisecond; bounded so a stuck flusher fails, not hangs.
    for (int i = 0; i < 5000 && File().empty(); ++i) ::usleep(1000);
    EXPECT_EQ(File(), "idle\n");
}

// The programs' switch: only the exact text "1" brings the traces to the terminal.
// Lines are unheard only while the sink discards them and no capture takes them.
TEST_F(TraceFile, LinesAreUnheardOnlyWhileDiscardedWithoutACapture) {
    // Nested captures keep lines heard until the outer one ends. File and stderr sinks are heard
    // without any capture.
    platform::TraceToNothing();
    EXPECT_FALSE(platform::TraceHeard());
    {
        platform::TraceCapture capture;
        EXPECT_TRUE(platform::TraceHeard());
        {
            platform::TraceCapture inner;
            EXPECT_TRUE(platform::TraceHeard());
        }
        EXPECT_TRUE(platform::TraceHeard());
    }
    EXPECT_FALSE(platform::TraceHeard());
    Open(1024, 1000);
    EXPECT_TRUE(platform::TraceHeard());
    platform::TraceToStderr();
    EXPECT_TRUE(platform::TraceHeard());
    platform::TraceToNothing();
    EXPECT_FALSE(platform::TraceHeard());
}

// A null value stands for an unset variable. Any whitespace, extra digit or word is off.
TEST(TraceSwitch, OnlyExactlyOneIsOn) {
    struct Case {
        const char* value;
        bool on;
    };
    for (const Case& c : {Case{nullptr, false}, Case{"1", true}, Case{"", false}, Case{"0", false}, Case{"2", false},
                          Case{"01", false}, Case{"11", false}, Case{" 1", false}, Case{"1 ", false},
                          Case{"1\n", false}, Case{"true", false}, Case{"yes", false}, Case{"on", false}}) {
        EXPECT_EQ(platform::TraceSwitchOn(c.value), c.on) << (c.value != nullptr ? c.value : "(unset)");
    }
}

// What a program's start does with the environment: lines reach stderr with the switch on, and
// nowhere with it off or unset.
TEST(TraceSwitch, TheEnvironmentDecidesWhetherLinesReachStderr) {
    namespace fs = std::filesystem;
    const fs::path out = fs::temp_directory_path() / ("qv_trace_switch_" + std::to_string(::getpid()) + ".err");
    // A copy is kept because setenv and unsetenv below may invalidate the pointer getenv returned.
    const char* before = std::getenv(platform::kTraceSwitchVariable);
    const std::string saved = before != nullptr ? before : "";
    struct Case {
        const char* value;  // null: unset
        bool on;
    };
    for (const Case& c : {Case{"1", true}, Case{nullptr, false}, Case{"0", false}, Case{"yes", false}}) {
        if (c.value != nullptr) {
            ::setenv(platform::kTraceSwitchVariable, c.value, 1);
        } else {
            ::unsetenv(platform::kTraceSwitchVariable);
        }
        // Flushing first keeps earlier stderr output out of the capture file.
        std::fflush(stderr);
        // A duplicate of the real stderr, so it can be put back after each case.
        const int keep = ::dup(STDERR_FILENO);
        const int file = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(file, 0);
        ::dup2(file, STDERR_FILENO);
        ::close(file);
        // TraceToTerminalWhenAsked reads the variable and reports whether it turned the terminal
        // sink on.
        const bool on = platform::TraceToTerminalWhenAsked();
        platform::WriteTrace("######### - traced\n");
        std::fflush(stderr);
        ::dup2(keep, STDERR_FILENO);
        ::close(keep);
        // Every case ends with the stderr sink, so each one starts from the same sink whatever the
        // previous case chose.
        platform::TraceToStderr();
        EXPECT_EQ(on, c.on) << (c.value != nullptr ? c.value : "(unset)");
        // The file holds the line only when the switch was on; otherwise the line went nowhere.
        EXPECT_EQ(ReadAll(out), c.on ? "######### - traced\n" : "") << (c.value != nullptr ? c.value : "(unset)");
    }
    // Puts the variable back as it was, including unset.
    if (before != nullptr) {
        ::setenv(platform::kTraceSwitchVariable, saved.c_str(), 1);
    } else {
        ::unsetenv(platform::kTraceSwitchVariable);
    }
    fs::remove(out);
}

}  // namespace
