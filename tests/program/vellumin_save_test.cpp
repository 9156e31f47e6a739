// Vellumin's "Save" as a child process on a copy of the demo station (as shipped, and with all nine
// drives running their system firmware): a termination signal during the save lets the drive's report
// in progress be finished, starts no further drive and ends the program with exit code 0; no report
// is left half-written under its final name, no pending report and no empty report folder is left
// behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/bay_text.h"
#include "support/child_program.h"

namespace {

namespace fs = std::filesystem;
using test_support::ChildProgram;
using test_support::ProgramStation;

// Bounds against a hang, not speed targets.
constexpr std::chrono::seconds kSavedWithin{180};
constexpr std::chrono::seconds kEndWithin{120};

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The demo station's bay with every drive formatted as shipped (its system firmware runs), as the
// ninth already is: every drive gets both reports in full.
std::string AllDrivesFormatted() {
    std::string bay = ReadText(fs::path(QV_DEMO_STATION) / "bay" / "bay.ini");
    for (int drive = 1; drive <= 8; ++drive) bay = test_support::WithDriveLines(bay, drive, "SystemState=formatted\n");
    return bay;
}

// `leaveBoxes`: each box the save shows stays up (only the parent's signal closes it).
ChildProgram StartVellumin(const ProgramStation& station, const std::string& then, bool leaveBoxes = false) {
    const fs::path runtime = station.Root() / "runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    const std::vector<std::pair<std::string, std::string>> set{{"KESTRANE_BAY", station.Bay().string()},
                                                               {"QT_QPA_PLATFORM", "offscreen"},
                                                               {"XDG_RUNTIME_DIR", runtime.string()}};
    std::vector<std::string> args{"--then=" + then};
    if (leaveBoxes) args.push_back("--boxes=leave");
    return ChildProgram(station.Place(VELLUMIN_OPERATED), args, station.Folder(),
                        test_support::EnvironmentWith(set, {"KESTRANE_TRACE"}), station.Root() / "stderr.txt");
}

// A save's folders ("<disk>_<serial>(n)") in the program folder.
bool IsSaveFolder(const fs::directory_entry& entry) {
    return entry.is_directory() && entry.path().filename().string().ends_with(")");
}

// What the saves left: per folder, per report kind ("_SystemInfo.txt", "_UARTLogInfo.txt" or, for any
// other file, its whole name), the file's bytes.
using Reports = std::map<std::string, std::map<std::string, std::string>>;

Reports ReportsIn(const fs::path& programFolder) {
    Reports reports;
    for (const auto& folder : fs::directory_iterator(programFolder)) {
        if (!IsSaveFolder(folder)) continue;
        auto& files = reports[folder.path().filename().string()];
        for (const auto& file : fs::directory_iterator(folder.path())) {
            const std::string name = file.path().filename().string();
            std::string kind = name;
            for (const char* k : {"_SystemInfo.txt", "_UARTLogInfo.txt"}) {
                if (name.ends_with(k)) kind = k;
            }
            files[kind] = ReadText(file.path());
        }
    }
    return reports;
}

// The save folders that hold a report file (a drive's refresh in save-all mode has begun).
std::size_t FoldersWithAReport(const fs::path& programFolder) {
    std::error_code ec;
    std::size_t n = 0;
    for (const auto& folder : fs::directory_iterator(programFolder, ec)) {
        if (IsSaveFolder(folder) && fs::directory_iterator(folder.path(), ec) != fs::directory_iterator()) ++n;
    }
    return n;
}

void ExpectEndedWithZero(ChildProgram& child, const char* what) {
    const std::optional<int> status = child.WaitForEnd(kEndWithin);
    ASSERT_TRUE(status) << what << ": still running; output:\n" << child.Output() << child.ErrorsTail();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << what << ": status " << *status << "\n"
                                                                 << child.ErrorsTail();
}

