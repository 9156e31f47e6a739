/*
 * Tests the Linux volume layer and the separate format program against a copied sysfs fixture tree
 * and mount and swap tables written into scratch folders. Volume listing maps mount-table lines to
 * disks and partitions. The guards refuse a disk that is or holds the system, is held by
 * device-mapper, is mounted outside the station, is not USB or is not a whole disk. The
 * FormatProgram fixture runs the program on an image file through its test-only options. Process
 * tests start it from a forked station or a thread and check its lifetime and its tool's.
 * Root-only tests format a loop device end to end and start the program elevated.
 */
#include "platform/linux/volumes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/format_script.h"
#include "platform/linux/disk_operations.h"
#include "platform/linux/spawn.h"
#include "platform/linux/sysfs_usb.h"
#include "platform/trace_sink.h"
#include "support/scratch_folder.h"
#include "sysfs_fixture.h"

// This process's environment, passed unchanged to execve and posix_spawn.
extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace lx = platform::linuxos;

// The fixture tree (sysfs_fixture.h): sda SATA (8:0), sdb USB 1-1 (8:16), sdc USB 1-2.1 (8:32) with sdc1 (8:33).
const char* const kRootOnSda = "22 1 8:0 / / rw,relatime shared:1 - ext4 /dev/sda rw\n";
// A swaps table with only its header line, so no swap device is in use.
const char* const kNoSwap = "Filename\tType\tSize\tUsed\tPriority\n";
// Mounts below this folder, such as /srv/station/mnt/disk2, count as the station's own. A disk
// that holds /srv itself is refused, because it holds the program folder.
const fs::path kStation = "/srv/station";

using test_support::ScratchFolder;

// A copy of the fixture tree with dm-0 (253:0) built on sdb, so sdb has a holder.
fs::path TreeWithDmOnSdb(const fs::path& to) {
    // Links dm-0 to sdb in both directions: slaves/sdb from dm-0 and holders/dm-0 from sdb. It
    // also adds block/dm-0 and dev/block/253:0, so the 253:0 in a mount line resolves to dm-0.
    const fs::path root = fixture::CopySysfs(to);
    const fs::path dm = root / "devices/virtual/block/dm-0";
    fs::create_directories(dm / "slaves");
    EXPECT_TRUE(platform::WriteWholeFile(dm / "dev", "253:0\n"));
    fs::create_symlink("../../../../block/sdb", dm / "slaves/sdb");
    fs::create_symlink("../devices/virtual/block/dm-0", root / "block/dm-0");
    fs::create_symlink("../../devices/virtual/block/dm-0", root / "dev/block/253:0");
    // block/sdb is a symlink into the devices tree, so the holders folder is created at its
    // canonical target.
    fs::create_directories(fs::canonical(root / "block/sdb") / "holders");
    fs::create_symlink(dm, fs::canonical(root / "block/sdb") / "holders/dm-0");
    return root;
}

// 8:33 resolves through sysfs to sdc partition 1. The fuseblk line (0:45) still maps to sdc
// through its source /dev/sdc1, and \040 is decoded to a space. /proc maps to no disk: empty name,
// no number, partition 0. The malformed line is skipped, leaving four volumes.
TEST(LinuxVolumes, MountTableLinesGiveTheirDiskAndPartition) {
    ScratchFolder s("qv-volumes-list");
    const std::string table = std::string(kRootOnSda) +
                              "30 22 8:33 / /srv/station/mnt/disk2 rw - ntfs3 /dev/sdc1 rw\n"
                              "31 22 0:45 / /media/with\\040space rw - fuseblk /dev/sdc1 rw\n"
                              "32 22 0:5 / /proc rw - proc proc rw\n"
                              "not a mount line\n";
    // Roots in order: sysfs, device folder, mount table, swaps table.
    const lx::LinuxRoots roots{fixture::SysfsRoot(), "/dev", s.Write("mountinfo", table), s.Write("swaps", kNoSwap)};
    const auto volumes = lx::ListVolumesOf(roots);
    ASSERT_TRUE(volumes.has_value());
    ASSERT_EQ(volumes->size(), 4u);
    struct Expected {
        const char* mountPoint;
        const char* diskName;
        // The sd index of the disk: sda is 0 and sdc is 2.
        std::optional<std::uint32_t> disk;
        std::uint32_t partition;
    } expected[] = {{"/", "sda", 0, 0},
                    {"/srv/station/mnt/disk2", "sdc", 2, 1},
                    {"/media/with space", "sdc", 2, 1},
                    {"/proc", "", std::nullopt, 0}};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(expected[i].mountPoint);
        EXPECT_EQ((*volumes)[i].mountPoint, expected[i].mountPoint);
        EXPECT_EQ((*volumes)[i].diskName, expected[i].diskName);
        EXPECT_EQ((*volumes)[i].disk, expected[i].disk);
        EXPECT_EQ((*volumes)[i].partition, expected[i].partition);
    }
    EXPECT_EQ((*volumes)[1].fsType, "ntfs3");
    EXPECT_EQ((*volumes)[1].source, "/dev/sdc1");

    lx::LinuxBackend backend(roots);
    // Disk 0 (sda) holds /, so it is the system disk; disk 1 (sdb) holds nothing.
    EXPECT_TRUE(backend.IsSystemDisk(0, kStation));
    EXPECT_FALSE(backend.IsSystemDisk(1, kStation));
    EXPECT_EQ(backend.ListVolumes().size(), 4u);
    lx::LinuxBackend noTable({fixture::SysfsRoot(), "/dev", s.Path() / "missing", s.Path() / "missing"});
    EXPECT_TRUE(noTable.IsSystemDisk(1, kStation)) << "an unreadable mount table makes every disk the system disk";
    // Names continue after sdz with two letters, and name and index convert back and forth.
    EXPECT_EQ(lx::SdDiskName(0), "sda");
    EXPECT_EQ(lx::SdDiskName(25), "sdz");
    EXPECT_EQ(lx::SdDiskName(26), "sdaa");
    EXPECT_EQ(lx::SdDiskIndex(lx::SdDiskName(701)), 701u);
}

