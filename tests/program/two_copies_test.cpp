// Two copies of Kestrane on one station PC: one copy per program folder (a second start in a folder
// where one runs refuses, changes no file and ends non-zero; a copy killed outright leaves the folder
// free), copies in two folders over one bay never run a drive both at once, and copies sharing one
// settings file never burn a serial number twice. Each test runs the
// programs as child processes on copies of the demo station; a child that outlives its bound is killed
// and the test fails.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/folder_guard.h"
#include "platform/named_lock.h"
#include "support/child_program.h"

namespace {

namespace fs = std::filesystem;

using test_support::ChildProgram;
using test_support::ProgramStation;

// Bounds against a hang, not speed targets: generous enough for a machine loaded on every core.
constexpr std::chrono::seconds kReadyWithin{180};
constexpr std::chrono::seconds kEndWithin{120};
constexpr std::chrono::seconds kRunWithin{300};

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// `program` placed on the station (once: two copies run one file) and started offscreen on `bay`, its
// traces collected in `errors` beside the station.
ChildProgram Start(const ProgramStation& station, const fs::path& program, const std::vector<std::string>& args,
                   const fs::path& bay, const std::string& errors) {
    const fs::path placed = station.Folder() / program.filename();
    return ChildProgram(
        fs::exists(placed) ? placed : station.Place(program), args, station.Folder(),
        test_support::EnvironmentWith(
            {{"KESTRANE_BAY", bay.string()}, {"QT_QPA_PLATFORM", "offscreen"}, {"KESTRANE_TRACE", "1"}}),
        station.Root() / errors);
}

// Every file under `folder`: its size, modification time and contents.
std::map<std::string, std::string> Listing(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        if (!entry.is_regular_file()) {
            files[name] = "folder";
            continue;
        }
        std::ostringstream what;
        what << entry.file_size() << " " << entry.last_write_time().time_since_epoch().count() << " "
             << std::hash<std::string>{}(ReadText(entry.path()));
        files[name] = what.str();
    }
    return files;
}

// The files of the lock folder that are locks of this station: its folder's guard (named after the
// folder's device and inode, and after its path) or a drive's claim, named after a path in the
// station's scratch folder or after its bay folder's device and inode (the lock name's readable tail).
std::vector<std::string> LocksOf(const ProgramStation& station) {
    const std::string mark = station.Root().filename().string();
    struct stat bay {};
    const std::string bayMark = ::stat(station.Bay().c_str(), &bay) == 0
                                    ? "bay_folder_" + std::to_string(static_cast<unsigned long long>(bay.st_dev)) +
                                          "_" + std::to_string(static_cast<unsigned long long>(bay.st_ino)) + "_"
                                    : mark;
    const std::string guard = platform::LockFilePath(app::ProgramFolderLockName(station.Folder())).filename().string();
    const std::string place =
        platform::LockFilePath(app::ProgramFolderPathLockName(station.Folder())).filename().string();
    std::vector<std::string> locks;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(platform::LockFolder(), ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find(mark) != std::string::npos || name.find(bayMark) != std::string::npos || name == guard ||
            name == place)
            locks.push_back(name);
    }
    return locks;
}

void ExpectEndedWithZero(ChildProgram& child, std::chrono::seconds within = kEndWithin) {
    const std::optional<int> status = child.WaitForEnd(within);
    ASSERT_TRUE(status) << "still running; output:\n" << child.Output() << "errors:\n" << child.ErrorsTail();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status << "\n" << child.ErrorsTail();
}

// Up once its first enumeration has counted the bay's drives.
void WaitUntilUp(ChildProgram& child) {
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(child.WaitForTrace("g_nPortConnectedNum = ", kReadyWithin)) << child.ErrorsTail();
}

