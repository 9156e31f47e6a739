// Closing the program, as an operator or the session does it: the process ends, after the writes its
// close makes (the yield counters in "RAVEZ.log", the settings, the bay's kept drive state). Each test
// runs the program as a child process on its own copy of the demo station; a child that outlives its
// bound is killed and the test fails.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/named_lock.h"
#include "support/child_program.h"

namespace {

namespace fs = std::filesystem;

// Bounds against a hang, not speed targets: generous enough for a machine loaded on every core, where a
// start or a close takes many times what it takes on a quiet one.
constexpr std::chrono::seconds kReadyWithin{180};
constexpr std::chrono::seconds kEndWithin{120};
// A signal's close never waits for an operator: a box or a question would keep it waiting for ever,
// which this bound catches.
constexpr std::chrono::seconds kSignalEndWithin{120};

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::size_t Count(const std::string& text, const std::string& piece) {
    std::size_t n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++n;
    return n;
}

using test_support::ChildProgram;
using test_support::ProgramStation;

// `program` placed on the station and started offscreen on its bay. With `traced`, the test follows it
// by its traces, collected in a file beside the station; without, traces are not asked for, the
// test follows the operator's lines on standard output and standard error must stay empty.
// Qt's messages carry this prefix, so the test can tell them apart.
constexpr const char* kQtPrefix = "qt: ";

ChildProgram Start(const ProgramStation& station, const fs::path& program, const std::vector<std::string>& args,
                   bool traced) {
    const fs::path runtime = station.Root() / "runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    std::vector<std::pair<std::string, std::string>> set{{"KESTRANE_BAY", station.Bay().string()},
                                                         {"QT_QPA_PLATFORM", "offscreen"},
                                                         {"QT_MESSAGE_PATTERN", std::string(kQtPrefix) + "%{message}"},
                                                         {"XDG_RUNTIME_DIR", runtime.string()}};
    if (traced) set.emplace_back("KESTRANE_TRACE", "1");
    return ChildProgram(station.Place(program), args, station.Folder(),
                        test_support::EnvironmentWith(set, {"KESTRANE_TRACE"}), station.Root() / "stderr.txt");
}

// Standard error without what the offscreen platform says of itself (it lacks what a desktop's window
// system has: "This plugin does not support raise()"); a desktop session never sees those lines.
std::string ErrorsBesidesTheTestPlatform(const ChildProgram& child) {
    std::istringstream in(child.Errors());
    std::string kept;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(std::string(kQtPrefix) + "This plugin does not support ", 0) != 0) kept += line + "\n";
    }
    return kept;
}

// What every close must leave behind.
void ExpectTheWritesOfClose(const ProgramStation& station) {
    const std::string yield = ReadText(station.Folder() / "log" / "RAVEZ.log");
    EXPECT_NE(yield.find("[TestRecord]"), std::string::npos) << yield;
    EXPECT_NE(yield.find("TotalTestCount="), std::string::npos) << yield;
    EXPECT_NE(yield.find("NumberOfPass="), std::string::npos) << yield;
    EXPECT_TRUE(fs::is_directory(station.Bay() / "state")) << "the bay keeps its drives' state";
}

void ExpectEndedWithZero(ChildProgram& child, std::chrono::seconds within = kEndWithin) {
    const std::optional<int> status = child.WaitForEnd(within);
    ASSERT_TRUE(status) << "still running " << within.count() << " s after its close; output:\n"
                        << child.Output() << "errors:\n"
                        << child.ErrorsTail();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status << "\n" << child.ErrorsTail();
}

// A bay of two drives seated in a fixture board's first two slots and nothing else, so each powered
// slot brings exactly one drive onto the station and the fixture's linking ends.
const char* const kFixtureBay =
    "[Bay]\nKeepState=1\n"
    "[RootHub1]\nBus=2\nSpeed=usb3\nPorts=4\n"
    "[Hub1]\nId=2-1\nPorts=8\n"
    "[Drive1]\nId=2-1.1\nBridge=jmicron\nChip=0583\n"
    "[Drive2]\nId=2-1.2\nBridge=asmedia\n"
    "[Fixture1]\nId=2-3\nSlot1=Drive1\nSlot2=Drive2\n";

