// What a run leaves in its records, and what it does when a record cannot be written: the next
// serial number in the settings file before any worker starts (a file that refuses it starts
// nothing), one box for yield counters that cannot be written, each drive's row showing this run
// only (a worker that cannot start included), and MP log rows that never repeat a number and always
// stand under their own header.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/drive_claims.h"
#include "app/mp_item_table.h"
#include "app/mp_log.h"
#include "app/mp_worker.h"
#include "app/run_state.h"
#include "app/run_text.h"
#include "app/yield_counters.h"
#include "fixture/ruzeve_form.h"
#include "forms/ini_file.h"
#include "forms/message_pump.h"
#include "mp_run/run_fixture.h"
#include "settings/ini_text.h"
#include "support/claims_elsewhere.h"
#include "support/scratch_folder.h"
#include "support/small_file_system.h"

namespace mp_test {
namespace {

namespace fs = std::filesystem;
using window_test::ReadText;

class RunRecords : public RunTest {
  protected:
    // The boxes shown since `from`.
    std::vector<forms::ShownBox> ShownSince(std::size_t from) const {
        const std::vector<forms::ShownBox> shown = ui_.Shown();
        return std::vector<forms::ShownBox>(shown.begin() + static_cast<long>(std::min(from, shown.size())),
                                            shown.end());
    }
    // "Load INI" of `file`.
    void LoadIni(const fs::path& file) {
        ui_.AnswerFile(file.string());
        Window().LoadINIButtonClick(Window().Control<QPushButton>("LoadINIButton"));
        ASSERT_EQ(Window().m_sIniFile, file.string());
    }
    // The "No." cell of each row of an MP log file (its lines but the first).
    static std::vector<std::string> Numbers(const fs::path& file) {
        std::vector<std::string> numbers;
        const std::vector<std::string> lines = LinesOf(file);
        for (std::size_t i = 1; i < lines.size(); ++i) numbers.push_back(Cells(lines[i])[0]);
        return numbers;
    }
    fs::path LogFile(int index) const {
        char name[32];
        std::snprintf(name, sizeof name, "20260704_%03d.txt", index);
        return station_ / "log" / name;
    }
};

// A way the station's files refuse writes, made and mended by the test.
struct Refusal {
    const char* what;
    const char* reason;                                              // strerror's text
    std::function<void(test_support::SmallFileSystem*)> make, mend;  // null: no mount
    bool needsMount;
};

std::vector<Refusal> MountRefusals() {
    return {
        {"a read-only file system", "Read-only file system",
         [](test_support::SmallFileSystem* fs) { ASSERT_TRUE(fs->ReadOnly(true)); },
         [](test_support::SmallFileSystem* fs) { ASSERT_TRUE(fs->ReadOnly(false)); }, true},
        {"a full file system", "No space left on device",
         [](test_support::SmallFileSystem* fs) { ASSERT_TRUE(fs->Fill()); },
         [](test_support::SmallFileSystem* fs) { fs->Empty(); }, true},
    };
}

// START writes the next serial number and reads it back before any worker starts. A settings file
// that does not take it ends START with one box naming the file and why; no drive gets a command,
// no number is used, nothing is logged or counted, the window is unlocked. Once the file takes
// writes again the next START burns the numbers that were next before.
TEST_F(RunRecords, ASettingsFileThatCannotTakeTheNextSerialNumberStartsNoWorker) {
    std::vector<Refusal> refusals = MountRefusals();
    // The settings file replaced by a folder of its name (it is written back as it was).
    std::string kept;
    refusals.insert(refusals.begin(), Refusal{"a folder at the file's name", "Is a directory",
                                              [&](test_support::SmallFileSystem*) {
                                                  kept = ReadText(station_ / "RIVIDO.ini");
                                                  fs::remove(station_ / "RIVIDO.ini");
                                                  fs::create_directory(station_ / "RIVIDO.ini");
                                              },
                                              [&](test_support::SmallFileSystem*) {
                                                  fs::remove(station_ / "RIVIDO.ini");
                                                  window_test::WriteText(station_ / "RIVIDO.ini", kept);
                                              },
                                              false});
    const std::string original = ReadText(station_ / "RIVIDO.ini");
    std::vector<std::string> skipped;
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        window_test::WriteText(station_ / "RIVIDO.ini", original);
        // The settings loaded from a share of their own where the file system is the test's.
        std::optional<test_support::SmallFileSystem> share;
        fs::path settings = station_ / "RIVIDO.ini";
        if (r.needsMount) {
            share.emplace(station_ / "share");
            if (!share->Usable()) {
                skipped.push_back(std::string(r.what) + ": " + share->Why());
                continue;
            }
            settings = share->Folder() / "RIVIDO.ini";
            fs::copy_file(station_ / "RIVIDO.ini", settings);
        }
        TMainForm& w = Open(2);
        if (r.needsMount) LoadIni(settings);
        ASSERT_STREQ(AP_INIState.SerialNum, "0000000001");
        commands_ = 0;
        app::ScopedMpProcedures procs(Counting());
        const std::size_t before = ui_.Shown().size();
        r.make(share ? &*share : nullptr);

        Start();
        const std::vector<forms::ShownBox> boxes = ShownSince(before);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].title, "Error");
        EXPECT_EQ(boxes[0].icon, forms::BoxIcon::Error);
        EXPECT_EQ(boxes[0].text.rfind(
                      "The settings file cannot be written: " + settings.string() + " (" + r.reason + ").\n", 0),
                  0u)
            << boxes[0].text;
        EXPECT_EQ(commands_, 0) << "no drive was touched";
        EXPECT_STREQ(AP_INIState.SerialNum, "0000000001");
        EXPECT_EQ(w.Control<QLineEdit>("SerialNumberEdit")->text().toStdString(), "0000000001");
        EXPECT_FALSE(fs::exists(w.m_MpLog.m_sLogFile) && fs::file_size(w.m_MpLog.m_sLogFile) != 0) << "no row";
        EXPECT_EQ(w.YieldLabeledEdit->text().toStdString(), "0 / 0");
        for (int d = 0; d < 2; ++d) {
            EXPECT_EQ(LoadField(g_PortDevInfo[g_DeviceToPortMap[d]].iStatus), 0) << d;
            EXPECT_FALSE(w.m_hThread[d]) << d;
        }
        EXPECT_TRUE(w.ExecuteButton->isEnabled());
        EXPECT_EQ(w.m_bRunning, 0);