TEST(TwoCopiesInOneFolder, TheSecondRefusesChangesNothingAndEndsNonZero) {
    const ProgramStation station("qv_tc");
    ChildProgram first = Start(station, KESTRANE_PROGRAM, {}, station.Bay(), "first.txt");
    WaitUntilUp(first);
    // Right after the enumeration the first copy may still hold a drive's claim for a moment; once it
    // rests, what it holds of this station is the folder's guard (two locks) and nothing else.
    const std::set<std::string> guard = {
        platform::LockFilePath(app::ProgramFolderLockName(station.Folder())).filename().string(),
        platform::LockFilePath(app::ProgramFolderPathLockName(station.Folder())).filename().string()};
    std::vector<std::string> held;
    EXPECT_TRUE(first.WaitUntil(
        [&] {
            held = LocksOf(station);
            return std::set<std::string>(held.begin(), held.end()) == guard && held.size() == guard.size();
        },
        kEndWithin))
        << "the first copy holds the folder's guard (two locks) in the lock folder, and no drive's claim once "
           "it rests; it holds "
        << ::testing::PrintToString(held);
    // The second copy is the operated one: it prints each box's text and answers it.
    const fs::path placed = station.Place(KESTRANE_OPERATED);
    const auto before = Listing(station.Folder());
    ChildProgram second = Start(station, KESTRANE_OPERATED, {"--then=close"}, station.Bay(), "second.txt");
    ASSERT_TRUE(second.Started());
    const std::optional<int> status = second.WaitForEnd(kEndWithin);
    ASSERT_TRUE(status) << "the second copy still runs:\n" << second.Output() << second.ErrorsTail();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) != 0) << "status " << *status;
    const std::string folder = fs::canonical(station.Folder()).string();
    EXPECT_NE(second.Output().find("box: Kestrane is already running in the folder\n" + folder + "\n"),
              std::string::npos)
        << second.Output();
    EXPECT_EQ(second.Output().find("box: "), second.Output().rfind("box: ")) << "one box and no other:\n"
                                                                             << second.Output();
    EXPECT_EQ(second.Output().find("fixture"), std::string::npos) << "no window of the second copy";
    EXPECT_NE(second.Errors().find("Kestrane is already running in the folder"), std::string::npos);
    EXPECT_EQ(Listing(station.Folder()), before) << "the second copy changed the station folder";
    EXPECT_TRUE(fs::exists(placed));

    // The first copy runs on and closes as ever; its guard's file goes with it.
    first.Signal(SIGTERM);
    ExpectEndedWithZero(first);
    EXPECT_TRUE(LocksOf(station).empty());
}

// A guard that cannot be taken (here a folder planted at its lock file's name, which stops root too)
// is a refusal: one box naming the folder, the lock folder and the error, the same text on stderr,
// exit non-zero, and the station folder unchanged.
TEST(TwoCopiesInOneFolder, AGuardThatCannotBeTakenRefusesChangesNothingAndEndsNonZero) {
    const ProgramStation station("qv_tc");
    const fs::path placed = station.Place(KESTRANE_OPERATED);
    const fs::path lockFile = platform::LockFilePath(app::ProgramFolderLockName(station.Folder()));
    ASSERT_TRUE(fs::create_directory(lockFile)) << lockFile;
    struct Unplant {
        fs::path path;
        ~Unplant() {
            std::error_code ignored;
            fs::remove(path, ignored);
        }
    } unplant{lockFile};
    const auto before = Listing(station.Folder());
    ChildProgram refused = Start(station, KESTRANE_OPERATED, {"--then=close"}, station.Bay(), "refused.txt");
    ASSERT_TRUE(refused.Started());
    const std::optional<int> status = refused.WaitForEnd(kEndWithin);
    ASSERT_TRUE(status) << "the copy still runs:\n" << refused.Output() << refused.ErrorsTail();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) != 0) << "status " << *status;
    const std::string text =
        app::GuardNotTakenText(fs::canonical(station.Folder()), platform::LockFolder(),
                               "the lock file " + lockFile.string() + " could not be opened: " + std::strerror(EISDIR));
    EXPECT_NE(refused.Output().find("box: " + text), std::string::npos) << refused.Output();
    EXPECT_EQ(refused.Output().find("box: "), refused.Output().rfind("box: ")) << "one box and no other:\n"
                                                                               << refused.Output();
    EXPECT_NE(refused.Errors().find(text), std::string::npos) << refused.ErrorsTail();
    EXPECT_EQ(Listing(station.Folder()), before) << "the copy changed the station folder";
    EXPECT_TRUE(fs::is_directory(lockFile)) << "what stood at the lock's name is left as it was";
}

