/*
 * Tests RunFormatBatch, which takes cmd-style parameters naming a batch in a folder, checks the
 * batch, the diskpart script it names and the owner file beside it, and then carries out the
 * script's steps through a DiskOperations object. RecordingDisks stands in for the disk: it logs
 * each step it is asked for as "<step> <disk>", and it can refuse through the guard or fail one
 * named step. The case tables check the order of the steps, what each refusal or failure writes to
 * the trace and the 0/1 result. They also check that the run's files are removed and that other
 * files in the folder stay.
 */
#include "platform/format_script.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/files.h"
#include "platform/trace_sink.h"
#include "support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

// Records the steps it is asked for; can refuse the disk or fail one step.
class RecordingDisks : public platform::DiskOperations {
  public:
    // Only disk 3 has an owner, and it matches kOwner3. Any other disk gets nullopt, which is why
    // the "no such disk" case (disk 4) expects "it is no USB disk" and no recorded calls.
    std::optional<platform::DiskOwner> Owner(std::uint32_t disk) override {
        if (disk != 3) return std::nullopt;
        return platform::DiskOwner{"2-1.3", "SN42"};
    }
    // Logs "guard N" before answering, so the expected call lists show when the guard is asked.
    // The "remove" case gives a refusal yet expects only "remove 3", so the guard is not asked for
    // a remove.
    std::optional<std::string> Refusal(std::uint32_t disk) override {
        calls.push_back("guard " + std::to_string(disk));
        return refusal;
    }
    bool Clean(std::uint32_t d, std::string& e) override { return Step("clean", d, e); }
    bool ConvertGpt(std::uint32_t d, std::string& e) override { return Step("gpt", d, e); }
    bool CreatePrimaryPartition(std::uint32_t d, std::string& e) override { return Step("partition", d, e); }
    bool FormatNtfsQuick(std::uint32_t d, std::string& e) override { return Step("format", d, e); }
    // Keeps the mount point so the test can check it is <folder>/mnt/disk<N>.
    bool Assign(std::uint32_t d, const fs::path& mountPoint, std::string& e) override {
        mounted = mountPoint;
        return Step("assign", d, e);
    }
    bool Unmount(std::uint32_t d, const fs::path& mountPoint, std::string& e) override {
        unmounted = mountPoint;
        return Step("remove", d, e);
    }

    std::vector<std::string> calls;
    std::optional<std::string> refusal;
    std::string failAt;
    fs::path mounted;
    fs::path unmounted;

  private:
    // Fails only the step whose name equals failAt. With the default empty failAt every step
    // succeeds. The error text "it broke" is what the trace line of the "a step fails" case ends
    // with.
    bool Step(const std::string& name, std::uint32_t disk, std::string& error) {
        calls.push_back(name + " " + std::to_string(disk));
        if (name == failAt) error = "it broke";
        return name != failAt;
    }
};

// The lines end in "\r\r\n" here, while other cases use "\r\n" or end without any line end; all of
// these forms are accepted.
const char* const kScript3 =
    "select disk 3\r\r\nclean\r\r\nconvert gpt\r\r\ncreate partition primary\r\r\nformat fs=ntfs quick\r\r\n"
    "assign\r\r\nexit\r\r\n";
// The batch form that is accepted: run diskpart on diskpart3.txt, then delete the script and the
// batch itself.
const char* const kBatch3 =
    "@echo off\r\r\ndiskpart /s diskpart3.txt \r\r\ndel diskpart3.txt\r\r\ndel format3.bat\r\r\n";
// Matches Owner(3) exactly. The "another drive" and "another serial" cases change one field each
// and are refused before any step, including the guard.
const char* const kOwner3 = "instance=2-1.3\r\nserial=SN42\r\n";

using test_support::ScratchFolder;