        r.mend(share ? &*share : nullptr);
        Start();
        EXPECT_EQ(ShownSince(before).size(), 1u) << "no further box";
        std::vector<std::string> burnt = Burnt();
        std::sort(burnt.begin(), burnt.end());
        EXPECT_EQ(burnt, (std::vector<std::string>{"KST0000000001", "KST0000000002"}));
        EXPECT_EQ(forms::IniFile(settings).ReadString("DeviceSetting", "SerialNum", ""), "0000000003");
        EXPECT_EQ(w.YieldLabeledEdit->text().toStdString(), "2 / 2");
        CloseWindow();
        window_test::ProcessState::Reset();
        ClearBurnt();
        fs::remove_all(station_ / "log");
    }
    if (!skipped.empty()) {
        std::string text;
        for (const std::string& s : skipped) text += s + "; ";
        GTEST_SKIP() << "cases not run: " << text;
    }
}

// The counter START wrote stays in the settings file whatever else writes it afterwards: each writer
// sets only the keys it changed, on the file as it is then. Before each writer another one (a hand
// edit, another copy's save) changes a key in the file that the window holds too: no writer puts
// back the value it had read, so the file is byte for byte what START and the hand edits left. The
// fixture window writes its own keys to the file it read them from, also after "Load INI" of another
// file.
TEST_F(RunRecords, EveryWriterOfTheSettingsLeavesTheCounterWhereStartPutIt) {
    const fs::path settings = station_ / "RIVIDO.ini";
    TMainForm& w = Open(2);
    auto fixture = std::make_unique<TRuzeVEForm>(w, settings.string());
    app::ScopedMpProcedures procs(Counting());
    Start();
    ASSERT_EQ(Burnt().size(), 2u);
    ASSERT_EQ(forms::IniFile(settings).ReadString("DeviceSetting", "SerialNum", ""), "0000000003");
    std::string expected = ReadText(settings);
    // Another writer's change of the serial-number prefix, made in the file while the window has it loaded.
    int edits = 0;
    const auto editElsewhere = [&] {
        const std::string line = "\nSerialNumPrefix=";
        const std::size_t at = expected.find(line);
        ASSERT_NE(at, std::string::npos);
        const std::size_t from = at + line.size();
        expected.replace(from, expected.find_first_of("\r\n", from) - from, "KA" + std::to_string(++edits));
        window_test::WriteText(settings, expected);
    };

    const auto closeFixture = [&](bool yes) {
        ui_.AnswerYesNo(yes);
        fixture->show();
        EXPECT_EQ(fixture->close(), yes);
        ASSERT_TRUE(
            forms::PumpUntil([&] { return !fixture->ResetThread() || fixture->ResetThread()->Finished(); }, 60'000));
    };
    struct Writer {
        const char* what;
        std::function<void()> write;
        bool stationLoaded;  // the records hold the station's settings afterwards
    };
    const Writer writers[] = {
        {"the fixture window's close, answered No", [&] { closeFixture(false); }, true},
        {"the fixture window's close, answered Yes", [&] { closeFixture(true); }, true},
        {"Load INI", [&] { LoadIni(settings); }, true},
        {"Set", [&] { w.CalcIDEMAtoRatioButtonClick(w.Control<QObject>("CalcIDEMAtoRatioButton")); }, true},
        // After the SORT settings are loaded, the fixture window's close leaves the station's MP settings.
        {"Load INI of the SORT settings", [&] { LoadIni(station_ / "RIVIDO_SORT.ini"); }, false},
        {"the fixture window's close with the SORT settings loaded", [&] { closeFixture(true); }, false},
        {"Load INI of the station's settings again", [&] { LoadIni(settings); }, true},
    };
    for (const Writer& writer : writers) {
        editElsewhere();
        writer.write();
        EXPECT_EQ(ReadText(settings), expected) << writer.what;
        if (writer.stationLoaded) {
            EXPECT_STREQ(AP_INIState.SerialNum, "0000000003") << writer.what;
        }
    }
    // The main window's close.
    editElsewhere();
    fixture.reset();
    CloseWindow();
    EXPECT_EQ(ReadText(settings), expected) << "the main window's close";
}

// A "RAVEZ.log" that cannot be written shows one box naming it, however many runs fail to write it;
// the counts go on in the window and reach the file once it takes writes again. The log folder
// refuses writes from the middle of each run on (a disk filling during the run): START's check of
// the MP log has passed, and on the full disk the room it kept still takes the run's rows whole.
TEST_F(RunRecords, YieldCountersThatCannotBeWrittenShowOneBox) {
    std::vector<Refusal> refusals = MountRefusals();
    refusals.insert(
        refusals.begin(),
        Refusal{"a folder at the file's name", "Is a directory",
                [this](test_support::SmallFileSystem*) { fs::create_directories(station_ / "log" / "RAVEZ.log"); },
                [this](test_support::SmallFileSystem*) { fs::remove(station_ / "log" / "RAVEZ.log"); }, false});
    std::vector<std::string> skipped;
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        // The log folder on the test's own file system.
        std::optional<test_support::SmallFileSystem> logs;
        if (r.needsMount) {
            logs.emplace(station_ / "log");
            if (!logs->Usable()) {
                skipped.push_back(std::string(r.what) + ": " + logs->Why());
                continue;
            }
        }
        const fs::path file = station_ / "log" / "RAVEZ.log";
        TMainForm& w = Open(2);
        ASSERT_EQ(app::LogFolderPath(w.m_sLogPath) / "RAVEZ.log", file);
        // The refusal is made by the first drive's first command of a run that asks for it.
        std::atomic<bool> refuse{false};
        app::MpProcedures p = Counting();
        p.VP_EnableVendorCmd = [&](int, int) {
            if (commands_++ == 0 && refuse) r.make(logs ? &*logs : nullptr);
            return true;
        };
        app::ScopedMpProcedures procs(p);
        const std::size_t before = ui_.Shown().size();
        const auto counterBoxes = [&] {
            std::vector<forms::ShownBox> boxes;
            for (const forms::ShownBox& box : ShownSince(before)) {
                if (box.text.find("RAVEZ.log") != std::string::npos) boxes.push_back(box);
            }
            return boxes;
        };
        const auto refusedRun = [&] {
            commands_ = 0;
            refuse = true;
            Start();
            refuse = false;
        };

        refusedRun();
        const std::vector<forms::ShownBox> boxes = counterBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].title, "Error");
        EXPECT_EQ(boxes[0].text.rfind(
                      "The yield counters file cannot be written: " + file.string() + " (" + r.reason + ").\n", 0),
                  0u)
            << boxes[0].text;
        if (std::string(r.what) != "a read-only file system") {
            EXPECT_EQ(Numbers(w.m_MpLog.m_sLogFile), (std::vector<std::string>{"000001", "000002"}));
        }
        r.mend(logs ? &*logs : nullptr);
        refusedRun();
        EXPECT_EQ(counterBoxes().size(), 1u);
        EXPECT_EQ(w.YieldLabeledEdit->text().toStdString(), "4 / 4");

        r.mend(logs ? &*logs : nullptr);
        Start();
        EXPECT_EQ(counterBoxes().size(), 1u);
        const forms::IniFile counters(file);
        EXPECT_EQ(counters.ReadInteger("TestRecord", "TotalTestCount", -1), 6);
        EXPECT_EQ(counters.ReadInteger("TestRecord", "NumberOfPass", -1), 6);
        CloseWindow();
        window_test::ProcessState::Reset();
        logs.reset();
        fs::remove_all(station_ / "log");
    }
    if (!skipped.empty()) {
        std::string text;
        for (const std::string& s : skipped) text += s + "; ";
        GTEST_SKIP() << "cases not run: " << text;
    }
}