TEST(TwoCopiesInOneFolder, AKilledCopyLeavesTheFolderFree) {
    const ProgramStation station("qv_tc");
    {
        ChildProgram killed = Start(station, KESTRANE_PROGRAM, {}, station.Bay(), "killed.txt");
        WaitUntilUp(killed);
        killed.Signal(SIGKILL);
        const std::optional<int> status = killed.WaitForEnd(kEndWithin);
        ASSERT_TRUE(status);
        ASSERT_TRUE(WIFSIGNALED(*status));
    }
    ChildProgram next = Start(station, KESTRANE_PROGRAM, {}, station.Bay(), "next.txt");
    WaitUntilUp(next);
    EXPECT_EQ(next.Errors().find("already running"), std::string::npos) << next.ErrorsTail();
    {
        // The new copy holds the guard now: one more start is refused.
        ChildProgram third = Start(station, KESTRANE_OPERATED, {"--then=close"}, station.Bay(), "third.txt");
        ASSERT_TRUE(third.Started());
        const std::optional<int> status = third.WaitForEnd(kEndWithin);
        ASSERT_TRUE(status) << "a third copy still runs:\n" << third.Output();
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) != 0) << "status " << *status;
        EXPECT_NE(third.Output().find("box: Kestrane is already running in the folder"), std::string::npos)
            << third.Output();
    }
    next.Signal(SIGTERM);
    ExpectEndedWithZero(next);
    EXPECT_TRUE(LocksOf(station).empty()) << "the new copy took the killed one's file and removed it";
}

// One row of an MP log: its port, serial number and result.
struct LogRow {
    std::string port, serial, result;
};

std::vector<LogRow> MpLogRows(const fs::path& logFolder) {
    std::vector<LogRow> rows;
    for (const auto& entry : fs::directory_iterator(logFolder)) {
        const std::string name = entry.path().filename().string();
        if (name.size() != 16 || name.substr(8) != "_000.txt") continue;  // "<date>_000.txt"
        std::istringstream lines(ReadText(entry.path()));
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("   No.", 0) == 0) continue;  // the header
            std::vector<std::string> cells;
            std::istringstream split(line);
            for (std::string cell; std::getline(split, cell, '\t');) cells.push_back(cell);
            if (cells.size() < 6) continue;
            std::string result;
            for (const std::string& cell : cells) {
                if (!cell.empty() && cell != "\r") result = cell;
            }
            rows.push_back({cells[1], cells[4], result});
        }
    }
    return rows;
}

std::string SerialSetting(const fs::path& settings) {
    const std::string text = ReadText(settings);
    const std::size_t at = text.find("\nSerialNum=");
    return at == std::string::npos ? "" : text.substr(at + 11, text.find('\r', at) - at - 11);
}

