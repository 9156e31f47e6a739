// The fixture board of a bay folder is one board for every bay loaded over that folder, as one physical
// board is for two programs on one PC: a slot switched by one is switched for the other, its drive
// plugged or unplugged there too; two switching at once lose nothing; the first user starts from bay.ini,
// a later one takes the board as it is.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "emu/bay.h"
#include "emu/board_state_file.h"
#include "emu/fixture_protocol.h"
#include "platform/hotplug.h"
#include "support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using test_support::ScratchFolder;
using Payload = std::array<std::uint8_t, 8>;

constexpr const char* kBayIni = R"([RootHub1]
Bus=1
Speed=usb3
Ports=8
[Drive1]
Id=1-1
[Drive2]
Id=1-2
[Drive3]
Id=1-3
[Fixture1]
Id=1-8
Slot1=Drive1
Slot2=Drive2
Slot3=Drive3
PoweredAtStart=1,2,3
)";

constexpr std::uint8_t kOn = 2, kOff = 3, kLoopBackOn = 9;

std::shared_ptr<emu::Bay> Load(const ScratchFolder& folder) {
    std::string error;
    auto bay = emu::Bay::Load(folder.Path(), &error);
    EXPECT_TRUE(bay) << error;
    return bay;
}

void Send(emu::Bay& bay, std::uint8_t code, const Payload& payload) {
    emu::HidPayload request{};
    request[0] = 0xAA;
    request[1] = code;
    std::copy(payload.begin(), payload.end(), request.begin() + 2);
    ASSERT_TRUE(bay.FindBoard("Fixture1")->Exchange(request));
}

// The payload that asks `code` of slot `slot` alone (1 switches on or sets, 0 switches off or clears).
Payload Only(int slot, std::uint8_t code) {
    const std::uint8_t act = code == kOff ? 0 : 1;
    Payload p;
    p.fill(static_cast<std::uint8_t>(1 - act));
    p[static_cast<std::size_t>(slot)] = act;
    return p;
}

bool Lists(emu::Bay& bay, const std::string& path) {
    const auto disks = bay.ListUsbDisks();
    return disks && std::any_of(disks->begin(), disks->end(), [&](const auto& d) { return d.path == path; });
}

TEST(SharedBoard, ASlotSwitchedByOneProgramPlugsOrUnplugsItsDriveInTheOther) {
    ScratchFolder folder("qv_shared_board");
    folder.Write("bay.ini", kBayIni);
    auto a = Load(folder);
    auto b = Load(folder);
    ASSERT_TRUE(a && b);
    auto seen = b->OpenHotPlugMonitor();
    ASSERT_TRUE(b->FindDrive("Drive1")->Plugged());

    // A switches slot 1 off: B's next command to its drive finds no drive, with the removal raised.
    Send(*a, kOff, Only(0, kOff));
    const std::uint8_t testUnitReady[6] = {};
    const auto r = b->PassThrough("emu:drive1", testUnitReady, platform::DataDirection::None, {}, 5);
    EXPECT_EQ(r.stage, platform::PassThroughResult::Stage::Open);
    EXPECT_EQ(r.error, ENOENT);
    auto event = seen->Next();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->kind, platform::HotPlugEvent::Kind::Removal);
    EXPECT_EQ(event->path, "emu:drive1");
    EXPECT_FALSE(b->FindFixture("Fixture1")->Powered(0));

    // A switches it on again: B's listing has the drive, with the arrival, and the drive answers.
    Send(*a, kOn, Only(0, kOn));
    EXPECT_TRUE(Lists(*b, "emu:drive1"));
    event = seen->Next();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->kind, platform::HotPlugEvent::Kind::Arrival);
    EXPECT_EQ(event->path, "emu:drive1");
    EXPECT_EQ(b->PassThrough("emu:drive1", testUnitReady, platform::DataDirection::None, {}, 5).stage,
              platform::PassThroughResult::Stage::Done);

    // The other way round: B's switch-off is A's.
    Send(*b, kOff, Only(1, kOff));
    EXPECT_FALSE(Lists(*a, "emu:drive2"));
    EXPECT_FALSE(a->FindFixture("Fixture1")->Powered(1));
    EXPECT_TRUE(Lists(*a, "emu:drive3"));
}