// Each case writes its own tables. An empty mounts string stands for a missing file. "mounted by
// us" passes because its mount is under kStation. "not on USB" moves / to sdb, so only the USB
// check can refuse sda.
TEST(LinuxVolumes, GuardsRefuseWhatIsNotAFreeUsbDiskOfOurs) {
    ScratchFolder s("qv-volumes-guards");
    const fs::path dmTree = TreeWithDmOnSdb(s.Path() / "sysfs-dm");
    struct Case {
        const char* name;
        fs::path sysfs;
        std::string disk;
        std::string mounts;
        std::string swaps;
        std::optional<std::string> refusal;
    } cases[] = {
        {"a free USB disk", fixture::SysfsRoot(), "sdb", kRootOnSda, kNoSwap, std::nullopt},
        {"the root disk", fixture::SysfsRoot(), "sdb", "22 1 8:16 / / rw - ext4 /dev/sdb rw\n", kNoSwap,
         "sdb is the system disk"},
        {"/var on it", fixture::SysfsRoot(), "sdc",
         std::string(kRootOnSda) + "23 22 8:33 / /var rw - ext4 /dev/sdc1 rw\n", kNoSwap, "sdc is the system disk"},
        {"root on dm over it", dmTree, "sdb", "22 1 253:0 / / rw - ext4 /dev/mapper/vg-root rw\n", kNoSwap,
         "sdb is the system disk"},
        {"a dm holder", dmTree, "sdb", kRootOnSda, kNoSwap, "sdb is held by dm-0"},
        {"swap on it", fixture::SysfsRoot(), "sdc", kRootOnSda,
         std::string(kNoSwap) + "/dev/sdc1\tpartition\t1024\t0\t-2\n", "sdc is the system disk"},
        {"the program folder on it", fixture::SysfsRoot(), "sdc",
         std::string(kRootOnSda) + "24 22 8:33 / /srv rw - ext4 /dev/sdc1 rw\n", kNoSwap, "sdc is the system disk"},
        {"mounted elsewhere", fixture::SysfsRoot(), "sdc",
         std::string(kRootOnSda) + "25 22 8:33 / /media/op rw - ntfs3 /dev/sdc1 rw\n", kNoSwap,
         "/dev/sdc1 is mounted on /media/op"},
        {"mounted by us", fixture::SysfsRoot(), "sdc",
         std::string(kRootOnSda) + "26 22 8:33 / /srv/station/mnt/disk2 rw - ntfs3 /dev/sdc1 rw\n", kNoSwap,
         std::nullopt},
        {"not on USB", fixture::SysfsRoot(), "sda", "22 1 8:16 / / rw - ext4 /dev/sdb rw\n", kNoSwap,
         "sda is not attached through USB"},
        {"a partition", fixture::SysfsRoot(), "sdc1", kRootOnSda, kNoSwap, "sdc1 is not a whole disk"},
        {"no such disk", fixture::SysfsRoot(), "sdq", kRootOnSda, kNoSwap, "sdq is not a disk of this machine"},
        {"no mount table", fixture::SysfsRoot(), "sdb", "", kNoSwap, "the mount table cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A missing mount-table file must refuse every disk rather than let one through.
        const fs::path mounts = c.mounts.empty() ? s.Path() / "missing" : s.Write("mountinfo", c.mounts);
        const lx::LinuxRoots roots{c.sysfs, "/dev", mounts, s.Write("swaps", c.swaps)};
        EXPECT_EQ(lx::FormatRefusalOf(roots, c.disk, kStation), c.refusal);
    }
    const lx::LinuxRoots plain{fixture::SysfsRoot(), "/dev", s.Write("mountinfo", kRootOnSda),
                               s.Write("swaps", kNoSwap)};
    // The owner is the USB port path with an empty serial. sda, on SATA, has none.
    EXPECT_EQ(lx::OwnerOfBlock(plain, "sdc"), (platform::DiskOwner{"1-2.1", ""}));
    EXPECT_FALSE(lx::OwnerOfBlock(plain, "sda").has_value());
}

// The format program on an image file: the test-only option maps a disk number to the image.
class FormatProgram : public ::testing::Test {
  protected:
    FormatProgram() : s_("qv-volumes-program") {}

    // Writes the three files for disk n as the check writes them, runs the program and returns its status.
    int Run(std::uint32_t n, const std::string& owner, const fs::path& sysfs, const std::string& mounts) {
        const std::string d = std::to_string(n);
        // Every run, whether refused or completed, must leave none of the three files in the
        // folder.
        const auto run = lx::RunTool(Arguments(n, owner, sysfs, mounts));
        EXPECT_TRUE(run.started);
        EXPECT_FALSE(fs::exists(s_.Path() / ("diskpart" + d + ".txt")));
        EXPECT_FALSE(fs::exists(s_.Path() / ("format" + d + ".bat")));
        EXPECT_FALSE(fs::exists(s_.Path() / ("format" + d + ".own")));
        return run.status;
    }
    // Writes the three files for disk n as the check writes them; the program's arguments for them.
    std::vector<std::string> Arguments(std::uint32_t n, const std::string& owner, const fs::path& sysfs,
                                       const std::string& mounts) {
        const std::string d = std::to_string(n);
        // The disk number appears in the file names and in the select line. The .own file holds
        // the instance and serial lines the program compares with the disk.
        s_.Write("diskpart" + d + ".txt", "select disk " + d +
                                              "\r\r\nclean\r\r\nconvert gpt\r\r\ncreate partition primary\r\r\n"
                                              "format fs=ntfs quick\r\r\nassign\r\r\nexit\r\r\n");
        s_.Write("format" + d + ".bat", "@echo off\r\r\ndiskpart /s diskpart" + d + ".txt \r\r\ndel diskpart" + d +
                                            ".txt\r\r\ndel format" + d + ".bat\r\r\n");
        s_.Write("format" + d + ".own", owner);
        // The --test-* options point the guards at the fixture tree and tables, and --test-image
        // maps disk d to the image. The last argument is the parameter text, passed as one
        // argument.
        return {QV_FORMAT_PROGRAM,
                "--folder",
                s_.Path().string(),
                "--test-image",
                d + "=" + image_.string(),
                "--test-sysfs",
                sysfs.string(),
                "--test-mounts",
                s_.Write("mountinfo", mounts).string(),
                "--test-swaps",
                s_.Write("swaps", kNoSwap).string(),
                "/c format" + d + ".bat\r\n"};
    }
    // Empty when the program wrote no log.
    std::string Log() const { return platform::ReadWholeFile(s_.Path() / "qv-format.log").value_or(""); }
    // Writes whole MiB only (bytes >> 20): 2 << 20 gives two MiB, and anything below one MiB gives
    // an empty file.
    void MakeImage(std::uint64_t bytes, std::uint8_t fill) {
        fs::remove(image_);
        std::ofstream out(image_, std::ios::binary);
        const std::string mib(1 << 20, static_cast<char>(fill));
        for (std::uint64_t i = 0; i < bytes >> 20; ++i) out.write(mib.data(), static_cast<std::streamsize>(mib.size()));
    }
    // False for an empty or missing image, so an untouched image cannot be confused with no image
    // at all.
    bool ImageStill(std::uint8_t fill) const {
        const auto bytes = platform::ReadWholeFile(image_).value_or("");
        return !bytes.empty() &&
               std::all_of(bytes.begin(), bytes.end(), [&](char c) { return static_cast<std::uint8_t>(c) == fill; });
    }

    ScratchFolder s_;
    // Declared after s_, so the scratch folder exists when its path is read here.
    fs::path image_ = s_.Path() / "disk.img";
};

// Each case gets a fresh image of 0x5A and no old log, and must end with status 1, the refusal
// line in the log and the image unchanged. Disk 0 is sda (SATA). In the last case disk 1 is sdb at
// 1-1, while the owner file names 1-2.1.
TEST_F(FormatProgram, GuardsRefuseBeforeAnythingIsWritten) {
    const fs::path dmTree = TreeWithDmOnSdb(s_.Path() / "sysfs-dm");
    const std::string ownSdb = "instance=1-1\r\nserial=\r\n", ownSdc = "instance=1-2.1\r\nserial=\r\n";
    struct Case {
        const char* name;
        std::uint32_t disk;
        std::string owner;
        fs::path sysfs;
        std::string mounts;
        const char* trace;
    } cases[] = {
        {"the root disk", 1, ownSdb, fixture::SysfsRoot(), "22 1 8:16 / / rw - ext4 /dev/sdb rw\n",
         "format: disk 1 refused: sdb is the system disk\n"},
        {"a partition mounted elsewhere", 2, ownSdc, fixture::SysfsRoot(),
         std::string(kRootOnSda) + "25 22 8:33 / /media/op rw - ntfs3 /dev/sdc1 rw\n",
         "format: disk 2 refused: /dev/sdc1 is mounted on /media/op\n"},
        {"a dm holder", 1, ownSdb, dmTree, kRootOnSda, "format: disk 1 refused: sdb is held by dm-0\n"},
        {"not on USB", 0, ownSdb, fixture::SysfsRoot(), "22 1 8:16 / / rw - ext4 /dev/sdb rw\n",
         "format: disk 0 refused: it is no USB disk, the run linked 1-1 serial \"\"\n"},
        {"the owner file names another disk", 1, ownSdc, fixture::SysfsRoot(), kRootOnSda,
         "format: disk 1 refused: it is 1-1 serial \"\", the run linked 1-2.1 serial \"\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeImage(2 << 20, 0x5A);
        fs::remove(s_.Path() / "qv-format.log");
        EXPECT_EQ(Run(c.disk, c.owner, c.sysfs, c.mounts), 1);
        EXPECT_NE(Log().find(c.trace), std::string::npos) << Log();
        EXPECT_TRUE(ImageStill(0x5A));
    }
    // --test-sysfs without --test-image must end with status 2 before any guard runs.
    const auto misuse = lx::RunTool({QV_FORMAT_PROGRAM, "--test-sysfs", "/tmp", "/c format1.bat\r\n"});
    EXPECT_EQ(misuse.status, 2) << "the test roots alone would point the guards away from a real device";
}

// Until the format program `program` runs and waits at its log (a FIFO nobody reads): its arguments
// are read and its watch of the station set up. False after ten seconds.
// A station of this test: a child process that starts the format program (`argv`, `envp`) and lives
// until it is killed; `parent`, one of `argv`'s strings, gets the station's id (written by the station
// itself, with no allocation between fork and exec). The station's id, and the program's as the station
// reports it; {-1, -1} when either could not be started.
struct StationAndProgram {
    // -1 until the fork succeeds.
    pid_t station = -1;
    // -1 when the pid never arrived through the pipe.
    pid_t program = -1;
};
// The station is a forked child of the test, and the program is the station's own child, so
// killing the station removes the program's real parent.
StationAndProgram StartStation(char* const argv[], char* const envp[], char* parent) {
    // Carries the program's pid from the station back to the test.
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return {};
    const pid_t station = ::fork();
    if (station < 0) return {};
    if (station == 0) {
        // Only stack and the already-allocated parent buffer are used between fork and exec. The
        // digits come out least significant first and are then reversed into parent.
        char digits[16];
        int n = 0;
        for (pid_t v = ::getpid(); v > 0; v /= 10) digits[n++] = static_cast<char>('0' + v % 10);
        for (int k = 0; k < n; ++k) parent[k] = digits[n - 1 - k];
        // The grandchild becomes the program; 127 marks an exec that failed.
        const pid_t program = ::fork();
        if (program == 0) {
            ::execve(argv[0], argv, envp);
            ::_exit(127);
        }
        (void)!::write(pipeFds[1], &program, sizeof program);
        // The station lives until a signal kills it.
        for (;;) ::pause();
    }
    ::close(pipeFds[1]);
    pid_t program = -1;
    const bool told = ::read(pipeFds[0], &program, sizeof program) == static_cast<ssize_t>(sizeof program);
    ::close(pipeFds[0]);
    return {station, told ? program : -1};
}

// Polls /proc up to 1000 times, 10 ms apart (ten seconds). The exe check excludes the forked copy
// of the test binary before exec. The state after the last ')' must be S (sleeping); rfind is used
// because the command name may itself contain ')'.
bool AwaitWaitingAtItsLog(pid_t program) {
    const auto waiting = [&] {
        std::error_code ec;
        const fs::path exe = fs::read_symlink("/proc/" + std::to_string(program) + "/exe", ec);
        const std::string stat = platform::ReadWholeFile("/proc/" + std::to_string(program) + "/stat").value_or("");
        const auto close = stat.rfind(')');
        return !ec && exe == fs::canonical(QV_FORMAT_PROGRAM) && close != std::string::npos &&
               stat.compare(close, 4, ") S ") == 0;
    };
    bool reached = false;
    for (int i = 0; i < 1000 && !(reached = waiting()); ++i) ::usleep(10000);
    return reached;
}

// The format program works under its station's claim of the drive: when the station ends, so does
// the program. Here it is held at its first file (its log is a FIFO nobody reads) while the station,
// a process of this test, is killed.
TEST_F(FormatProgram, EndsWhenTheStationThatStartedItEnds) {
    // A FIFO with no reader makes the program block when it opens its log for writing.
    ASSERT_EQ(::mkfifo((s_.Path() / "qv-format.log").c_str(), 0600), 0);
    // Orphans of this process come back to it, so the program's end can be waited for.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    // The strings outlive argv, which points into them. parent stays zeroed until the station
    // writes its own pid into its copy.
    std::string formatProgram = QV_FORMAT_PROGRAM, folderFlag = "--folder", folder = s_.Path().string(),
                parentFlag = "--parent", batch = "/c format3.bat\r\n";
    char parent[16] = {};
    char* argv[] = {
        formatProgram.data(), folderFlag.data(), folder.data(), parentFlag.data(), parent, batch.data(), nullptr};
    const auto [station, program] = StartStation(argv, environ, parent);
    ASSERT_GT(program, 0);
    EXPECT_TRUE(AwaitWaitingAtItsLog(program)) << "the program is running and waits at its log";
    ::kill(station, SIGKILL);
    ::waitpid(station, nullptr, 0);
    int status = 0;
    pid_t ended = 0;
    // Polls up to ten seconds. ended stays 0 while the program still runs.
    for (int i = 0; i < 1000 && (ended = ::waitpid(program, &status, WNOHANG)) == 0; ++i) ::usleep(10000);
    // A program still running is killed, so the test never leaves it behind.
    if (ended == 0) {
        ::kill(program, SIGKILL);
        ::waitpid(program, nullptr, 0);
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    ASSERT_EQ(ended, program) << "the program outlived its station";
    // The program must end from SIGKILL rather than exit on its own.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
}

// The tools the program runs end with it: here the station is killed, or the program is sent a
// termination signal, while the program waits for its sfdisk (a stand-in found first on PATH, which
// stays until it is killed).
TEST_F(FormatProgram, TheToolItRunsEndsWithIt) {
    // One round kills the station; the other first sends SIGTERM to the program.
    for (const bool signalTheProgram : {false, true}) {
        SCOPED_TRACE(signalTheProgram ? "a termination signal to the program" : "the station killed");
        const fs::path pidFile = s_.Path() / "tool.pid";
        // The script writes its pid to a temporary file and renames it, so the reader never sees a
        // partial number. exec sleep keeps the same pid for the sleep.
        const fs::path tool =
            s_.Write("tools/sfdisk", "#!/bin/sh\necho $$ > " + pidFile.string() + ".tmp\nmv " + pidFile.string() +
                                         ".tmp " + pidFile.string() + "\nexec sleep 600\n");
        fs::permissions(tool, fs::perms::owner_all);
        MakeImage(2 << 20, 0x5A);
        std::vector<std::string> args = Arguments(1, "instance=1-1\r\nserial=\r\n", fixture::SysfsRoot(), kRootOnSda);
        // The empty string after --parent is a placeholder replaced by the parent buffer below.
        args.insert(args.end() - 1, {"--parent", ""});
        // The tools folder comes first, so the script answers to sfdisk. The environment holds
        // only PATH.
        std::string path = "PATH=" + (s_.Path() / "tools").string() + ":/usr/sbin:/usr/bin:/sbin:/bin";
        std::vector<char*> env{path.data(), nullptr};
        char parent[16] = {};  // the station's id, written by the station itself
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.empty() ? parent : a.data());
        argv.push_back(nullptr);
        // Orphans of this process come back to it, so the ends of the program and its tool can be waited for.
        ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        const auto [station, program] = StartStation(argv.data(), env.data(), parent);
        ASSERT_GT(program, 0);
        // Bounds against a hang, not timings: the tool writes its id once it runs.
        std::optional<std::string> text;
        // Up to 6000 tries at 10 ms (a minute) for the pid file.
        for (int i = 0; i < 6000 && !(text = platform::ReadWholeFile(pidFile)); ++i) ::usleep(10000);
        const pid_t toolPid = text ? static_cast<pid_t>(std::atol(text->c_str())) : -1;
        bool toolEndedFirst = false;
        if (signalTheProgram && toolPid > 0) {
            // Told to end by itself, the program ends its tool before the station goes: the tool is gone
            // or a zombie (its end not yet collected) while the station still lives.
            ::kill(program, SIGTERM);
            // The state letter sits two characters after the last ')'. A missing stat file or a
            // zombie both count as no longer running.
            const auto toolRuns = [toolPid] {
                const auto stat = platform::ReadWholeFile("/proc/" + std::to_string(toolPid) + "/stat");
                if (!stat) return false;
                const auto close = stat->rfind(')');
                return close != std::string::npos && close + 2 < stat->size() && (*stat)[close + 2] != 'Z';
            };
            // Polls up to a minute, while the station is still alive.
            for (int i = 0; i < 6000 && toolRuns(); ++i) ::usleep(10000);
            toolEndedFirst = !toolRuns();
        }
        ::kill(station, SIGKILL);
        ::waitpid(station, nullptr, 0);
        // Waits for `pid` (a child of this process once its parent has gone) to end: its wait status, or
        // -1 when it was still running (it is killed then).
        const auto ended = [](pid_t pid) {
            // ECHILD keeps polling, since the pid may not yet have been reparented to this
            // process. Any other error stops, then kills.
            int status = 0;
            for (int i = 0; i < 6000; ++i) {
                const pid_t got = ::waitpid(pid, &status, WNOHANG);
                if (got == pid) return status;
                if (got < 0 && errno != ECHILD) break;
                ::usleep(10000);
            }
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            return -1;
        };
        // The program is collected before its tool. Both are killed if they outlast the minute.
        const int programEnd = ended(program);
        const int toolEnd = toolPid > 0 ? ended(toolPid) : -1;
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
        // These asserts come after the subreaper is cleared, so a failure cannot leave it set.
        ASSERT_GT(toolPid, 0) << "the stand-in sfdisk ran: " << Log();
        ASSERT_NE(programEnd, -1) << "the program outlived its station";
        ASSERT_NE(toolEnd, -1) << "the program's sfdisk outlived the program";
        // In both rounds, the tool must end from SIGKILL.
        EXPECT_TRUE(WIFSIGNALED(toolEnd) && WTERMSIG(toolEnd) == SIGKILL) << toolEnd;
        if (signalTheProgram) {
            EXPECT_TRUE(toolEndedFirst) << "a termination signal to the program left its sfdisk running";
        }
        // Removed so the second round waits for a new pid and not this round's.
        fs::remove(pidFile);
    }
}

// The station starts the program from one of its worker threads, which may end long before the
// program does: the program goes on while the station's process lives. Here the starting thread ends
// while the program waits at its log; then the log is opened and the program finishes its batch.
TEST_F(FormatProgram, OutlivesTheStationThreadThatStartedIt) {
    const fs::path log = s_.Path() / "qv-format.log";
    ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);
    // A diskpart script of just exit, so no disk is touched. The batch deletes both files when it
    // finishes.
    s_.Write("diskpart3.txt", "exit\r\r\n");
    s_.Write("format3.bat",
             "@echo off\r\r\ndiskpart /s diskpart3.txt \r\r\ndel diskpart3.txt\r\r\ndel format3.bat\r\r\n");
    const std::string folder = s_.Path().string();
    // --parent names this test process, which stays alive while the starting thread ends.
    const std::string station = std::to_string(::getpid());
    std::vector<std::string> args{QV_FORMAT_PROGRAM, "--folder", folder, "--parent", station, "/c format3.bat\r\n"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t program = -1;
    pid_t starter = -1;
    std::promise<void> started, mayEnd;
    // The thread records its own id, spawns the program, and stays alive until the program is seen
    // waiting at its log.
    std::thread thread([&] {
        starter = static_cast<pid_t>(::gettid());
        if (::posix_spawn(&program, argv[0], nullptr, nullptr, argv.data(), environ) != 0) program = -1;
        started.set_value();
        mayEnd.get_future().wait();
    });
    started.get_future().wait();
    const bool waiting = program > 0 && AwaitWaitingAtItsLog(program);
    mayEnd.set_value();
    thread.join();
    ASSERT_GT(program, 0);
    EXPECT_TRUE(waiting) << "the program is running and waits at its log";
    // The starting thread is gone from the process altogether.
    const fs::path task = "/proc/self/task/" + std::to_string(starter);
    for (int i = 0; i < 1000 && fs::exists(task); ++i) ::usleep(10000);
    EXPECT_FALSE(fs::exists(task));

    // Its log readable (the pipe holds what it writes), the program goes on to its end.
    const int reader = ::open(log.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    int status = 0;
    pid_t ended = 0;
    for (int i = 0; i < 1000 && (ended = ::waitpid(program, &status, WNOHANG)) == 0; ++i) ::usleep(10000);
    ::close(reader);
    if (ended == 0) {
        ::kill(program, SIGKILL);
        ::waitpid(program, nullptr, 0);
    }
    ASSERT_EQ(ended, program) << "the program did not end";
    EXPECT_TRUE(WIFEXITED(status)) << "the program was killed: " << status;
    // The batch's del lines remove its own files, so their absence shows the batch ran to its end.
    EXPECT_FALSE(fs::exists(s_.Path() / "format3.bat")) << "its batch is finished";
    EXPECT_FALSE(fs::exists(s_.Path() / "diskpart3.txt"));
}

TEST_F(FormatProgram, ImageEndsWithOneGptBasicDataPartitionHoldingNtfs) {
    if (!lx::FindTool("sfdisk") || !lx::FindTool("mkntfs")) GTEST_SKIP() << "sfdisk or mkntfs is not installed";
    // 64 MiB of 0xC3, so leftover signatures would show if the clean step missed them.
    MakeImage(64 << 20, 0xC3);  // old contents everywhere: clean must remove their signatures
    ASSERT_EQ(Run(1, "instance=1-1\r\nserial=\r\n", fixture::SysfsRoot(), kRootOnSda), 0) << Log();
    const auto dump = lx::RunTool({"sfdisk", "--dump", image_.string()});
    ASSERT_EQ(dump.status, 0) << dump.output;
    EXPECT_NE(dump.output.find("label: gpt"), std::string::npos) << dump.output;
    // A second start= would mean a second partition.
    const auto start = dump.output.find("start=");
    ASSERT_NE(start, std::string::npos);
    EXPECT_EQ(dump.output.find("start=", start + 1), std::string::npos) << "one partition: " << dump.output;
    EXPECT_NE(dump.output.find("type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7"), std::string::npos);
    // The first sector number follows the six characters of start=.
    const std::uint64_t first = std::stoull(dump.output.substr(start + 6));
    const auto bytes = platform::ReadWholeFile(image_).value_or("");
    // Sectors are 512 bytes; the partition's first sector must lie wholly in the image.
    ASSERT_GT(bytes.size(), first * 512 + 512);
    // The text "NTFS" padded to eight bytes at offset 3 of the partition's first sector, as mkntfs
    // writes it.
    EXPECT_EQ(bytes.substr(first * 512 + 3, 8), "NTFS    ");
    // The last two bytes of that first sector.
    EXPECT_EQ(bytes.substr(first * 512 + 510, 2), "\x55\xAA");
}

// /media/op is sdc1's mount but not the station's. Each path must be refused: that mount point,
// the mnt folder itself, a path climbing out through "..", and the station folder. mnt/disk2
// succeeds because nothing is mounted there.
TEST(LinuxFormat, UnmountUndoesOnlyTheStationsMountOfTheDisk) {
    ScratchFolder s("qv-volumes-unmount");
    const lx::LinuxRoots roots{
        fixture::SysfsRoot(), "/dev",
        s.Write("mountinfo", std::string(kRootOnSda) + "31 22 0:45 / /media/op rw - fuseblk /dev/sdc1 rw\n"),
        s.Write("swaps", kNoSwap)};
    // The second argument is the station folder, under which mnt/diskN counts as its own.
    lx::LinuxDiskOperations ops(roots, s.Path());
    for (const fs::path& elsewhere : {fs::path("/media/op"), s.Path() / "mnt", s.Path() / "mnt/../op", s.Path()}) {
        SCOPED_TRACE(elsewhere.string());
        std::string error;
        EXPECT_FALSE(ops.Unmount(2, elsewhere, error));
        EXPECT_NE(error.find("is not a mount of the station"), std::string::npos) << error;
    }
    std::string error;
    EXPECT_TRUE(ops.Unmount(2, s.Path() / "mnt/disk2", error)) << "nothing of disk 2 is mounted there: " << error;
}

// The whole script on a loop device, mounted and found again by the volume listing (root only).
class LoopDisks : public lx::LinuxDiskOperations {
  public:
    using LinuxDiskOperations::LinuxDiskOperations;
    // Every disk is owned by instance "loop", which matches format7.own.
    std::optional<platform::DiskOwner> Owner(std::uint32_t) override { return platform::DiskOwner{"loop", ""}; }
    // No refusal for any disk, so the loop device passes the guards.
    std::optional<std::string> Refusal(std::uint32_t) override { return std::nullopt; }  // not USB; ours
};

TEST(LinuxFormat, WholeScriptOnALoopDeviceIsMountedAndListed) {
    if (::geteuid() != 0) GTEST_SKIP() << "not root: the loop-device format needs root";
    for (const char* tool : {"sfdisk", "mkntfs", "losetup"}) {
        if (!lx::FindTool(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    if (!fs::exists("/dev/fuse") &&
        platform::ReadWholeFile("/proc/filesystems").value_or("").find("ntfs3") == std::string::npos) {
        GTEST_SKIP() << "neither ntfs3 nor FUSE: an NTFS partition cannot be mounted here";
    }
    ScratchFolder s("qv-volumes-loop");
    const fs::path image = s.Path() / "loop.img";
    { std::ofstream(image, std::ios::binary).close(); }
    fs::resize_file(image, 64 << 20);
    // --show prints the device path; --partscan makes the new partition appear as its own block
    // device.
    const auto attach = lx::RunTool({"losetup", "--find", "--show", "--partscan", image.string()});
    if (attach.status != 0) GTEST_SKIP() << "no loop device: " << attach.output;
    // The device path is the first line of the output.
    const std::string device = attach.output.substr(0, attach.output.find('\n'));
    const std::string name = fs::path(device).filename().string();
    s.Write("diskpart7.txt",
            "select disk 7\r\r\nclean\r\r\nconvert gpt\r\r\ncreate partition primary\r\r\nformat fs=ntfs quick\r\r\n"
            "assign\r\r\nexit\r\r\n");
    s.Write("format7.bat",
            "@echo off\r\r\ndiskpart /s diskpart7.txt \r\r\ndel diskpart7.txt\r\r\ndel format7.bat\r\r\n");
    s.Write("format7.own", "instance=loop\r\nserial=\r\n");
    LoopDisks ops(lx::LinuxRoots{}, s.Path());
    // Disk 7 of the batch files is mapped to the loop device's block name.
    ops.MapBlock(7, name);
    platform::TraceCapture trace;
    const int result = platform::RunFormatBatch(ops, s.Path(), "/c format7.bat\r\n");
    const fs::path mountPoint = s.Path() / "mnt" / "disk7";
    // The listing is taken before unmounting, and cleanup runs before the asserts, so a failure
    // leaves no mount or loop device behind.
    const auto volumes = lx::ListVolumesOf(lx::LinuxRoots{});
    ::umount2(mountPoint.c_str(), 0);
    lx::RunTool({"losetup", "--detach", device});
    ASSERT_EQ(result, 0) << trace.Text();
    ASSERT_TRUE(volumes.has_value());
    const auto found = std::find_if(volumes->begin(), volumes->end(),
                                    [&](const platform::Volume& v) { return v.mountPoint == mountPoint.string(); });
    ASSERT_NE(found, volumes->end()) << trace.Text();
    EXPECT_EQ(found->diskName, name);
    EXPECT_EQ(found->partition, 1u);
}

TEST(LinuxFormat, StartElevatedStartsTheProgramInItsFolderWithTheParameterText) {
    ScratchFolder s("qv-volumes-start");
    lx::LinuxBackend backend;
    // The program is not in the folder, and a name climbing out of the folder is refused, so both
    // are not found.
    EXPECT_EQ(backend.StartElevated("qv-format", "/c format3.bat\r\n", s.Path()), platform::kStartNotFound);
    EXPECT_EQ(backend.StartElevated("../bin/sh", "", s.Path()), platform::kStartNotFound);
    // Without root or pkexec, nothing can be started.
    if (::geteuid() != 0 && !lx::FindTool("pkexec")) {
        EXPECT_EQ(backend.StartElevated("qv-format", "x", s.Path()), platform::kStartNotFound);
        GTEST_SKIP() << "neither root nor pkexec: nothing can be started elevated here";
    }
    if (::geteuid() != 0) GTEST_SKIP() << "not root: pkexec would ask for a password";
    // The script writes the working folder and its first five arguments, joined by '|', and then
    // renames the file so it appears only when complete.
    const fs::path program =
        s.Write("qv-format",
                "#!/bin/sh\nprintf '%s|%s|%s|%s|%s|%s' \"$PWD\" \"$1\" \"$2\" \"$3\" \"$4\" \"$5\" > "
                "args.tmp\n"
                "mv args.tmp args\n");
    fs::permissions(program, fs::perms::owner_all);
    EXPECT_EQ(backend.StartElevated("qv-format", "/c format3.bat\r\n", s.Path()), platform::kStarted);
    std::optional<std::string> args;
    // Up to 500 tries at 10 ms (five seconds) for the args file.
    for (int i = 0; i < 500 && !(args = platform::ReadWholeFile(s.Path() / "args")); ++i) ::usleep(10000);
    ASSERT_TRUE(args.has_value());
    const std::string folder = fs::canonical(s.Path()).string();
    // The program runs in the canonical folder. It gets --folder, --parent with this test's pid,
    // and the parameter text as one argument.
    EXPECT_EQ(*args, folder + "|--folder|" + s.Path().string() + "|--parent|" + std::to_string(::getpid()) +
                         "|/c format3.bat\r\n");
}

}  // namespace