TEST(TwoCopiesOverOneBay, EachDriveRunsInOneRunAndNoSerialNumberTwice) {
    // Two stations, the second with serial numbers of its own, and one bay: the first station's.
    const ProgramStation a("qv_tc"), b("qv_tc");
    {
        std::string settings = ReadText(b.Folder() / "RIVIDO.ini");
        const std::size_t at = settings.find("\nSerialNum=0000000001\r");
        ASSERT_NE(at, std::string::npos);
        settings.replace(at, 22, "\nSerialNum=0000000501\r");
        std::ofstream(b.Folder() / "RIVIDO.ini", std::ios::binary | std::ios::trunc) << settings;
    }
    ChildProgram first = Start(a, KESTRANE_OPERATED, {"--start", "--then=close"}, a.Bay(), "a.txt");
    ChildProgram second = Start(b, KESTRANE_OPERATED, {"--start", "--then=close"}, a.Bay(), "b.txt");
    ASSERT_TRUE(first.Started() && second.Started());
    ASSERT_TRUE(first.WaitForLine("run ended", kRunWithin)) << first.Output() << first.ErrorsTail();
    ASSERT_TRUE(second.WaitForLine("run ended", kRunWithin)) << second.Output() << second.ErrorsTail();
    ExpectEndedWithZero(first);
    ExpectEndedWithZero(second);

    const std::vector<LogRow> rowsA = MpLogRows(a.Folder() / "log"), rowsB = MpLogRows(b.Folder() / "log");
    // Each station writes a row for every drive, or none when every drive was the other's (a box says
    // so); between them the nine drives are there.
    for (const auto* rows : {&rowsA, &rowsB}) ASSERT_TRUE(rows->size() == 9u || rows->empty()) << rows->size();
    ASSERT_FALSE(rowsA.empty() && rowsB.empty()) << first.ErrorsTail() << second.ErrorsTail();
    std::map<std::string, int> runsOfPort;
    std::set<std::string> serials;
    int ranA = 0;
    for (const auto* rows : {&rowsA, &rowsB}) {
        for (const LogRow& row : *rows) {
            if (row.result == "In another Kestrane's run") {
                EXPECT_EQ(row.serial, "N/A") << "no serial number for a drive left out";
                runsOfPort[row.port] += 0;
                continue;
            }
            EXPECT_EQ(row.result, "Pass") << row.port;
            ++runsOfPort[row.port];
            ranA += rows == &rowsA ? 1 : 0;
            EXPECT_TRUE(serials.insert(row.serial).second) << "serial number " << row.serial << " twice";
        }
    }
    EXPECT_EQ(runsOfPort.size(), 9u);
    for (const auto& [port, runs] : runsOfPort) EXPECT_EQ(runs, 1) << "the drive of port " << port;
    // Each station used exactly the numbers of the drives it ran.
    char next[16];
    std::snprintf(next, sizeof next, "%010d", 1 + ranA);
    EXPECT_EQ(SerialSetting(a.Folder() / "RIVIDO.ini"), next);
    std::snprintf(next, sizeof next, "%010d", 501 + 9 - ranA);
    EXPECT_EQ(SerialSetting(b.Folder() / "RIVIDO.ini"), next);
    EXPECT_TRUE(LocksOf(a).empty()) << "no drive's claim is left";
}