TEST(FormatScript, CarriesOutTheScriptInOrderAndDeletesItsFilesWhateverHappens) {
    const std::vector<std::string> all = {"guard 3", "clean 3", "gpt 3", "partition 3", "format 3", "assign 3"};
    struct Case {
        const char* name;
        std::string script, owner;
        std::optional<std::string> refusal;
        std::string failAt;
        int result;
        std::vector<std::string> calls;
        std::string trace;
    } cases[] = {
        {"whole script", kScript3, kOwner3, {}, "", 0, all, "format: disk 3: assign done ("},
        {"letter case and blanks", "SELECT DISK 3 \r\nClean\t\r\nexit", kOwner3, {}, "", 0, {"guard 3", "clean 3"}, ""},
        {"system disk: exit only", "exit\r\r\n", kOwner3, {}, "", 0, {}, "format: script done\n"},
        {"guard refuses",
         kScript3,
         kOwner3,
         "sdd is the system disk",
         "",
         1,
         {"guard 3"},
         "format: disk 3 refused: sdd is the system disk\n"},
        {"another drive",
         kScript3,
         "instance=2-1.4\r\nserial=SN42\r\n",
         {},
         "",
         1,
         {},
         "format: disk 3 refused: it is 2-1.3 serial \"SN42\", the run linked 2-1.4 serial \"SN42\"\n"},
        {"another serial", kScript3, "instance=2-1.3\r\nserial=SN43\r\n", {}, "", 1, {}, "refused"},
        {"no such disk", "select disk 4\r\nclean\r\n", kOwner3, {}, "", 1, {}, "it is no USB disk"},
        {"no owner file", kScript3, "", {}, "", 1, {}, "format: disk 3 refused: no owner file format3.own\n"},
        {"a step fails",
         kScript3,
         kOwner3,
         {},
         "format",
         1,
         {"guard 3", "clean 3", "gpt 3", "partition 3", "format 3"},
         "format: disk 3: format fs=ntfs quick failed: it broke\n"},
        {"no disk selected", "clean\r\n", kOwner3, {}, "", 1, {}, "\"clean\" with no disk selected"},
        {"unknown line ends",
         "select disk 3\r\nclean\r\nformat fs=fat32\r\nassign\r\n",
         kOwner3,
         {},
         "",
         1,
         {"guard 3", "clean 3"},
         "script line not understood, script ended: format fs=fat32\n"},
        {"empty line ends", "select disk 3\r\n\r\nclean\r\n", kOwner3, {}, "", 1, {}, "script line not understood"},
        {"remove: the station's mount undone, guards not asked",
         "select disk 3\r\r\nremove\r\r\nexit\r\r\n",
         kOwner3,
         "sdd is mounted elsewhere",
         "",
         0,
         {"remove 3"},
         "format: disk 3: remove done ("},
        {"remove of another drive",
         "select disk 3\r\nremove\r\n",
         "instance=2-1.4\r\nserial=SN42\r\n",
         {},
         "",
         1,
         {},
         "refused"},
        {"remove with no disk selected", "remove\r\n", kOwner3, {}, "", 1, {}, "\"remove\" with no disk selected"},
        {"bad number", "select disk 3x\r\nclean\r\n", kOwner3, {}, "", 1, {}, "no disk number"},
        {"huge number", "select disk 99999999999\r\nclean\r\n", kOwner3, {}, "", 1, {}, "no disk number"},
    };
    // Each case gets a fresh scratch folder, so files left by one case cannot affect the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScratchFolder f("qv-format-script");
        f.Write("diskpart3.txt", c.script);
        f.Write("format3.bat", kBatch3);
        // An empty owner leaves format3.own unwritten, which gives the "no owner file" refusal.
        if (!c.owner.empty()) f.Write("format3.own", c.owner);
        RecordingDisks disks;
        disks.refusal = c.refusal;
        disks.failAt = c.failAt;
        platform::TraceCapture trace;
        EXPECT_EQ(platform::RunFormatBatch(disks, f.Path(), "/c format3.bat\r\n"), c.result);
        EXPECT_EQ(disks.calls, c.calls);
        EXPECT_TRUE(trace.Contains(c.trace)) << trace.Text();
        // The script, batch and owner file are gone after every case, including refusals and
        // failed steps.
        EXPECT_FALSE(fs::exists(f / "diskpart3.txt") || fs::exists(f / "format3.bat") || fs::exists(f / "format3.own"));
        // The mount point is checked only when the run succeeded and its last step was assign (or
        // remove, below).
        if (c.result == 0 && !c.calls.empty() && c.calls.back() == "assign 3") {
            EXPECT_EQ(disks.mounted, f.Path() / "mnt" / "disk3");
        }
        if (c.result == 0 && !c.calls.empty() && c.calls.back() == "remove 3") {
            EXPECT_EQ(disks.unmounted, f.Path() / "mnt" / "disk3");
        }
    }
}