TEST(SharedBoard, TwoProgramsSwitchingAtOnceLoseNeitherChange) {
    ScratchFolder folder("qv_shared_board");
    folder.Write("bay.ini", kBayIni);
    auto a = Load(folder);
    auto b = Load(folder);
    ASSERT_TRUE(a && b);
    for (int round = 0; round < 200; ++round) {
        Send(*a, 10, Payload{});  // every loop-back cleared
        // Each sets four slots' loop-back, one request at a time, while the other does the same.
        std::atomic<int> ready{0};
        auto setFour = [&ready](emu::Bay& bay, int from) {
            ++ready;
            while (ready.load() < 2) {
            }
            for (int s = from; s < from + 4; ++s) Send(bay, kLoopBackOn, Only(s, kLoopBackOn));
        };
        std::thread other([&] { setFour(*b, 4); });
        setFour(*a, 0);
        other.join();
        std::string lost;
        for (int s = 0; s < emu::kBoardSlots; ++s) {
            if (!a->FindFixture("Fixture1")->LoopBack(s)) lost += " " + std::to_string(s + 1);
        }
        ASSERT_EQ(lost, "") << "round " << round << ": loop-back lost on slots";
    }
}

TEST(SharedBoard, TheFirstProgramStartsFromBayIniALaterOneTakesTheBoardAsItIs) {
    ScratchFolder folder("qv_shared_board");
    folder.Write("bay.ini", kBayIni);
    {
        // An earlier session leaves every slot off and slot 1 in loop-back.
        auto earlier = Load(folder);
        ASSERT_TRUE(earlier);
        Send(*earlier, kOff, Payload{});
        Send(*earlier, kLoopBackOn, Only(0, kLoopBackOn));
    }
    ASSERT_TRUE(std::filesystem::exists(folder / "state" / "fixture1.board"));

    auto first = Load(folder);
    ASSERT_TRUE(first);
    emu::FixtureProtocol& board = *first->FindFixture("Fixture1");
    for (int s = 0; s < 3; ++s) EXPECT_TRUE(board.Powered(s)) << s;
    EXPECT_FALSE(board.LoopBack(0));
    EXPECT_TRUE(first->FindDrive("Drive1")->Plugged());

    Send(*first, kOff, Only(1, kOff));
    Send(*first, kLoopBackOn, Only(2, kLoopBackOn));
    auto later = Load(folder);
    ASSERT_TRUE(later);
    emu::FixtureProtocol& taken = *later->FindFixture("Fixture1");
    EXPECT_TRUE(taken.Powered(0));
    EXPECT_FALSE(taken.Powered(1));
    EXPECT_TRUE(taken.LoopBack(2));
    EXPECT_TRUE(later->FindDrive("Drive1")->Plugged());
    EXPECT_FALSE(later->FindDrive("Drive2")->Plugged());
    EXPECT_EQ(taken.RequestLog().size(), 0u) << "each program's requests are its own";
}