// START checks that the day's MP log can take the run's rows before any drive, as it does for the
// next serial number: a log that cannot ends START with one box naming the file and why; no drive
// gets a command, no number is used, nothing is logged or counted. Once the log takes writes again
// the next START runs as ever.
TEST_F(RunRecords, AnMpLogThatCannotTakeTheRunsRowsStartsNoWorker) {
    std::vector<Refusal> refusals = MountRefusals();
    refusals.insert(
        refusals.begin(),
        Refusal{"a folder at the file's name", "Is a directory",
                [this](test_support::SmallFileSystem*) { fs::create_directories(Window().m_MpLog.m_sLogFile); },
                [this](test_support::SmallFileSystem*) { fs::remove(Window().m_MpLog.m_sLogFile); }, false});
    const std::string settings = ReadText(station_ / "RIVIDO.ini");
    std::vector<std::string> skipped;
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        window_test::WriteText(station_ / "RIVIDO.ini", settings);
        std::optional<test_support::SmallFileSystem> logs;
        if (r.needsMount) {
            logs.emplace(station_ / "log");
            if (!logs->Usable()) {
                skipped.push_back(std::string(r.what) + ": " + logs->Why());
                continue;
            }
        }
        TMainForm& w = Open(2);
        const std::string log = (station_ / "log" / "20260704_000.txt").string();
        ASSERT_EQ(w.m_MpLog.m_sLogFile, log);
        commands_ = 0;
        app::ScopedMpProcedures procs(Counting());
        const std::size_t before = ui_.Shown().size();
        r.make(logs ? &*logs : nullptr);

        Start();
        const std::vector<forms::ShownBox> boxes = ShownSince(before);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].title, "Error");
        EXPECT_EQ(boxes[0].icon, forms::BoxIcon::Error);
        EXPECT_EQ(boxes[0].text, "The MP log cannot be written: " + log + " (" + r.reason +
                                     ").\nSTART needs it for the run's rows: no drive was touched and no serial "
                                     "number was used.");
        // A refused START leaves no empty log under the day's name (a folder the test put there stays).
        if (r.needsMount) {
            EXPECT_FALSE(fs::exists(log)) << "an empty MP log was left";
        }
        EXPECT_EQ(commands_, 0) << "no drive was touched";
        EXPECT_STREQ(AP_INIState.SerialNum, "0000000001");
        EXPECT_EQ(forms::IniFile(w.m_sIniFile).ReadString("DeviceSetting", "SerialNum", ""), "0000000001");
        EXPECT_EQ(w.YieldLabeledEdit->text().toStdString(), "0 / 0");
        for (int d = 0; d < 2; ++d) {
            EXPECT_EQ(LoadField(g_PortDevInfo[g_DeviceToPortMap[d]].iStatus), 0) << d;
            EXPECT_FALSE(w.m_hThread[d]) << d;
        }
        EXPECT_TRUE(w.ExecuteButton->isEnabled());

        r.mend(logs ? &*logs : nullptr);
        Start();
        EXPECT_EQ(ShownSince(before).size(), 1u) << "no further box";
        std::vector<std::string> burnt = Burnt();
        std::sort(burnt.begin(), burnt.end());
        EXPECT_EQ(burnt, (std::vector<std::string>{"KST0000000001", "KST0000000002"}));
        EXPECT_EQ(Numbers(log), (std::vector<std::string>{"000001", "000002"}));
        EXPECT_EQ(w.YieldLabeledEdit->text().toStdString(), "2 / 2");
        CloseWindow();
        window_test::ProcessState::Reset();
        ClearBurnt();
        logs.reset();
        fs::remove_all(station_ / "log");
    }
    if (!skipped.empty()) {
        std::string text;
        for (const std::string& s : skipped) text += s + "; ";
        GTEST_SKIP() << "cases not run: " << text;
    }
}