// Once the fixture window was opened (idle, or after its current test), each way of closing the
// program. A signal closes it with nobody at the windows: the operator answers no box at all, so a
// question or a box would keep the program waiting; the fixture window's close does what its Yes
// does. The operator's own closes ask "Exit Auto MP ?", answered Yes. Either way nothing reaches
// standard error (a notifier left on a closed descriptor would warn there at the end, after the
// fixture window's exit).
struct CloseWay {
    const char* name;
    const char* fixture;  // "test" or "open" (operator/operator_script.cpp)
    const char* then;     // the operator's way of closing
    int signal = 0;       // sent once the operator is ready (0: none)
    int signalCount = 1;  // the signal again at once, while the first one's close goes on
    const char* readyLine = "ready";
    int boxes = 0;  // "Exit Auto MP ?" shown (the only box any way may show)
};

void PrintTo(const CloseWay& way, std::ostream* os) {
    *os << way.name;
}

class CloseWithTheFixtureWindow : public ::testing::TestWithParam<CloseWay> {};

TEST_P(CloseWithTheFixtureWindow, EndsTheProcessAfterItsWritesAskingNothingAfterASignal) {
    const CloseWay& way = GetParam();
    const ProgramStation station("qv_close", kFixtureBay);
    const bool operatorAnswers = way.signal == 0;
    const std::vector<std::string> args{std::string("--fixture=") + way.fixture, std::string("--then=") + way.then,
                                        operatorAnswers ? "--answers=all" : "--answers=none"};
    ChildProgram child = Start(station, KESTRANE_OPERATED, args, false);
    ASSERT_TRUE(child.Started());
    if (way.signal != 0) {
        ASSERT_TRUE(child.WaitForLine(way.readyLine, kReadyWithin)) << child.Output() << child.ErrorsTail();
        for (int i = 0; i < way.signalCount; ++i) child.Signal(way.signal);
    }
    ExpectEndedWithZero(child, way.signal != 0 ? kSignalEndWithin : kEndWithin);
    const std::string& out = child.Output();
    if (std::string(way.fixture) == "test") {
        EXPECT_NE(out.find("*****Electric detect***** | 0-M.2 is 120.00(mA) | 1-M.2 is 120.00(mA)"), std::string::npos)
            << "the current test ran before the close:\n"
            << out;
        // The fixture window's close saved its keys (the check box ticked for the test).
        EXPECT_NE(ReadText(station.Folder() / "RIVIDO.ini").find("RuzeVeElecDetect=1\r\n"), std::string::npos);
    }
    EXPECT_EQ(Count(out, "box: Exit Auto MP ?\n"), static_cast<std::size_t>(way.boxes)) << out;
    EXPECT_EQ(Count(out, "box: "), static_cast<std::size_t>(way.boxes)) << "no other box:\n" << out;
    ExpectTheWritesOfClose(station);
    EXPECT_EQ(ErrorsBesidesTheTestPlatform(child), "") << "standard error without traces asked for";
}

INSTANTIATE_TEST_SUITE_P(
    Ways, CloseWithTheFixtureWindow,
    ::testing::Values(CloseWay{"SigtermAfterItsTest", "test", "signal", SIGTERM},
                      CloseWay{"SigintAfterItsTest", "test", "signal", SIGINT},
                      CloseWay{"SighupWhileItIdles", "open", "signal", SIGHUP},
                      CloseWay{"TwoSigtermsWhileItIdles", "open", "signal", SIGTERM, 2},
                      // The operator's own exit asks; a signal then closes the box and the program.
                      CloseWay{"SigtermWhileTheOperatorIsAsked", "test", "fixture-ask", SIGTERM, 1, "asked", 1},
                      CloseWay{"MainWindowClose", "test", "close", 0, 1, "", 1},
                      CloseWay{"FixtureExitThenMainWindow", "test", "fixture-exit", 0, 1, "", 1}),
    [](const ::testing::TestParamInfo<CloseWay>& info) { return std::string(info.param.name); });