// What a whole save writes for each drive of `bay`, the program closed by its operator once saved
// (every box answered with its default button): `folders` folders of two reports (one for each drive
// running its system firmware; a drive in its boot loader is refused and leaves none), the formatted
// ninth drive's in full.
void WholeSave(const std::string& bay, std::size_t folders, Reports* reports) {
    const ProgramStation station("qv_vellumin_save", bay);
    ChildProgram child = StartVellumin(station, "close");
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(child.WaitForLine("saved", kSavedWithin)) << child.Output() << child.ErrorsTail();
    ExpectEndedWithZero(child, "after the whole save");
    *reports = ReportsIn(station.Folder());
    ASSERT_EQ(reports->size(), folders);
    for (const auto& [folder, files] : *reports) ASSERT_EQ(files.size(), 2u) << folder;
    const auto& ninth = reports->at("8_QVDRIVE9(0)");
    EXPECT_NE(ninth.at("_SystemInfo.txt").find("\r\nBad Block Info\r\n"), std::string::npos);
    EXPECT_FALSE(ninth.at("_UARTLogInfo.txt").empty());
}

TEST(VelluminSave, ASignalDuringTheSaveFinishesTheReportInProgressAndStartsNoFurtherDrive) {
    const std::string shipped = ReadText(fs::path(QV_DEMO_STATION) / "bay" / "bay.ini");
    const std::string formatted = AllDrivesFormatted();
    // The same save, with SIGTERM once the first drive's report file exists (its refresh has begun, a
    // drive of the save's middle), or the last drive's (its report thread may be all that still runs).
    // On the station as shipped the first eight drives run their boot loader: each refusal is a box,
    // and the signal comes while the first one is up (left up for it), the ninth drive not yet begun.
    struct Case {
        const char* name;
        const std::string* bay;
        std::size_t folders;   // what the whole save leaves
        std::size_t signalAt;  // folders with a report file when SIGTERM is sent (0: at the first box)
    };
    const Case cases[] = {{"as shipped, first drive's box", &shipped, 1, 0},
                          {"all formatted, first drive", &formatted, 9, 1},
                          {"all formatted, last drive", &formatted, 9, 9}};
    std::map<const std::string*, Reports> whole;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!whole.count(c.bay)) {
            ASSERT_NO_FATAL_FAILURE(WholeSave(*c.bay, c.folders, &whole[c.bay]));
        }
        const Reports& expected = whole.at(c.bay);

        const ProgramStation signalled("qv_vellumin_save", *c.bay);
        const bool atBox = c.signalAt == 0;
        ChildProgram child = StartVellumin(signalled, "signal", atBox);
        ASSERT_TRUE(child.Started());
        if (atBox) {
            // The first box of the save is the first drive's refusal, naming the drive.
            ASSERT_TRUE(child.WaitUntil(
                [&] {
                    const std::size_t saving = child.Output().find("saving\n");
                    return saving != std::string::npos && child.Output().find("box: ", saving) != std::string::npos;
                },
                kSavedWithin))
                << child.Output() << child.ErrorsTail();
            EXPECT_TRUE(child.WaitUntil(
                [&] { return child.Output().find(": no report was saved for it.\n") != std::string::npos; },
                kEndWithin))
                << child.Output();
        } else {
            ASSERT_TRUE(
                child.WaitUntil([&] { return FoldersWithAReport(signalled.Folder()) >= c.signalAt; }, kSavedWithin))
                << child.Output() << child.ErrorsTail();
        }
        child.Signal(SIGTERM);
        ExpectEndedWithZero(child, "after SIGTERM");

        const Reports left = ReportsIn(signalled.Folder());
        ASSERT_GE(left.size(), c.signalAt);
        if (c.signalAt < expected.size()) {
            EXPECT_LT(left.size(), expected.size()) << "no further drive starts";
        }
        for (const auto& [folder, files] : left) {
            SCOPED_TRACE(folder);
            ASSERT_TRUE(expected.count(folder));
            // Both reports under their final names, each as the whole save wrote it (no pending one left).
            EXPECT_EQ(files, expected.at(folder));
        }
    }
}

}  // namespace