// Puts the system's thread creation back when it goes.
struct ScopedWorkerCreation {
    explicit ScopedWorkerCreation(std::function<bool(int)> hook) { app::SetWorkerCreationHook(std::move(hook)); }
    ~ScopedWorkerCreation() { app::SetWorkerCreationHook(nullptr); }
};

// A drive whose worker cannot start shows this run only: failed, no code, no serial number, no item
// run, on its panel and in its MP log row, though the run before failed it with a code and burnt a
// number into it. The other drive runs as ever.
TEST_F(RunRecords, ADriveWhoseWorkerCannotStartShowsThisRunOnly) {
    TMainForm& w = Open(2);
    const int port = g_DeviceToPortMap[0];
    {
        app::MpProcedures failBus = Counting();
        failBus.VP_PROC_BusInterfaceTest = [port](int p, std::uint8_t*) { return p != port; };
        app::ScopedMpProcedures procs(failBus);
        Start();
    }
    PortDevInfo& record = g_PortDevInfo[port];
    ASSERT_EQ(LoadField(record.iFailItem), 3);
    ASSERT_STREQ(record.sBurnedSerialNum, "KST0000000001");
    ASSERT_EQ(w.DeviceLabel[0]->text().toStdString(), "(A00) Bus Interface Fail");

    {
        ScopedWorkerCreation refuse([](int device) { return device != 0; });
        app::ScopedMpProcedures procs(Counting());
        Start();
    }
    const std::vector<std::string> messages = Messages();
    EXPECT_NE(std::find(messages.begin(), messages.end(), "Create thread fail[0]"), messages.end());
    EXPECT_EQ(LoadField(record.iStatus), -1);
    EXPECT_EQ(LoadField(record.iResult), 0);
    EXPECT_EQ(LoadField(record.iErrorCode), 0);
    EXPECT_EQ(LoadField(record.iFailItem), 0);
    EXPECT_EQ(LoadField(record.iSubCode), 0);
    EXPECT_STREQ(record.sBurnedSerialNum, "");
    for (int id = 0; id < 36; ++id) EXPECT_EQ(LoadField(record.iItemState[id]), 0) << id;
    EXPECT_EQ(w.DeviceLabel[0]->text().toStdString(), "()  Fail");
    EXPECT_EQ(w.SNLabeledEdit[0]->text().toStdString(), "");
    EXPECT_EQ(w.DeviceLabel[1]->text().toStdString(), "Pass");
    // Not counted; the other drive's number is the one after the number kept for the first.
    EXPECT_EQ(w.YieldLabeledEdit->text().toStdString(), "2 / 3");
    EXPECT_STREQ(g_PortDevInfo[g_DeviceToPortMap[1]].sBurnedSerialNum, "KST0000000004");

    const std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 5u);
    const std::vector<std::string> row = Cells(lines[3]);
    ASSERT_EQ(row.size(), Cells(lines[0]).size()) << "a cell under each column of the header";
    char portCell[16];
    std::snprintf(portCell, sizeof portCell, "%06d", port);
    EXPECT_EQ(row[1], portCell);
    EXPECT_EQ(row[4], "") << "no serial number";
    for (std::size_t c = 5; c + 2 < row.size(); ++c) EXPECT_EQ(row[c], "----") << c;
    EXPECT_EQ(row[row.size() - 2], "") << "no code";
}

