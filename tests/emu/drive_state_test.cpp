// The state a drive keeps between program runs: the file's codec, and the bay that writes it at
// its release and reads it at its load.
#include "emu/drive_state.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "emu/bay.h"
#include "emu/kept_state_file.h"
#include "emu/nvme_controller.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/named_lock.h"
#include "platform/trace_sink.h"
#include "support/small_file_system.h"
#include "transport/drive_claims.h"

namespace {

namespace fs = std::filesystem;
using emu::Program;
using Bytes = std::vector<std::uint8_t>;

// There are 16 blocks (0 to 15) and 8 pages (0 to 7) of one sector each, so block 16 or page 8 in
// the mangle cases lies outside.
emu::FlashGeometry Small() {
    return {.channels = 2, .ces = 2, .luns = 1, .blocks = 16, .pages = 8, .pageSectors = 1, .planes = 2};
}

// Pages holding the same pointer share one content, which the codec must store once.
std::shared_ptr<const Bytes> Content(std::uint8_t fill, std::size_t n = 512) {
    return std::make_shared<const Bytes>(n, fill);
}

emu::DriveState Sample() {
    emu::DriveState s;
    s.geometry = Small();
    s.flashProgram = Program::System;
    s.smart.sectorsWritten = 1234;
    s.smart.powerCycles = 7;
    s.failureCounts = {1, 2, 3};
    s.uartLog = "[SYS] boot\n";
    s.namespaceChunks.emplace_back(5, Bytes(4096, 0x11));
    // `shared` is placed in both blocks, and the 100-byte content shows that page data may be
    // shorter than a sector.
    const auto shared = Content(0xA5);
    s.blocks.push_back({0, 1, 0, 3, 4, {{0, shared, 2, 1}, {6, Content(0x3C, 100), 1, 0}}});
    s.blocks.push_back({1, 0, 0, 15, 1, {{2, shared, 2, 1}}});
    s.failures.push_back({1, 1, 0, 9, emu::NandModel::Failure::Erase});
    return s;
}

TEST(DriveState, RoundTripsWithEachPageContentOnce) {
    const emu::DriveState s = Sample();
    const std::string bytes = emu::EncodeDriveState(s);
    std::string why;
    const auto back = emu::DecodeDriveState(bytes, &why);
    ASSERT_TRUE(back) << why;
    EXPECT_EQ(back->flashProgram, Program::System);
    EXPECT_EQ(back->smart.sectorsWritten, 1234u);
    EXPECT_EQ(back->smart.powerCycles, 7u);
    EXPECT_EQ(back->failureCounts, (emu::NandModel::FailureCounts{1, 2, 3}));
    EXPECT_EQ(back->uartLog, s.uartLog);
    EXPECT_EQ(back->namespaceChunks, s.namespaceChunks);
    ASSERT_EQ(back->blocks.size(), 2u);
    EXPECT_EQ(back->blocks[0].eraseCount, 4u);
    EXPECT_EQ(*back->blocks[0].pages[1].data, Bytes(100, 0x3C));
    EXPECT_EQ(back->blocks[0].pages[0].data, back->blocks[1].pages[0].data) << "one content, shared";
    EXPECT_EQ(back->blocks[1].pages[0].ldpcRate, 2);
    EXPECT_EQ(back->failures, s.failures);
    // Two pages of one content: the second costs its 12-byte page entry only.
    emu::DriveState distinct = s;
    distinct.blocks[1].pages[0].data = Content(0xA5);
    EXPECT_EQ(emu::EncodeDriveState(distinct).size(), bytes.size() + 4 + 512);
}

TEST(DriveState, MangledFilesDoNotLoad) {
    const std::string good = emu::EncodeDriveState(Sample());
    // Every prefix of the file at steps of 7 bytes, including the empty one, must be refused, and
    // a null `why` must be accepted.
    for (std::size_t n = 0; n < good.size(); n += 7) {
        EXPECT_FALSE(emu::DecodeDriveState(good.substr(0, n), nullptr)) << "cut at " << n;
    }
    struct Case {
        const char* name;
        void (*mangle)(emu::DriveState&);
        const char* why;
    };
    // Each case breaks one rule before encoding, and the decoder's reason must contain the given
    // word.
    const Case cases[] = {
        {"geometry", [](emu::DriveState& s) { s.geometry.planes = 0; }, "geometry"},
        {"block outside", [](emu::DriveState& s) { s.blocks[0].block = 16; }, "outside"},
        {"page outside", [](emu::DriveState& s) { s.blocks[0].pages[1].page = 8; }, "outside"},
        {"page twice", [](emu::DriveState& s) { s.blocks[0].pages[1].page = 0; }, "twice"},
        {"block twice", [](emu::DriveState& s) { s.blocks[1] = s.blocks[0]; }, "twice"},
        {"page content too long", [](emu::DriveState& s) { s.blocks[0].pages[1].data = Content(1, 513); }, "longer"},
        {"failure type", [](emu::DriveState& s) { s.failures[0].type = emu::NandModel::Failure{3}; }, "type"},
        {"failure outside", [](emu::DriveState& s) { s.failures[0].lun = 1; }, "outside"},
        {"flash program", [](emu::DriveState& s) { s.flashProgram = Program{0}; }, "program"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        emu::DriveState s = Sample();
        c.mangle(s);
        std::string why;
        EXPECT_FALSE(emu::DecodeDriveState(emu::EncodeDriveState(s), &why));
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
    std::string why;
    // Even a single byte after a complete state makes the file refused.
    EXPECT_FALSE(emu::DecodeDriveState(good + '\0', &why));
    EXPECT_EQ(why, "bytes follow the state");
    std::string version = good;
    // Byte 8 holds the file's version.
    version[8] = 2;
    EXPECT_FALSE(emu::DecodeDriveState(version, &why));
    EXPECT_EQ(why, "the file's version is not 1");
    std::string counted = good;
    counted[counted.size() - 9] = 0x7F;  // the failure count's high byte
    EXPECT_FALSE(emu::DecodeDriveState(counted, &why));
}

// The folder is named with the process id so that concurrent runs do not share it, and it is
// removed both before and after each test.
class KeptBay : public ::testing::Test {
  protected:
    KeptBay() : folder_(fs::temp_directory_path() / ("qv_kept_bay_" + std::to_string(::getpid()))) {
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        Write("bay.ini", Ini("KeepState=1", "FlashBlocks=16"));
    }
    ~KeptBay() override { fs::remove_all(folder_); }

    // Ini builds a bay.ini with one root hub of two ports and Drive1 at 1-1. Its geometry matches
    // Small() except for the blocks line, the firmware is set to system, and `more` appends
    // further sections.
    static std::string Ini(const std::string& keep, const std::string& blocks, const std::string& more = "") {
        return "[Bay]\n" + keep +
               "\n[RootHub1]\nBus=1\nPorts=2\n[Drive1]\nId=1-1\nFlashChannels=2\nFlashCEs=2\nFlashLuns=1\n" + blocks +
               "\nFlashPages=8\nFlashPageSectors=1\nFlashPlanes=2\nFlashFirmware=system\n" + more;
    }
    void Write(const std::string& name, const std::string& text) {
        std::ofstream(folder_ / name, std::ios::binary) << text;
    }
    std::shared_ptr<emu::Bay> Load() {
        std::string error;
        auto bay = emu::Bay::Load(folder_, &error);
        EXPECT_TRUE(bay) << error;
        return bay;
    }
    // The dynamic_cast on a reference throws std::bad_cast if Drive1's controller is not an
    // NvmeController.
    static emu::NvmeController& Controller(emu::Bay& bay) {
        return dynamic_cast<emu::NvmeController&>(*bay.FindDrive("Drive1")->GetBridge().GetController());
    }
    // The state file is named after the drive's section in lower case, inside the "state" folder.
    fs::path StateFile() const { return folder_ / "state" / "drive1.bin"; }

    fs::path folder_;
};

TEST_F(KeptBay, ADriveFindsWhatTheLastProgramLeftAndStartsAsAfterAPowerCycle) {
    Bytes page(512, 0x6D), sector(512, 0x42);
    std::uint64_t cycles = 0;
    {
        auto bay = Load();
        ASSERT_TRUE(bay->KeepsState());
        emu::NvmeController& c = Controller(*bay);
        EXPECT_EQ(c.Core().Running(), Program::Loader) << "no state yet";
        emu::NandModel& nand = *c.KeptNand();
        // One page is programmed and block 7 is erased twice, giving an erase count of 2. A
        // failure is injected at block 9, so its erase fails and is recorded as served.
        ASSERT_EQ(nand.Program({1, 0, 0, 5, 2}, page, 2, 1), emu::NandResult::Ok);
        ASSERT_EQ(nand.Erase(0, 1, 0, 7), emu::NandResult::Ok);
        ASSERT_EQ(nand.Erase(0, 1, 0, 7), emu::NandResult::Ok);
        nand.InjectEraseFailure(1, 1, 0, 9);
        ASSERT_EQ(nand.Erase(1, 1, 0, 9), emu::NandResult::EraseFailed);
        // `cycles` is read after the power-on, so the next load must count exactly one more.
        bay->PowerOn("Drive1", false);
        c.Namespace().Write(16, sector);
        c.Smart().sectorsWritten = 77;
        cycles = c.Smart().powerCycles;
        // Release writes everything above into the state file.
        bay->Release();
    }
    ASSERT_TRUE(fs::exists(StateFile()));

    auto bay = Load();
    emu::NvmeController& c = Controller(*bay);
    // The loaded bay starts the saved flash program, not the loader that a fresh drive runs.
    EXPECT_EQ(c.Core().Running(), Program::System) << "its flash program, started by the power-on";
    emu::NandModel& nand = *c.KeptNand();
    EXPECT_EQ(nand.Peek({1, 0, 0, 5, 2}), page);
    Bytes out(512);
    EXPECT_EQ(nand.Read({1, 0, 0, 5, 2}, out, 2, 1), emu::NandResult::Ok) << "rate and scrambler kept";
    EXPECT_EQ(nand.EraseCount(0, 1, 0, 7), 2u);
    EXPECT_EQ(nand.ServedFailures(),
              (std::vector<emu::NandModel::ServedFailure>{{1, 1, 0, 9, emu::NandModel::Failure::Erase}}));
    EXPECT_FALSE(nand.HasWriteFault(1, 1, 0, 9)) << "injected faults come from bay.ini, not the state";
    c.Namespace().Read(16, out);
    EXPECT_EQ(out, sector);
    EXPECT_EQ(c.Smart().sectorsWritten, 77u);
    // Loading a kept drive counts as a power cycle.
    EXPECT_EQ(c.Smart().powerCycles, cycles + 1);
    const std::string log = c.KeptSystem()->Uart().Text();
    const std::string start = "[SYS] start without a loader block\n";
    ASSERT_NE(log.find(start), std::string::npos);
    // The saved UART text is kept and the new start's lines are appended to it, so the start line
    // appears twice.
    EXPECT_NE(log.find(start, log.find(start) + 1), std::string::npos) << "the old start's lines and the new one's";
}

// Bays A and B over one folder, as two programs over one station's bay: each drive is one drive for
// both. What a bay did to a drive reaches the file at its release only when it changed the drive,
// and the later change of a drive wins: a use that only reads it afterwards changes nothing.
TEST_F(KeptBay, TwoBaysOverOneFolderKeepTheDriveAsItsLastChangeLeftIt) {
    // A and B index the `bays` array. None stands for nobody and is skipped.
    enum Who { A, B, None };
    struct Case {
        const char* name;
        Who firstChange, secondChange;  // who programs the page, in this order (None: nobody)
        Who closesFirst;
        Who kept;              // whose page a fresh bay finds
        Who thenReads = None;  // who reads the page after the changes
    };
    const Case cases[] = {
        {"A only looks, B programs, A closes last", B, None, B, B},
        {"A only looks, B programs, B closes last", B, None, A, B},
        {"both program, B later, B closes first", A, B, B, B},
        {"both program, B later, A closes first", A, B, A, B},
        {"both program, A later, B closes first", B, A, B, A},
        {"both program, B later, A reads after, A closes first", A, B, A, B, A},
        {"both program, B later, A reads after, B closes first", A, B, B, B, A},
    };
    const emu::NandAddress at{1, 0, 0, 5, 2};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder_ / "state");
        // Both bays are loaded over one folder before either touches the drive.
        std::shared_ptr<emu::Bay> bays[2] = {Load(), Load()};
        for (auto& bay : bays) ASSERT_TRUE(bay->ListUsbDisks());  // each program lists its drives
        const Bytes pages[2] = {Bytes(512, 0xAA), Bytes(512, 0xBB)};
        for (Who who : {c.firstChange, c.secondChange}) {
            if (who == None) continue;
            emu::NandModel& nand = *Controller(*bays[who]).KeptNand();
            // Each change is an erase followed by a program of that bay's own pattern, done while
            // holding the drive's lock.
            bays[who]->FindDrive("Drive1")->Locked([&] {
                ASSERT_EQ(nand.Erase(1, 0, 0, 5), emu::NandResult::Ok);
                ASSERT_EQ(nand.Program(at, pages[who], 2, 1), emu::NandResult::Ok);
            });
        }
        if (c.thenReads != None) {
            emu::NandModel& nand = *Controller(*bays[c.thenReads]).KeptNand();
            bays[c.thenReads]->FindDrive("Drive1")->Locked([&] {
                Bytes out(512);
                ASSERT_EQ(nand.Read(at, out, 2, 1), emu::NandResult::Ok);
                ASSERT_EQ(out, pages[c.thenReads]) << "each program reads its own copy until it reads the file again";
            });
        }
        // Whichever bay does not close first closes last, after one more listing.
        const Who last = c.closesFirst == A ? B : A;
        bays[c.closesFirst]->Release();
        bays[c.closesFirst].reset();
        ASSERT_TRUE(bays[last]->ListUsbDisks());  // the one left open uses the drive once more
        bays[last]->Release();
        bays[last].reset();

        // A fresh bay reads only the file, so its page shows which change was kept.
        auto fresh = Load();
        EXPECT_EQ(Controller(*fresh).KeptNand()->Peek(at), pages[c.kept]);
    }
}

// Bay A, open while bay B programs a drive and closes, finds B's state before it uses the drive:
// at a listing of its disks, or at a command block once a look is due.
TEST_F(KeptBay, ABayReadsAgainWhatAnotherWroteBeforeItUsesTheDrive) {
    // The virtual clock decides when a command block is due to look at the file again.
    platform::VirtualClock clock;
    const platform::ScopedClock useClock(clock);
    const emu::NandAddress at{1, 0, 0, 5, 2};
    const Bytes page(512, 0x5E);
    for (const bool listing : {true, false}) {
        SCOPED_TRACE(listing ? "listing" : "command block");
        fs::remove_all(folder_ / "state");
        auto a = Load();
        ASSERT_TRUE(a->ListUsbDisks());
        const std::uint8_t testUnitReady[6] = {};
        // A uses the drive once before B writes, so A's first look has already been made. Only a
        // listing or the recheck interval makes it look again.
        ASSERT_EQ(a->PassThrough("emu:drive1", testUnitReady, platform::DataDirection::None, {}, 10).stage,
                  platform::PassThroughResult::Stage::Done);
        {
            auto b = Load();
            emu::NandModel& nand = *Controller(*b).KeptNand();
            b->FindDrive("Drive1")->Locked([&] { ASSERT_EQ(nand.Program(at, page, 2, 1), emu::NandResult::Ok); });
            b->Release();
        }
        ASSERT_TRUE(fs::exists(StateFile()));
        if (listing) {
            ASSERT_TRUE(a->ListUsbDisks());
        } else {
            // Advancing by exactly kRecheckMs makes the next command block look at the file.
            clock.Advance(emu::KeptStateFile::kRecheckMs);
            ASSERT_EQ(a->PassThrough("emu:drive1", testUnitReady, platform::DataDirection::None, {}, 10).stage,
                      platform::PassThroughResult::Stage::Done);
        }
        EXPECT_EQ(Controller(*a).KeptNand()->Peek(at), page);
        EXPECT_EQ(Controller(*a).Core().Running(), Program::System) << "as after a power cycle";
        // The write time is taken after A has loaded B's state, so an unchanged time after A's
        // release means A wrote nothing.
        const auto written = fs::last_write_time(StateFile());
        a->Release();
        EXPECT_EQ(fs::last_write_time(StateFile()), written) << "A read the drive and did not change it";
    }
}

// Bays A and B over one folder, both open, as Kestrane left open beside Vellumin: what one program did
// to a drive reaches the other when the first lets the drive go (its claim on the drive ends) and the
// other takes it (its claim begins), with no listing and no look due between. Each program holds a
// drive of its own meanwhile; neither loses the other's work, and a drive a program only read is not
// written again.
TEST_F(KeptBay, AProgramThatLetsADriveGoLeavesItToTheNextThatTakesIt) {
    // No look is ever due by time here, so only a claim ending or beginning moves state between
    // the bays.
    platform::VirtualClock clock;  // never advanced: no look of a drive's first use falls due
    const platform::ScopedClock useClock(clock);
    const platform::ScopedBackends backends;
    platform::SetLockFolder(folder_ / "locks");
    fs::create_directories(folder_ / "locks");
    Write("bay.ini", Ini("KeepState=1", "FlashBlocks=16",
                         "[Drive2]\nId=1-2\nFlashChannels=2\nFlashCEs=2\nFlashLuns=1\nFlashBlocks=16\nFlashPages=8\n"
                         "FlashPageSectors=1\nFlashPlanes=2\nFlashFirmware=system\n"));
    const emu::NandAddress at{1, 0, 0, 5, 2};
    const Bytes pageOfA(512, 0xA1), pageOfB(512, 0xB2);
    std::shared_ptr<emu::Bay> a = Load(), b = Load();
    auto nand = [](emu::Bay& bay, const char* drive) -> emu::NandModel& {
        return *dynamic_cast<emu::NvmeController&>(*bay.FindDrive(drive)->GetBridge().GetController()).KeptNand();
    };
    // In its claim on `drive`, `bay` programs `page` (or, with none, reads the drive).
    auto work = [&](const std::shared_ptr<emu::Bay>& bay, const char* drive, const Bytes* page) {
        // Installing the bay as the "emu:" backend lets ClaimHold resolve this bay's drive paths.
        platform::InstallBackend("emu:", bay, true);
        platform::LockAttempt attempt;
        // The hold is returned so the caller decides when the claim ends. A result that is
        // discarded ends the claim at the end of that statement.
        transport::ClaimHold hold = transport::ClaimHold::Take(bay->FindDrive(drive)->Path(), &attempt);
        EXPECT_TRUE(hold.Held()) << attempt.error;
        bay->FindDrive(drive)->Locked([&] {
            Bytes out(512);
            // With no page given, the bay only reads the drive, which must not mark it as changed.
            if (page == nullptr) return (void)nand(*bay, drive).Read(at, out, 2, 1);
            ASSERT_EQ(nand(*bay, drive).Erase(1, 0, 0, 5), emu::NandResult::Ok);
            ASSERT_EQ(nand(*bay, drive).Program(at, *page, 2, 1), emu::NandResult::Ok);
        });
        return hold;
    };
    // First every bay uses every drive once, so each first-use look has already happened.
    for (const char* drive : {"Drive1", "Drive2"}) {
        work(a, drive, nullptr);  // each program has used each drive once: its look was made
        work(b, drive, nullptr);
    }
    {
        // B keeps its claim on Drive2 while A's claim on Drive1 begins and ends in the next line.
        transport::ClaimHold heldByB = work(b, "Drive2", &pageOfB);
        work(a, "Drive1", &pageOfA);  // A lets Drive1 go while B holds Drive2
        ASSERT_TRUE(fs::exists(StateFile())) << "written when A let it go, A still open";
    }
    const auto written = fs::last_write_time(StateFile());
    {
        // B's claim on Drive1 begins here, and this makes B read the state A wrote.
        transport::ClaimHold heldByB = work(b, "Drive1", nullptr);
        EXPECT_EQ(nand(*b, "Drive1").Peek(at), pageOfA) << "B took Drive1 and found it as A left it";
        transport::ClaimHold heldByA = work(a, "Drive2", nullptr);
        EXPECT_EQ(nand(*a, "Drive2").Peek(at), pageOfB) << "and A Drive2 as B left it";
    }
    EXPECT_EQ(fs::last_write_time(StateFile()), written) << "B only read Drive1";
    a->Release();
    b->Release();
    a.reset();
    b.reset();
    auto fresh = Load();
    EXPECT_EQ(nand(*fresh, "Drive1").Peek(at), pageOfA);
    EXPECT_EQ(nand(*fresh, "Drive2").Peek(at), pageOfB);
    // The lock folder is cleared so later tests do not use this test's folder.
    platform::SetLockFolder({});
}

TEST_F(KeptBay, AStateThatDoesNotLoadIsTracedAndTheDriveStartsFresh) {
    {
        auto bay = Load();
        ASSERT_EQ(Controller(*bay).KeptNand()->Erase(0, 0, 0, 1), emu::NandResult::Ok);
        // SaveState writes the file directly, giving a good state to mangle.
        ASSERT_TRUE(bay->SaveState());
    }
    const auto good = platform::ReadWholeFile(StateFile());
    ASSERT_TRUE(good);
    struct Case {
        const char* name;
        std::string file, ini, why;
    };
    // The first case cuts three bytes from the end. The second loads an intact file into a drive
    // with 32 blocks instead of 16.
    const Case cases[] = {
        {"mangled", good->substr(0, good->size() - 3), Ini("KeepState=1", "FlashBlocks=16"), "cut short"},
        {"another flash", *good, Ini("KeepState=1", "FlashBlocks=32"), "geometry is not the drive's"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write("state/drive1.bin", c.file);
        Write("bay.ini", c.ini);
        platform::TraceCapture trace;
        auto bay = Load();
        // The trace must name the file, give the reason, and say that the drive starts fresh.
        EXPECT_TRUE(trace.Contains("drive1.bin does not load")) << trace.Text();
        EXPECT_TRUE(trace.Contains(c.why)) << trace.Text();
        EXPECT_TRUE(trace.Contains("Drive1 starts fresh"));
        // Nothing from the file is applied: the erase count is zero and the loader runs.
        EXPECT_EQ(Controller(*bay).KeptNand()->EraseCount(0, 0, 0, 1), 0u);
        EXPECT_EQ(Controller(*bay).Core().Running(), Program::Loader);
    }
}

// A state that cannot be written at the end (a full disk) loses what this program did to the drives:
// standard error says so, naming the drive and the system's reason, whether traces are on or off.
TEST_F(KeptBay, AStateThatCannotBeWrittenAtTheEndIsSaidOnStandardError) {
    // The state folder is a small file system of its own. The test is skipped where one cannot be
    // made.
    test_support::SmallFileSystem small(folder_ / "state");
    if (!small.Usable()) GTEST_SKIP() << small.Why();
    // Traces are turned off to show that the message reaches standard error without them.
    platform::TraceToNothing();
    auto bay = Load();
    emu::NandModel& nand = *Controller(*bay).KeptNand();
    bay->FindDrive("Drive1")->Locked([&] { ASSERT_EQ(nand.Erase(0, 0, 0, 1), emu::NandResult::Ok); });
    // The disk is filled after the erase, so the drive has changed and Release tries, and fails,
    // to write it.
    ASSERT_TRUE(small.Fill());
    ::testing::internal::CaptureStderr();
    bay->Release();
    const std::string said = ::testing::internal::GetCapturedStderr();
    platform::TraceToStderr();
    EXPECT_NE(said.find("Drive1"), std::string::npos) << said;
    EXPECT_NE(said.find("is lost"), std::string::npos) << said;
    EXPECT_NE(said.find(std::strerror(ENOSPC)), std::string::npos) << said;
    // The failed write leaves no partial file behind.
    EXPECT_FALSE(fs::exists(StateFile()));
}

TEST_F(KeptBay, WithoutKeepStateNothingIsReadOrWritten) {
    {
        auto bay = Load();
        Controller(*bay).KeptNand()->Erase(0, 0, 0, 1);
        // The file is saved with keeping on and then removed, so any file found later would have
        // come from the bay with keeping off.
        ASSERT_TRUE(bay->SaveState());
    }
    Write("bay.ini", Ini("KeepState=0", "FlashBlocks=16"));
    fs::remove(StateFile());
    {
        auto bay = Load();
        EXPECT_FALSE(bay->KeepsState());
        bay->Release();
    }
    EXPECT_FALSE(fs::exists(StateFile()));
}

TEST_F(KeptBay, BayKeysAndTheUartLogFile) {
    // KeepState accepts only 0 or 1, so "yes" stops the whole bay from loading.
    Write("bay.ini", Ini("KeepState=yes", "FlashBlocks=16"));
    std::string error;
    EXPECT_FALSE(emu::Bay::Load(folder_, &error));
    EXPECT_EQ(error, "[Bay] KeepState=yes is not 0 or 1");

    // UartLogFile must name a readable file, or the bay does not load.
    Write("bay.ini", Ini("KeepState=0", "FlashBlocks=16", "UartLogFile=boot.txt\n"));
    EXPECT_FALSE(emu::Bay::Load(folder_, &error));
    EXPECT_NE(error.find("boot.txt cannot be read"), std::string::npos) << error;
    Write("boot.txt", "ROM 1.0\n");
    auto bay = Load();
    emu::NvmeController& c = Controller(*bay);
    // The file's text becomes the UART log as it is at load.
    EXPECT_EQ(c.KeptSystem()->Uart().Text(), "ROM 1.0\n");
    c.PowerOn(false);
    // rfind from position 0 checks that the log begins with the file's text followed directly by
    // the power-on's start line.
    EXPECT_EQ(c.KeptSystem()->Uart().Text().rfind("ROM 1.0\n[SYS] start", 0), 0u);
}

}  // namespace