// A station in SORT mode hands its drives to the sorting firmware and polls them every 30 s until each
// is done: they stay its own meanwhile, so a second station's START over the same bay runs none of them
// and burns no serial number; once the sorting station closes, nothing of its claims is left.
TEST(TwoCopiesOverOneBay, DrivesUnderSortStayTheSortingStationsWhileItPollsThem) {
    const ProgramStation a("qv_tc"), b("qv_tc");
    fs::copy_file(a.Folder() / "RIVIDO_SORT.ini", a.Folder() / "RIVIDO.ini", fs::copy_options::overwrite_existing);
    {
        // The drives sort for an hour: still sorting whenever the second station starts.
        std::string bay = ReadText(a.Bay() / "bay.ini");
        for (std::size_t at = bay.find("\n[Drive"); at != std::string::npos; at = bay.find("\n[Drive", at + 1)) {
            const std::size_t end = bay.find('\n', at + 1);
            bay.insert(end + 1, "SortRunMs=3600000\n");
        }
        std::ofstream(a.Bay() / "bay.ini", std::ios::binary | std::ios::trunc) << bay;
    }
    ChildProgram sorting = Start(a, KESTRANE_OPERATED, {"--start", "--then=signal"}, a.Bay(), "a.txt");
    ASSERT_TRUE(sorting.Started());
    ASSERT_TRUE(sorting.WaitForLine("run ended", kRunWithin)) << sorting.Output() << sorting.ErrorsTail();
    const std::vector<LogRow> sorted = MpLogRows(a.Folder() / "log");
    ASSERT_EQ(sorted.size(), 9u) << sorting.ErrorsTail();
    for (const LogRow& row : sorted) ASSERT_EQ(row.result, "Pass") << "the drive of port " << row.port;

    ChildProgram second = Start(b, KESTRANE_OPERATED, {"--start", "--then=close"}, a.Bay(), "b.txt");
    ASSERT_TRUE(second.Started());
    ASSERT_TRUE(second.WaitForLine("run ended", kRunWithin)) << second.Output() << second.ErrorsTail();
    ExpectEndedWithZero(second);
    // Every drive is the sorting station's: no row is written (a box says so).
    EXPECT_TRUE(MpLogRows(b.Folder() / "log").empty());
    EXPECT_EQ(SerialSetting(b.Folder() / "RIVIDO.ini"), "0000000001") << "no serial number used";

    sorting.Signal(SIGTERM);
    ExpectEndedWithZero(sorting);
    EXPECT_TRUE(LocksOf(a).empty()) << "no drive's claim is left";
}

// Two stations, each with its own bay, sharing one settings file: the second's "RIVIDO.ini" is a link
// to the first's. The second reads it at start-up, the first runs its nine drives, then the second
// runs its own: each START takes its numbers from the file as it is then, so the 18 numbers are
// distinct and the file's counter is past them all.
TEST(TwoCopiesSharingOneSettingsFile, NeverBurnASerialNumberTwice) {
    const ProgramStation a("qv_tc"), b("qv_tc");
    fs::remove(b.Folder() / "RIVIDO.ini");
    fs::create_symlink(a.Folder() / "RIVIDO.ini", b.Folder() / "RIVIDO.ini");
    const fs::path go = b.Root() / "go";
    ChildProgram second =
        Start(b, KESTRANE_OPERATED, {"--start", "--start-when=" + go.string(), "--then=close"}, b.Bay(), "b.txt");
    ASSERT_TRUE(second.Started());
    ASSERT_TRUE(second.WaitForLine("mapped", kReadyWithin)) << second.Output() << second.ErrorsTail();
    ChildProgram first = Start(a, KESTRANE_OPERATED, {"--start", "--then=close"}, a.Bay(), "a.txt");
    ASSERT_TRUE(first.Started());
    ASSERT_TRUE(first.WaitForLine("run ended", kRunWithin)) << first.Output() << first.ErrorsTail();
    ExpectEndedWithZero(first);
    std::ofstream(go) << "go\n";
    ASSERT_TRUE(second.WaitForLine("run ended", kRunWithin)) << second.Output() << second.ErrorsTail();
    ExpectEndedWithZero(second);

    std::set<std::string> serials;
    for (const fs::path& log : {a.Folder() / "log", b.Folder() / "log"}) {
        const std::vector<LogRow> rows = MpLogRows(log);
        EXPECT_EQ(rows.size(), 9u) << log;
        for (const LogRow& row : rows) {
            EXPECT_EQ(row.result, "Pass") << log << " port " << row.port;
            EXPECT_TRUE(serials.insert(row.serial).second) << "serial number " << row.serial << " twice";
        }
    }
    ASSERT_EQ(serials.size(), 18u);
    EXPECT_EQ(*serials.begin(), "KST0000000001");
    EXPECT_EQ(*serials.rbegin(), "KST0000000018");
    EXPECT_EQ(SerialSetting(a.Folder() / "RIVIDO.ini"), "0000000019");
    EXPECT_TRUE(fs::is_symlink(b.Folder() / "RIVIDO.ini")) << "the link stays a link";
}

}  // namespace