// The yield counts are the file's: a run adds its counts to what "RAVEZ.log" holds then (another
// program's counts, or a count typed into it, are counted on from, at the run and at the close), and
// the window shows what the file holds. After "Load INI" of settings naming another log folder, the
// run's rows and counts go to that folder, added to its own counts.
TEST_F(RunRecords, ARunAddsItsCountsToTheFileAsItIs) {
    const auto yieldText = [](int total, int pass) {
        return "[TestRecord]\r\nTotalTestCount=" + std::to_string(total) + "\r\nNumberOfPass=" + std::to_string(pass) +
               "\r\n";
    };
    const auto counts = [](const fs::path& file) {
        const forms::IniFile ini(file);
        return std::pair{ini.ReadInteger("TestRecord", "TotalTestCount", -1),
                         ini.ReadInteger("TestRecord", "NumberOfPass", -1)};
    };
    const fs::path first = station_ / "log" / "RAVEZ.log";
    TMainForm& w = Open(2);
    app::ScopedMpProcedures procs(Counting());
    Start();
    EXPECT_EQ(counts(first), std::pair(2, 2));

    // Counts set by hand (or another station's run) while the window is open.
    window_test::WriteText(first, yieldText(1000, 990));
    Start();
    EXPECT_EQ(counts(first), std::pair(1002, 992));
    EXPECT_EQ(w.YieldLabeledEdit->text().toStdString(), "992 / 1002");

    // Another folder with counts of its own; its settings name it.
    const fs::path other = station_ / "other_log";
    fs::create_directories(other);
    window_test::WriteText(other / "RAVEZ.log", yieldText(5, 5));
    const fs::path otherIni = station_ / "other.ini";
    fs::copy_file(station_ / "RIVIDO.ini", otherIni);
    ASSERT_TRUE(forms::IniFile(otherIni).WriteString("Setting", "LogPath", other.string()));
    LoadIni(otherIni);
    EXPECT_EQ(w.YieldLabeledEdit->text().toStdString(), "5 / 5");
    const std::vector<std::string> firstRows = LinesOf(station_ / "log" / "20260704_000.txt");
    Start();
    EXPECT_EQ(counts(other / "RAVEZ.log"), std::pair(7, 7));
    EXPECT_EQ(counts(first), std::pair(1002, 992));
    EXPECT_EQ(w.YieldLabeledEdit->text().toStdString(), "7 / 7");
    EXPECT_EQ(LinesOf(other / "20260704_000.txt").size(), 3u) << "the header and the run's two rows";
    EXPECT_EQ(LinesOf(station_ / "log" / "20260704_000.txt"), firstRows);

    // The close adds nothing it did not count: a count typed since stays.
    window_test::WriteText(other / "RAVEZ.log", yieldText(50, 40));
    CloseWindow();
    EXPECT_EQ(counts(other / "RAVEZ.log"), std::pair(50, 40));
}