// A station folder taken away under a running program (its Para file with it), then the signal: the
// close's copy of the controls into the records cannot load the Para file, and says so on standard
// error instead of in a box nobody answers; the rest of the close goes on.
TEST(CloseOnASignal, GoesOnWhenTheParaFileWasRemoved) {
    const ProgramStation station("qv_close", kFixtureBay);
    ChildProgram child =
        Start(station, KESTRANE_OPERATED, {"--fixture=open", "--then=signal", "--answers=none"}, false);
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(child.WaitForLine("ready", kReadyWithin)) << child.Output() << child.ErrorsTail();
    fs::remove_all(station.Folder() / "PARA");
    child.Signal(SIGTERM);
    ExpectEndedWithZero(child, kSignalEndWithin);
    EXPECT_EQ(Count(child.Output(), "box: "), 0u) << child.Output();
    // The close's message, in its own line; nothing from Qt.
    EXPECT_NE(("\n" + child.Errors()).find("\nPlease check Para.ini(18)\n"), std::string::npos) << child.Errors();
    EXPECT_EQ(ErrorsBesidesTheTestPlatform(child).find(kQtPrefix), std::string::npos) << child.Errors();
    ExpectTheWritesOfClose(station);
}

// A signal while START's run goes on, the fixture window open: the run is stopped as Stop stops it
// (each drive's MP log row written with the stop's code), then the program closes.
TEST(CloseOnASignal, StopsARunFirst) {
    const ProgramStation station("qv_close");
    ChildProgram child = Start(station, KESTRANE_OPERATED, {"--fixture=open", "--then=run", "--answers=none"}, false);
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(child.WaitForLine("running", kReadyWithin)) << child.Output() << child.ErrorsTail();
    child.Signal(SIGTERM);
    ExpectEndedWithZero(child, kSignalEndWithin);
    EXPECT_EQ(Count(child.Output(), "box: "), 0u) << child.Output();
    ExpectTheWritesOfClose(station);
    std::string rows;
    for (const auto& entry : fs::directory_iterator(station.Folder() / "log")) {
        if (entry.path().extension() == ".txt") rows += ReadText(entry.path());
    }
    EXPECT_GE(Count(rows, "\tS00\t"), 1u) << "the run's rows, stopped:\n" << rows;
    EXPECT_EQ(ErrorsBesidesTheTestPlatform(child), "") << "standard error without traces asked for";
}

// The program itself, as shipped: a session's end or Ctrl-C while it idles on the demo station.
class SignalToTheProgram : public ::testing::TestWithParam<int> {};

TEST_P(SignalToTheProgram, EndsItAfterItsWrites) {
    const ProgramStation station("qv_close");
    ChildProgram child = Start(station, KESTRANE_PROGRAM, {}, true);
    ASSERT_TRUE(child.Started());
    // Up once its first enumeration has counted the bay's drives.
    ASSERT_TRUE(child.WaitForTrace("g_nPortConnectedNum = ", kReadyWithin)) << child.ErrorsTail();
    child.Signal(GetParam());
    ExpectEndedWithZero(child);
    ExpectTheWritesOfClose(station);
}

// A settings file whose serial-number counter was emptied or taken out by hand, before the program
// read it or while it idles: the close on a signal puts none back (neither the number it last read
// nor the built-in one), so the next START is refused rather than burning numbers again.
TEST(CloseOnASignal, PutsNoSerialNumberCounterBackIntoTheSettingsFile) {
    struct Case {
        const char* name;
        bool beforeStart;
        bool emptied;
    };
    for (const Case& c : {Case{"emptied before the start", true, true}, Case{"taken out before the start", true, false},
                          Case{"emptied while it idles", false, true}, Case{"taken out while it idles", false, false}}) {
        SCOPED_TRACE(c.name);
        const ProgramStation station("qv_close");
        const fs::path ini = station.Folder() / "RIVIDO.ini";
        const auto edit = [&] {
            std::string text = ReadText(ini);
            const std::size_t at = text.find("\nSerialNum=");
            ASSERT_NE(at, std::string::npos);
            const std::size_t end = text.find('\n', at + 1);
            if (c.emptied) {
                text.replace(at + 1, end - at, "SerialNum=\r\n");
            } else {
                text.erase(at + 1, end - at);
            }
            std::ofstream(ini, std::ios::binary | std::ios::trunc) << text;
        };
        if (c.beforeStart) edit();
        ChildProgram child = Start(station, KESTRANE_PROGRAM, {}, true);
        ASSERT_TRUE(child.Started());
        ASSERT_TRUE(child.WaitForTrace("g_nPortConnectedNum = ", kReadyWithin)) << child.ErrorsTail();
        if (!c.beforeStart) edit();
        child.Signal(SIGTERM);
        ExpectEndedWithZero(child);
        const std::string text = ReadText(ini);
        if (c.emptied) {
            EXPECT_NE(text.find("\nSerialNum=\r\n"), std::string::npos) << text;
        } else {
            EXPECT_EQ(text.find("\nSerialNum="), std::string::npos) << text;
        }
        EXPECT_NE(text.find("\nSerialNumPrefix="), std::string::npos) << "the rest of the file is kept";
    }
}