// In every case here RunFormatBatch returns 1, no disk step is recorded and settings.ini survives.
// The batch is deleted only in the cases where the parameters name it correctly and the batch's
// contents are then rejected: a bad line, a script path outside the folder, or a batch too long to
// read.
TEST(FormatScript, BadParametersAndBatchesRunNothingAndTouchNoOtherFile) {
    struct Case {
        const char* parameters;
        std::string batch;
        bool batchDeleted;
        std::string trace;
    } cases[] = {
        {"format3.bat", kBatch3, false, "the parameters name no batch"},
        {"/c ../format3.bat\r\n", kBatch3, false, "not a batch of the program folder: ../format3.bat"},
        {"/c settings.ini\r\n", kBatch3, false, "not a batch of the program folder"},
        {"/c format3.bat\r\n", "@echo off\r\ndiskpart /s diskpart3.txt\r\ndel settings.ini\r\n", true,
         "batch line not understood: del settings.ini"},
        {"/c format3.bat\r\n", "@echo off\r\ndiskpart /s ../diskpart3.txt\r\n", true, "names no script"},
        {"/c format3.bat\r\n", std::string(70000, 'x'), true, "cannot be read"},
    };
    for (const Case& c : cases) {
        // Only the first 60 characters of the batch go into the label, which keeps the
        // 70000-character case readable.
        SCOPED_TRACE(c.parameters + c.batch.substr(0, 60));
        const ScratchFolder f("qv-format-script");
        f.Write("diskpart3.txt", kScript3);
        f.Write("format3.bat", c.batch);
        f.Write("format3.own", kOwner3);
        f.Write("settings.ini", "keep");
        RecordingDisks disks;
        platform::TraceCapture trace;
        EXPECT_EQ(platform::RunFormatBatch(disks, f.Path(), c.parameters), 1);
        EXPECT_TRUE(disks.calls.empty());
        EXPECT_TRUE(trace.Contains(c.trace)) << trace.Text();
        EXPECT_TRUE(fs::exists(f / "settings.ini"));
        EXPECT_EQ(fs::exists(f / "format3.bat"), !c.batchDeleted);
    }
}

TEST(FormatScript, OwnerFileRoundTripsAndRefusesWhatIsNotItsForm) {
    const platform::DiskOwner owner{"2-1.3", "S N=1"};
    // The owner file has two CRLF-ended lines. The serial is taken whole, spaces and '=' included,
    // so the text parses back to the same owner.
    EXPECT_EQ(platform::OwnerFileText(owner), "instance=2-1.3\r\nserial=S N=1\r\n");
    EXPECT_EQ(platform::ParseOwnerFile(platform::OwnerFileText(owner)), owner);
    // Bare "\n" line ends and an empty serial are accepted. A missing line, an empty instance or
    // an extra line is rejected.
    EXPECT_EQ(platform::ParseOwnerFile("instance=1-1\nserial=\n"), (platform::DiskOwner{"1-1", ""}));
    for (const char* bad : {"", "instance=1-1\r\n", "serial=x\r\n", "instance=\r\nserial=x\r\n",
                            "instance=1-1\r\nserial=x\r\nmore\r\n"}) {
        EXPECT_FALSE(platform::ParseOwnerFile(bad).has_value()) << bad;
    }
}

}  // namespace