// Programs adding to one counters file at once, some through a link to its folder, lose no count.
TEST(YieldCounters, AddsFromManyWritersAtOnceLoseNoCount) {
    const test_support::ScratchFolder scratch("qv_yield_writers");
    const fs::path folder = scratch.Path();
    fs::create_directories(folder / "log");
    fs::create_directory_symlink(folder / "log", folder / "linked");
    constexpr int kWriters = 4, kAdds = 40;
    std::vector<std::thread> writers;
    std::atomic<int> failed{0};
    for (int t = 0; t < kWriters; ++t) {
        writers.emplace_back([&, t] {
            const fs::path file = folder / (t % 2 == 0 ? "log" : "linked") / "RAVEZ.log";
            for (int i = 0; i < kAdds; ++i) {
                if (!app::AddToYieldCounts(file, {2, 1}).written) ++failed;
            }
        });
    }
    for (std::thread& t : writers) t.join();
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(app::ReadYieldCounts(folder / "log" / "RAVEZ.log").counts,
              (app::YieldCounts{2 * kWriters * kAdds, kWriters * kAdds}));
}

// The read of the counters file says, with the writers' own words, every file they would refuse, and
// changes none; a missing file and one the writers take are no refusal. A write then refuses exactly
// what the read said.
TEST(YieldCounters, TheReadSaysAFileTheWritersRefuseAndLeavesItAsItIs) {
    const test_support::ScratchFolder scratch("qv_yield_read");
    const fs::path file = scratch / "RAVEZ.log";
    struct Case {
        const char* what;
        std::string text;          // the file's bytes (none: no file)
        bool tooLarge;             // then grown past kMaxFileBytes with NULs
        int error;                 // the refusal's errno, 0: none
        std::string why;           // part of the refusal's words
        std::int32_t total, pass;  // as read
    };
    const std::string utf16("\xFF\xFE[\0T\0e\0s\0t\0R\0e\0c\0o\0r\0d\0]\0\r\0\n\0", 30);
    const std::string written = "[TestRecord]\r\nTotalTestCount=9\r\nNumberOfPass=7\r\n";
    const std::vector<Case> cases = {
        {"the section in another case", "[testrecord]\r\nTotalTestCount=9\r\nNumberOfPass=7\r\n", false, EILSEQ,
         "the section [testrecord] differs only in case from [TestRecord]", 0, 0},
        {"a key in another case", "[TestRecord]\r\ntotaltestcount=9\r\nNumberOfPass=7\r\n", false, EILSEQ,
         "the key totaltestcount of [TestRecord] differs only in case from TotalTestCount", 0, 7},
        {"lines ended by CR alone", "[TestRecord]\rTotalTestCount=9\rNumberOfPass=7\r", false, EILSEQ,
         "carriage return that ends no line", 0, 0},
        {"the section twice", "[TestRecord]\r\nTotalTestCount=9\r\n[TestRecord]\r\nNumberOfPass=7\r\n", false, EILSEQ,
         "the section [TestRecord] stands twice", 9, 0},
        {"saved as UTF-16", utf16, false, EILSEQ, "NUL byte", 0, 0},
        {"larger than a counters file may be", written, true, EFBIG, "", 0, 0},
        {"no file", "", false, 0, "", 0, 0},
        {"as the writers write it", written, false, 0, "", 9, 7},
        {"with a byte-order mark and LF line ends", "\xEF\xBB\xBF[TestRecord]\nTotalTestCount=9\nNumberOfPass=7\n",
         false, 0, "", 9, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(file);
        if (!c.text.empty()) scratch.Write("RAVEZ.log", c.text);
        if (c.tooLarge) fs::resize_file(file, settings::ini::kMaxFileBytes + 1);
        const bool exists = fs::exists(file);
        const std::string before = ReadText(file);

        const app::YieldRead read = app::ReadYieldCounts(file);
        EXPECT_EQ(read.error, c.error);
        EXPECT_NE(read.why.find(c.why), std::string::npos) << read.why;
        EXPECT_EQ(read.why.empty(), c.why.empty()) << read.why;
        EXPECT_EQ(read.counts, (app::YieldCounts{c.total, c.pass}));
        EXPECT_EQ(fs::exists(file), exists);
        EXPECT_EQ(ReadText(file), before);

        const app::YieldWrite write = app::AddToYieldCounts(file, {1, 1});
        EXPECT_EQ(write.written, c.error == 0);
        if (c.error == 0) continue;
        EXPECT_EQ(write.error, read.error);
        EXPECT_EQ(write.why, read.why);
        EXPECT_EQ(ReadText(file), before);
    }
}

// A START that found drives in another Kestrane's run logs their rows; the next START numbers
// its rows on from them, and so does a run of one drive (double click), whose count alone would
// have given it a number of the file again.
TEST_F(RunRecords, RowNumbersNeverRepeatAfterARunOfHeldDrives) {
    TMainForm& w = Open(3);
    app::ScopedMpProcedures procs(Counting());
    std::vector<std::string> paths;
    for (int d = 0; d < 3; ++d) paths.push_back(g_PortDevInfo[g_DeviceToPortMap[d]].sInstancePath);
    {
        // Two of the three drives held: their rows say so, the free drive runs.
        const test_support::ClaimsHeldByAnotherProgram other({paths[0], paths[2]});
        ASSERT_TRUE(other.Holding());
        Start();
    }
    EXPECT_EQ(Cells(LogLines().back()).end()[-2], app::kInAnotherRunText);

    Start();
    ui_.AnswerYesNo(true);
    w.DevicePanelDblClick(1);
    EXPECT_EQ(w.YieldLabeledEdit->text().toStdString(), "5 / 5");
    EXPECT_EQ(Numbers(w.m_MpLog.m_sLogFile),
              (std::vector<std::string>{"000001", "000002", "000003", "000004", "000005", "000006", "000007"}));
}

// SORT and then MP in one program run: each run's rows go into a file of the day under the header of
// its own test items, SORT's into _000 and MP's into _001, numbered on; back in SORT the rows go to
// _002.
TEST_F(RunRecords, SortThenMpRowsStandUnderTheirOwnHeaders) {
    TMainForm& w = Open(2);
    app::MpProcedures procs = Counting();
    procs.VP_PROC_GetSortingResultBlock = [](int, std::uint8_t*) { return true; };
    procs.VP_PROC_EraseAllBlock = [](int) { return true; };
    procs.VP_GDP_ExecProg = [](int, int, std::uint8_t, std::uint8_t*, bool) { return true; };
    procs.CheckRDTFW = [](int, std::uint8_t*) { return true; };
    procs.VP_PROC_GetRDTStatus = [](int, std::uint8_t*) { return false; };
    procs.VP_JumpToSorting = [](int, std::uint8_t*) { return false; };  // no sorting-status poll after
    app::ScopedMpProcedures scoped(procs);
    const auto items = [&w] {
        std::vector<std::string> texts;
        for (int i = 0; i < w.FunCheckListBox->Count(); ++i)
            texts.push_back(w.FunCheckListBox->ItemText(i).toStdString());
        return texts;
    };
    struct Step {
        const char* settings;
        int file;
        std::vector<std::string> numbers;
    };
    const Step steps[] = {{"RIVIDO_SORT.ini", 0, {"000001", "000002"}},
                          {"RIVIDO.ini", 1, {"000003", "000004"}},
                          {"RIVIDO_SORT.ini", 2, {"000005", "000006"}}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.settings);
        LoadIni(station_ / step.settings);
        Start();
        EXPECT_EQ(w.m_MpLog.m_sLogFile, LogFile(step.file).string());
        const std::vector<std::string> lines = LinesOf(LogFile(step.file));
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0] + "\r\n", app::MpLogHeader(items()));
        EXPECT_EQ(Numbers(LogFile(step.file)), step.numbers);
    }
    EXPECT_FALSE(fs::exists(LogFile(3)));
    // Each file's rows have a cell under every column of its header, and none more.
    for (int file = 0; file < 3; ++file) {
        const std::vector<std::string> lines = LinesOf(LogFile(file));
        for (std::size_t i = 1; i < lines.size(); ++i) {
            EXPECT_EQ(Cells(lines[i]).size(), Cells(lines[0]).size()) << lines[i];
        }
    }
    const std::vector<std::string> mp = LinesOf(LogFile(1));
    EXPECT_NE(LinesOf(LogFile(0))[0], mp[0]) << "SORT and MP have headers of their own";
}

}  // namespace
}  // namespace mp_test