// A signal while the start-up's disk listing waits for another program that holds the listing's lock
// ("VEZUVOrovu", held here by the test as such a program would): the wait ends, nothing is listed, and
// the program closes as ever while the other program still holds the lock.
TEST(CloseOnASignal, EndsTheWaitForAnotherProgramsDiskListing) {
    const ProgramStation station("qv_close");
    platform::NamedLock listing("VEZUVOrovu");
    std::unique_lock held(listing);
    ChildProgram child = Start(station, KESTRANE_PROGRAM, {}, true);
    ASSERT_TRUE(child.Started());
    // The count of USB ports comes just before the listing.
    ASSERT_TRUE(child.WaitForTrace("TotalUSBPortCount = ", kReadyWithin)) << child.ErrorsTail();
    child.Signal(SIGTERM);
    ExpectEndedWithZero(child, kSignalEndWithin);
    EXPECT_NE(child.Errors().find("the wait for another program's listing ended"), std::string::npos)
        << child.ErrorsTail();
    ExpectTheWritesOfClose(station);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalToTheProgram, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGTERM ? "Sigterm" : "Sigint");
                         });

}  // namespace

// Started as `nohup kestrane &` starts it, with SIGHUP ignored: the program keeps it ignored, so the
// terminal's hangup leaves it running; SIGTERM still closes it as ever.
TEST(CloseOnASignal, AHangupIgnoredAtTheStartStaysIgnored) {
    const ProgramStation station("qv_close", kFixtureBay);
    struct sigaction ignore {};
    struct sigaction before {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ASSERT_EQ(::sigaction(SIGHUP, &ignore, &before), 0);  // the child inherits the ignored SIGHUP
    ChildProgram child =
        Start(station, KESTRANE_OPERATED, {"--fixture=open", "--then=signal", "--answers=none"}, false);
    ::sigaction(SIGHUP, &before, nullptr);
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(child.WaitForLine("ready", kReadyWithin)) << child.Output() << child.ErrorsTail();
    EXPECT_TRUE(child.Ignores(SIGHUP)) << "the hangup the program was started without is still ignored";
    EXPECT_FALSE(child.Catches(SIGHUP));
    EXPECT_TRUE(child.Catches(SIGTERM));
    EXPECT_TRUE(child.Catches(SIGINT));
    child.Signal(SIGHUP);  // discarded by the kernel: nothing is left pending to close the program
    EXPECT_FALSE(child.WaitForEnd(std::chrono::milliseconds(0))) << "the hangup ended the program";
    child.Signal(SIGTERM);
    ExpectEndedWithZero(child, kSignalEndWithin);
    EXPECT_EQ(Count(child.Output(), "box: "), 0u) << child.Output();
    ExpectTheWritesOfClose(station);
}

// A log folder that cannot be created ends the start: the box names the folder and the system's reason,
// and the program ends non-zero, as every failure does.
TEST(StartFailure, ALogFolderThatCannotBeCreatedSaysWhereAndWhyAndEndsNonZero) {
    const ProgramStation station("qv_close");
    std::ofstream(station.Folder() / "blocker") << "a file where the log folder's parent should be";
    const fs::path settings = station.Folder() / "RIVIDO.ini";
    std::string ini = ReadText(settings);
    const std::size_t at = ini.find("LogPath=log");
    ASSERT_NE(at, std::string::npos);
    const fs::path log = station.Folder() / "blocker" / "log";
    ini.replace(at, std::string("LogPath=log").size(), "LogPath=" + log.string());
    std::ofstream(settings, std::ios::binary | std::ios::trunc) << ini;
    ChildProgram child = Start(station, KESTRANE_OPERATED, {"--then=close"}, false);
    ASSERT_TRUE(child.Started());
    const std::optional<int> status = child.WaitForEnd(kEndWithin);
    ASSERT_TRUE(status) << "still running:\n" << child.Output() << child.ErrorsTail();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) != 0) << "status " << *status;
    EXPECT_NE(child.Output().find("box: Cannot create log directory.\n" + log.string() + ": " +
                                  std::error_code(ENOTDIR, std::generic_category()).message()),
              std::string::npos)
        << child.Output();
}