// An operator re-seats drives from a shell while two programs run over the bay: a line in
// "state/fixture1.reseat" names the slots (an empty line: every slot with a drive). One program takes
// it; in both each named slot is off and its plug counter one more, as a drive pulled and pushed back.
// A file still being written (no line end yet) waits; one that is not a list changes nothing and says so.
TEST(SharedBoard, AnOperatorsReseatFileReseatsTheNamedSlotsInEveryProgram) {
    ScratchFolder folder("qv_shared_board");
    folder.Write("bay.ini", kBayIni);
    auto a = Load(folder);
    auto b = Load(folder);
    ASSERT_TRUE(a && b);
    const fs::path request = folder / "state" / "fixture1.reseat";
    auto counters = [](emu::Bay& bay) {
        std::array<int, 3> c{};
        for (int n = 0; n < 3; ++n) c[static_cast<std::size_t>(n)] = bay.FindFixture("Fixture1")->PlugCount(n);
        return c;
    };
    // Waits until no re-seat file is left in the state folder: the request was answered.
    auto answered = [&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            bool left = false;
            for (const auto& e : fs::directory_iterator(folder / "state")) {
                left = left || e.path().filename().string().starts_with("fixture1.reseat");
            }
            if (!left) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    };
    ASSERT_EQ(counters(*a), (std::array{1, 1, 1}));

    folder.Write("state/fixture1.reseat", "1, 3");  // no line end yet: still being written
    a->FindFixture("Fixture1")->TakeReseat();
    EXPECT_TRUE(fs::exists(request));
    EXPECT_EQ(counters(*a), (std::array{1, 1, 1}));
    folder.Write("state/other.reseat", "2\n");  // no such board
    folder.Write("state/fixture1.reseat", "1, 3\n");
    ASSERT_TRUE(answered());
    for (emu::Bay* bay : {a.get(), b.get()}) {
        EXPECT_EQ(counters(*bay), (std::array{2, 1, 2}));
        EXPECT_FALSE(bay->FindFixture("Fixture1")->Powered(0));
        EXPECT_TRUE(bay->FindFixture("Fixture1")->Powered(1));
        EXPECT_FALSE(Lists(*bay, "emu:drive1")) << "pulled out: off the bus until its slot is switched on";
        EXPECT_TRUE(Lists(*bay, "emu:drive2"));
    }
    EXPECT_TRUE(fs::exists(folder / "state" / "other.reseat"));

    folder.Write("state/fixture1.reseat", "\n");
    ASSERT_TRUE(answered());
    EXPECT_EQ(counters(*b), (std::array{3, 2, 3}));

    ::testing::internal::CaptureStderr();
    folder.Write("state/fixture1.reseat", "1,9\n");
    const bool badAnswered = answered();
    const std::string said = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(badAnswered);
    EXPECT_NE(said.find("fixture1.reseat is not a list of slots 1 to 8 (\"1,9 \"); no drive is re-seated"),
              std::string::npos)
        << said;
    EXPECT_EQ(counters(*a), (std::array{3, 2, 3}));

    // A pipe in the request's place is never waited on: it is answered as no list, and the board's
    // thread goes on following the board.
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(::mkfifo(request.c_str(), 0600), 0);
    const bool pipeAnswered = answered();
    const std::string saidOfPipe = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(pipeAnswered);
    EXPECT_NE(saidOfPipe.find("fixture1.reseat is not a list of slots 1 to 8"), std::string::npos) << saidOfPipe;
    folder.Write("state/fixture1.reseat", "2\n");
    ASSERT_TRUE(answered());
    EXPECT_EQ(counters(*a), (std::array{3, 3, 3}));
}

TEST(SharedBoard, ARecordThatIsNotABoardsStateIsRefused) {
    emu::BoardState state;
    state.slot[0].drive = "Drive1";
    state.slot[0].powered = true;
    const auto good = emu::EncodeBoardState(state, 7);
    ASSERT_TRUE(good);
    std::uint64_t generation = 0;
    EXPECT_EQ(emu::DecodeBoardState(*good, &generation, nullptr), state);
    EXPECT_EQ(generation, 7u);

    struct Bad {
        const char* what;
        std::size_t at;  // the byte changed (or, for the size, the length kept)
        std::uint8_t value;
    };
    const Bad bads[] = {
        {"mark", 0, 'X'},
        {"version", 4, 2},
        {"loader request", 16, 2},
        {"slot power", emu::kBoardStateHeader, 7},
        {"bytes after the drive's name", emu::kBoardStateHeader + emu::kBoardSlotBytes - 1, 'x'},
    };
    for (const Bad& bad : bads) {
        auto bytes = *good;
        bytes[bad.at] = bad.value;
        std::string why;
        EXPECT_FALSE(emu::DecodeBoardState(bytes, nullptr, &why)) << bad.what;
        EXPECT_FALSE(why.empty()) << bad.what;
    }
    EXPECT_FALSE(emu::DecodeBoardState(std::span(good->data(), good->size() - 1), nullptr, nullptr)) << "short";
    state.slot[1].drive = std::string(emu::kBoardDriveNameBytes, 'd');
    EXPECT_FALSE(emu::EncodeBoardState(state, 1)) << "a name that does not fit";
}

}  // namespace
