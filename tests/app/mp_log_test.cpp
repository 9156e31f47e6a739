// The MP log: picking the file, the header and rows byte for byte, roll-over, never truncating.
#include "app/mp_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/drive_claims.h"
#include "app/mp_item_table.h"
#include "forms/scripted_ui_port.h"
#include "forms/window_close.h"
#include "platform/files.h"
#include "support/small_file_system.h"

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
void Write(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

class MpLog : public ::testing::Test {
  protected:
    MpLog() : folder_(fs::temp_directory_path() / ("qv_mplog_" + std::to_string(::getpid()))) {
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    ~MpLog() override { fs::remove_all(folder_); }
    fs::path File(int index) const {
        char name[32];
        std::snprintf(name, sizeof name, "20260704_%03d.txt", index);
        return folder_ / name;
    }
    const platform::LocalTime date_{2026, 7, 4, 13, 5, 9, 0};
    fs::path folder_;
};

// The run's end with another program holding the MP log's lock (a thread holding the file's flock for
// at most 20 s, a bound against a hang) and a termination signal coming while it waits: the wait ends
// at once, the held file is not touched (its next number is the holder's to take, and a cut-back of
// ours could take its rows), and the rows go whole, under their header, to the next file of the day.
// The child process's exit code: 0 when so, while the file is still held; else which check failed.
[[noreturn]] void AppendWithASignalComing(const fs::path& folder) {
    int argc = 1;
    char name[] = "test_app";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    forms::ScriptedUiPort ui;
    forms::ScopedUiPort scopedUi(ui);
    app::MpLogFile log = app::PickMpLogFile(folder, {2026, 7, 4, 13, 5, 9, 0});
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = false, letGo = false;
    std::thread holder([&] {
        const int fd = ::open(log.m_sLogFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        ::flock(fd, LOCK_EX);
        std::unique_lock lock(mutex);
        holding = true;
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(20), [&] { return letGo; });
        holding = false;
        lock.unlock();
        ::close(fd);
    });
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return holding; });
    }
    PortDevInfo passed{};
    passed.iStatus = 1;
    app::MpLogRun run;
    run.items = {"Flash Module"};
    run.totalTestCount = 1;
    run.connectedCount = 1;
    run.rows = {{3, {}, {}, "SN01", &passed}};
    QTimer::singleShot(0, [] { forms::CloseOnTerminationSignal(); });  // served by the wait
    const bool written = app::AppendMpLogRun(log, run);
    bool stillHolding = false;
    {
        std::lock_guard lock(mutex);
        stillHolding = holding;
        letGo = true;
    }
    changed.notify_all();
    holder.join();
    const fs::path held = folder / "20260704_000.txt";
    const fs::path next = folder / "20260704_001.txt";
    if (!written || !stillHolding) std::_Exit(2);
    if (fs::file_size(held) != 0) std::_Exit(3);
    if (log.m_sLogFile != next.string()) std::_Exit(4);
    std::_Exit(Read(next) == app::MpLogHeader(run.items) + app::MpLogRows(run) ? 0 : 5);
}

TEST_F(MpLog, ATerminationSignalEndsTheWaitForAnotherProgramsLockAndTheRowsGoToAFileOfTheirOwn) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(AppendWithASignalComing(folder_), ::testing::ExitedWithCode(0), "");
}

TEST(MpItemTable, RowsAndLookups) {
    EXPECT_EQ(sizeof(MPItemRecord), 86u);
    for (int id = 0; id < kMPItemCount; ++id) EXPECT_EQ(g_MPItemTable[id].wItemID, id);
    EXPECT_STREQ(g_MPItemTable[1].sCode, "M00");
    EXPECT_STREQ(g_MPItemTable[30].sLogTitle, "QC Check Table\t");
    EXPECT_STREQ(g_MPItemTable[38].sFailText, "Timeout");
    EXPECT_STREQ(g_MPItemTable[95].sCode, "S00");
    EXPECT_EQ(FindTestItem("Preformat"), 7);
    EXPECT_EQ(FindTestItem("Sort Connection Mode"), 12);
    EXPECT_EQ(FindTestItem("Check Pair-Page"), -1);  // rows past 35 are no test items
    EXPECT_STREQ(ItemStateText(-1), "Fail");
    EXPECT_STREQ(ItemStateText(0), "----");
    EXPECT_STREQ(ItemStateText(1), "Pass");
    EXPECT_STREQ(ItemStateText(3), "");
}

TEST_F(MpLog, PickingTheFile) {
    EXPECT_EQ(app::PickMpLogFile(folder_, date_).m_sLogFile, File(0).string());
    for (int i = 0; i <= 4; ++i) Write(File(i), "x");
    Write(File(4), std::string(82999, 'x'));
    app::MpLogFile log = app::PickMpLogFile(folder_, date_);
    EXPECT_EQ(log.m_nLogIndex, 4);
    EXPECT_EQ(log.m_sLogFile, File(4).string());
    Write(File(4), std::string(83000, 'x'));
    log = app::PickMpLogFile(folder_, date_);
    EXPECT_EQ(log.m_nLogIndex, 5);
    EXPECT_EQ(log.m_sLogFile, File(5).string());
    EXPECT_EQ(log.m_nLogSizeLimit, 83000u);
}

TEST_F(MpLog, ARelativeLogFolderLiesUnderTheProgramFolder) {
    const fs::path savedProgram = platform::ProgramFolder();
    platform::SetProgramFolder(folder_ / "station");
    const std::pair<const char*, fs::path> cases[] = {
        {"mylogs\\day", folder_ / "station" / "mylogs/day"},
        {"C:\\tools\\log\\", folder_ / "station" / "C:/tools/log/"},
        {"/var/log/qv", "/var/log/qv"},
    };
    for (const auto& [setting, folder] : cases) EXPECT_EQ(app::LogFolderPath(setting), folder) << setting;
    platform::SetProgramFolder(savedProgram);
}

TEST_F(MpLog, HeaderAndRowsByteForByte) {
    PortDevInfo passed{}, stopped{}, early{}, sorting{};
    passed.iStatus = 1;
    for (int id : {1, 3, 7, 8}) passed.iItemState[id] = 1;
    stopped.iStatus = -1;  // stopped while pre-formatting: that item becomes the failing one
    stopped.iFailItem = 95;
    stopped.iItemState[1] = stopped.iItemState[3] = 1;
    stopped.iItemState[7] = 2;
    early.iStatus = -1;  // failed before any step: no code
    sorting.iStatus = 1;
    sorting.iItemState[12] = 3;

    app::MpLogRun run;
    run.items = {"Flash Module", "Bus Interface", "Preformat", "Download", "Sort Connection Mode"};
    run.totalTestCount = 10;
    run.connectedCount = 4;
    const platform::LocalTime start{2026, 7, 4, 13, 10, 0, 0}, end{2026, 7, 4, 13, 12, 30, 0};
    run.rows = {{3, start, end, "SN01", &passed},
                {5, start, end, "N/A", &stopped},
                {9, start, end, "N/A", &early},
                {12, start, end, "N/A", &sorting}};

    app::MpLogFile log = app::PickMpLogFile(folder_, date_);
    ASSERT_TRUE(app::AppendMpLogRun(log, run));
    const std::string times = "2026/07/04 13:10:00\t2026/07/04 13:12:30\t";
    const std::string expected =
        "   No.\t  Port\t  StartTime\t    EndTime\t SerialNumber\tModule\tBus\tPF\tDL\tResult\t\r\n"
        "000007\t000003\t" +
        times +
        "SN01\tPass\tPass\tPass\tPass\tPass\t\r\n"
        "000008\t000005\t" +
        times +
        "N/A\tPass\tPass\t----\t----\tC00\t\r\n"
        "000009\t000009\t" +
        times +
        "N/A\t----\t----\t----\t----\t\t\r\n"
        "000010\t000012\t" +
        times + "N/A\t----\t----\t----\t----\tPass\t\r\n";
    EXPECT_EQ(Read(log.m_sLogFile), expected);
    EXPECT_EQ(stopped.iFailItem, 7);
    EXPECT_EQ(stopped.iItemState[7], 0);

    // A second run appends without a header, numbered on from the file's last row: its count alone
    // (1, less 4 connected, not below 0) would have started again at 1.
    run.totalTestCount = 1;
    run.rows = {{3, start, end, "SN02", &passed}};
    ASSERT_TRUE(app::AppendMpLogRun(log, run));
    EXPECT_EQ(Read(log.m_sLogFile),
              expected + "000011\t000003\t" + times + "SN02\tPass\tPass\tPass\tPass\tPass\t\r\n");
}

// A row number never repeats within a file: a run numbers its rows from the yield count less the
// connected drives (not below 0), or on from the highest number the file holds when that is higher
// (after a run whose drives another run held, which counted none of them; after a run of one drive).
TEST_F(MpLog, RowNumbersNeverRepeatInAFile) {
    struct Case {
        const char* name;
        std::string before;  // the file's text before the run ("" none)
        std::int32_t total, connected;
        std::vector<std::string> numbers;  // of the run's two rows
    };
    const std::string header = app::MpLogHeader({"Flash Module"});
    std::string nine = header;  // rows 000001 to 000009 of drives held by another run
    for (int n = 1; n <= 9; ++n) {
        char row[64];
        std::snprintf(row, sizeof row, "%06d\t%06d\t...\tIn another Kestrane's run\t\r\n", n, n);
        nine += row;
    }
    const Case cases[] = {
        {"a new file, fewer counted than connected", "", 1, 4, {"000001", "000002"}},
        {"after nine held drives", nine, 9, 9, {"000010", "000011"}},
        {"a run of two drives after nine held", nine, 2, 9, {"000010", "000011"}},
        {"the count ahead of the file", nine, 30, 9, {"000022", "000023"}},
        {"rows of another program, no header",
         "000050\tx\r\nnot a row\r\n12345678901234\tx\r\n",
         1,
         1,
         {"000051", "000052"}},
    };
    PortDevInfo passed{};
    passed.iStatus = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        if (!c.before.empty()) Write(File(0), c.before);
        app::MpLogFile log = app::PickMpLogFile(folder_, date_);
        app::MpLogRun run;
        run.items = {"Flash Module"};
        run.totalTestCount = c.total;
        run.connectedCount = c.connected;
        run.rows = {{1, date_, date_, "N/A", &passed}, {2, date_, date_, "N/A", &passed}};
        ASSERT_TRUE(app::AppendMpLogRun(log, run));
        const std::string text = Read(File(0));
        ASSERT_EQ(text.rfind(c.before.empty() ? header : c.before, 0), 0u);
        std::vector<std::string> numbers;
        for (std::size_t at = c.before.empty() ? header.size() : c.before.size(); at < text.size();
             at = text.find("\r\n", at) + 2) {
            numbers.push_back(text.substr(at, 6));
        }
        EXPECT_EQ(numbers, c.numbers);
    }
}

// A run whose header differs from the one its file holds (other test items: SORT after MP, or a
// changed list) puts its rows into the next file of the day under its own header; the file it
// leaves is not touched. A file under the same header, or with no header line, takes the rows.
TEST_F(MpLog, ARunUnderAnotherHeaderGoesToTheNextFile) {
    const std::vector<std::string> sort = {"Flash Module", "Erase Blocks", "Download", "Sort Connection Mode"};
    const std::vector<std::string> mp = {"Flash Module", "Preformat", "Download", "R/W Test"};
    const std::string sortFile = app::MpLogHeader(sort) + "000001\t000001\trow\r\n";
    const std::string mpFile = app::MpLogHeader(mp) + "000001\t000001\trow\r\n";
    struct Case {
        const char* name;
        std::vector<std::string> before;  // _000, _001 ... as they are before the run
        int index;                        // the file the rows go to
    };
    const Case cases[] = {
        {"SORT's header in _000", {sortFile}, 1},
        {"SORT's header in _000 and _001", {sortFile, sortFile}, 2},
        {"MP's header in _000, SORT's in _001", {mpFile, sortFile}, 2},
        {"SORT's in _000, MP's in _001", {sortFile, mpFile}, 1},
        {"MP's header in _000", {mpFile}, 0},
        {"a header cut short in _000", {"   No.\t  Port\t\t  Sta"}, 1},
    };
    PortDevInfo passed{};
    passed.iStatus = 1;
    app::MpLogRun run;
    run.items = mp;
    run.totalTestCount = run.connectedCount = 1;
    run.rows = {{4, date_, date_, "N/A", &passed}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        for (std::size_t i = 0; i < c.before.size(); ++i) Write(File(static_cast<int>(i)), c.before[i]);
        app::MpLogFile log = app::PickMpLogFile(folder_, date_);
        ASSERT_TRUE(app::AppendMpLogRun(log, run));
        EXPECT_EQ(log.m_nLogIndex, c.index);
        EXPECT_EQ(log.m_sLogFile, File(c.index).string());
        const bool kept = c.index < static_cast<int>(c.before.size());
        const std::string rows = kept ? app::MpLogRows(run, 1) : app::MpLogRows(run);
        EXPECT_EQ(Read(File(c.index)), kept ? c.before[c.index] + rows : app::MpLogHeader(mp) + rows);
        for (std::size_t i = 0; i < c.before.size(); ++i) {
            if (static_cast<int>(i) != c.index) {
                EXPECT_EQ(Read(File(static_cast<int>(i))), c.before[i]) << i;
            }
        }
    }
}

// A drive another run held: its items did not run, no serial number was used, and the result says why.
TEST_F(MpLog, ADriveInAnotherRunSaysSoWhereTheResultGoes) {
    PortDevInfo passed{}, held{};
    passed.iStatus = 1;
    passed.iItemState[1] = 1;
    held.iStatus = kPortInAnotherRun;
    app::MpLogRun run;
    run.items = {"Flash Module"};
    run.totalTestCount = 1;
    run.connectedCount = 2;
    const platform::LocalTime start{2026, 7, 4, 13, 10, 0, 0}, end{2026, 7, 4, 13, 12, 30, 0};
    run.rows = {{3, start, end, "SN01", &passed}, {5, start, end, "N/A", &held}};
    app::MpLogFile log = app::PickMpLogFile(folder_, date_);
    ASSERT_TRUE(app::AppendMpLogRun(log, run));
    const std::string times = "2026/07/04 13:10:00\t2026/07/04 13:12:30\t";
    EXPECT_EQ(Read(log.m_sLogFile),
              "   No.\t  Port\t  StartTime\t    EndTime\t SerialNumber\tModule\tResult\t\r\n"
              "000001\t000003\t" +
                  times +
                  "SN01\tPass\tPass\t\r\n"
                  "000002\t000005\t" +
                  times + "N/A\t----\tIn another Kestrane's run\t\r\n");
}

TEST_F(MpLog, RollOverAndExistingRowsAreKept) {
    PortDevInfo passed{};
    passed.iStatus = 1;
    app::MpLogRun run;
    run.items = {"Flash Module"};
    run.rows = {{0, date_, date_, "N/A", &passed}};
    // Another copy of the program made _000 (rows, no header) after this one picked it.
    app::MpLogFile log = app::PickMpLogFile(folder_, date_);
    Write(File(0), "rows of another program\r\n");
    ASSERT_TRUE(app::AppendMpLogRun(log, run));
    EXPECT_EQ(Read(File(0)).rfind("rows of another program\r\n", 0), 0u);
    EXPECT_EQ(Read(File(0)).find("   No."), std::string::npos);
    // Full: the run's rows all go to the next file, which gets the header.
    Write(File(0), std::string(83000, 'x'));
    ASSERT_TRUE(app::AppendMpLogRun(log, run));
    EXPECT_EQ(log.m_nLogIndex, 1);
    EXPECT_EQ(Read(File(1)).rfind("   No.\t", 0), 0u);
    EXPECT_EQ(Read(File(0)).size(), 83000u);
}

TEST_F(MpLog, AFileThatCannotBeOpenedShowsTheBox) {
    forms::ScriptedUiPort ui;
    forms::ScopedUiPort scoped(ui);
    app::MpLogFile log = app::PickMpLogFile(folder_ / "missing", date_);
    PortDevInfo passed{};
    app::MpLogRun run;
    run.rows = {{0, date_, date_, "N/A", &passed}};
    EXPECT_FALSE(app::AppendMpLogRun(log, run));
    ASSERT_EQ(ui.Shown().size(), 1u);
    EXPECT_EQ(ui.Shown()[0].title, "Error");
    EXPECT_EQ(ui.Shown()[0].text, "[0]Fail to open/create log file!\nThe MP log cannot be written: " + log.m_sLogFile +
                                      " (No such file or directory).");
}

// Which file a run's rows go to, and that nothing a file held before is lost. `after` is what
// another program writes between this program's start (the pick) and its run.
TEST_F(MpLog, WhereTheRowsGo) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, std::string>> before, after;
        int index;         // the file the rows go to
        std::string kept;  // what that file held, still at its start
        bool header;
    };
    const std::string full(83000, 'x'), almost(82999, 'x'), others = "rows of another program\r\n";
    const std::vector<std::pair<int, std::string>> first4 = {{0, "x"}, {1, "x"}, {2, "x"}, {3, "x"}};
    auto with = [&](std::pair<int, std::string> last) {
        auto files = first4;
        files.push_back(last);
        return files;
    };
    const Case cases[] = {
        {"no file of the date", {}, {}, 0, "", true},
        {"_004 one byte short of the limit", with({4, almost}), {}, 4, almost, false},
        {"_004 at the limit", with({4, full}), {}, 5, "", true},
        {"_004 fills up after the start, another program made _005",
         with({4, almost}),
         {{4, full}, {5, others}},
         5,
         others,
         false},
        {"_004 fills up after the start, an empty _005 exists", with({4, almost}), {{4, full}, {5, ""}}, 5, "", true},
        {"rows without a header in _000", {{0, others}}, {}, 0, others, false},
    };
    PortDevInfo passed{};
    passed.iStatus = 1;
    passed.iItemState[1] = 1;
    app::MpLogRun run;
    run.items = {"Flash Module", "Preformat"};
    run.totalTestCount = run.connectedCount = 1;
    run.rows = {{2, date_, date_, "N/A", &passed}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        for (const auto& [index, text] : c.before) Write(File(index), text);
        app::MpLogFile log = app::PickMpLogFile(folder_, date_);
        for (const auto& [index, text] : c.after) Write(File(index), text);
        ASSERT_TRUE(app::AppendMpLogRun(log, run));
        EXPECT_EQ(log.m_nLogIndex, c.index);
        EXPECT_EQ(log.m_sLogFile, File(c.index).string());
        // A kept last line without its end (the filler here) gets one before the rows.
        const std::string lineEnd = c.kept.empty() || c.kept.back() == '\n' ? "" : "\r\n";
        const std::string expected =
            c.kept + lineEnd + (c.header ? app::MpLogHeader(run.items) : "") + app::MpLogRows(run);
        EXPECT_TRUE(Read(File(c.index)) == expected)
            << "the file holds " << Read(File(c.index)).size() << " bytes, not " << expected.size();
        // A full file is left as it was.
        if (c.index > 0) {
            EXPECT_EQ(Read(File(c.index - 1)).size(), c.index == 5 ? 83000u : 1u);
        }
    }
}

// The roll-over's file cannot be created: the second box, and nothing written anywhere.
TEST_F(MpLog, ARollOverThatCannotBeCreatedShowsTheSecondBox) {
    forms::ScriptedUiPort ui;
    forms::ScopedUiPort scoped(ui);
    Write(File(0), std::string(82999, 'x'));
    app::MpLogFile log = app::PickMpLogFile(folder_, date_);
    Write(File(0), std::string(83000, 'x'));
    fs::create_directories(File(1));  // a folder where the next file would go
    PortDevInfo passed{};
    passed.iStatus = 1;
    app::MpLogRun run;
    run.items = {"Flash Module"};
    run.rows = {{0, date_, date_, "N/A", &passed}};
    EXPECT_FALSE(app::AppendMpLogRun(log, run));
    ASSERT_EQ(ui.Shown().size(), 1u);
    EXPECT_EQ(ui.Shown()[0].title, "Error");
    EXPECT_EQ(ui.Shown()[0].text, "[1]Fail to open/create log file!\nThe MP log cannot be written: " +
                                      File(1).string() + " (Is a directory).");
    EXPECT_EQ(ui.Shown()[0].icon, forms::BoxIcon::Error);
    EXPECT_EQ(Read(File(0)), std::string(83000, 'x'));
    EXPECT_TRUE(fs::is_directory(File(1)));
}

// A row that starts where the file's last line ends would be glued onto it: a last line without its
// end (a write that a crash cut short) gets one first.
TEST_F(MpLog, RowsStartOnALineOfTheirOwn) {
    const std::string header = app::MpLogHeader({"Flash Module"});
    struct Case {
        const char* name;
        std::string before, added;  // what the file holds, what comes before the rows
        std::int64_t highest;       // the file's highest row number
    };
    const Case cases[] = {
        {"a row cut in its date", header + "000033\t000001\tx\r\n000034\t000001\t2026/12/1", "\r\n", 34},
        {"rows of another program, the last cut short", "000050\tx\r\n000051\t", "\r\n", 51},
        {"whole lines", header + "000034\t000001\tx\r\n", "", 34},
        {"a line ending in LF alone", header + "000034\t000001\tx\n", "", 34},
    };
    PortDevInfo passed{};
    passed.iStatus = 1;
    app::MpLogRun run;
    run.items = {"Flash Module"};
    run.totalTestCount = run.connectedCount = 1;
    run.rows = {{4, date_, date_, "N/A", &passed}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        Write(File(0), c.before);
        app::MpLogFile log = app::PickMpLogFile(folder_, date_);
        ASSERT_TRUE(app::AppendMpLogRun(log, run));
        EXPECT_EQ(Read(File(0)), c.before + c.added + app::MpLogRows(run, c.highest));
    }
}

// A disk that fills: a run's rows go in whole or not at all. A write that stops part-way (the file's
// last page had room for part of them) leaves the file as it was and a box names the file and the
// reason; once there is room again the next run's rows follow the file's last whole row.
class MpLogOnASmallDisk : public MpLog {
  protected:
    void SetUp() override {
        disk_.emplace(folder_ / "small");
        if (!disk_->Usable()) GTEST_SKIP() << disk_->Why();
    }
    // A run of `drives` passing drives.
    app::MpLogRun Run(int drives) {
        records_.assign(static_cast<std::size_t>(drives), PortDevInfo{});
        app::MpLogRun run;
        run.items = {"Flash Module", "Preformat", "Download"};
        run.totalTestCount = run.connectedCount = drives;
        for (PortDevInfo& r : records_) {
            r.iStatus = 1;
            run.rows.push_back({1, date_, date_, "KST0000000001", &r});
        }
        return run;
    }
    std::optional<test_support::SmallFileSystem> disk_;
    std::vector<PortDevInfo> records_;
};

TEST_F(MpLogOnASmallDisk, ARowIsWrittenWholeOrNotAtAll) {
    forms::ScriptedUiPort ui;
    forms::ScopedUiPort scoped(ui);
    app::MpLogFile log = app::PickMpLogFile(disk_->Folder(), date_);
    ASSERT_TRUE(app::AppendMpLogRun(log, Run(1)));
    const std::string before = Read(log.m_sLogFile);
    ASSERT_LT(before.size(), 4096u);
    ASSERT_TRUE(disk_->Fill());
    // 64 rows: more than the rest of the file's page holds, so the write stops part-way.
    const app::MpLogRun run = Run(64);
    ASSERT_GT(before.size() + app::MpLogRows(run).size(), 4096u);
    EXPECT_FALSE(app::AppendMpLogRun(log, run));
    EXPECT_EQ(Read(log.m_sLogFile), before);
    ASSERT_EQ(ui.Shown().size(), 1u);
    EXPECT_EQ(ui.Shown()[0].title, "Error");
    EXPECT_EQ(ui.Shown()[0].icon, forms::BoxIcon::Error);
    EXPECT_EQ(ui.Shown()[0].text.rfind(
                  "The MP log cannot be written: " + log.m_sLogFile + " (No space left on device).\n", 0),
              0u)
        << ui.Shown()[0].text;

    disk_->Empty();
    ASSERT_TRUE(app::AppendMpLogRun(log, run));
    EXPECT_EQ(Read(log.m_sLogFile), before + app::MpLogRows(run, 1));
    EXPECT_EQ(ui.Shown().size(), 1u);
}

// START's check: the day's file on a full disk ends START with a box naming it and why; a check that
// passes keeps room for the rows, so a disk that fills during the run still takes them whole.
TEST_F(MpLogOnASmallDisk, StartsCheckTakesRoomForTheRows) {
    forms::ScriptedUiPort ui;
    forms::ScopedUiPort scoped(ui);
    app::MpLogFile log = app::PickMpLogFile(disk_->Folder(), date_);
    const app::MpLogRun run = Run(64);
    ASSERT_TRUE(disk_->Fill());
    EXPECT_FALSE(app::CheckMpLogForRun(log, run.items, run.rows.size()));
    ASSERT_EQ(ui.Shown().size(), 1u);
    EXPECT_EQ(ui.Shown()[0].title, "Error");
    EXPECT_EQ(ui.Shown()[0].text,
              "The MP log cannot be written: " + (disk_->Folder() / "20260704_000.txt").string() +
                  " (No space left on device).\nSTART needs it for the run's rows: no drive was touched and no "
                  "serial number was used.");
    EXPECT_FALSE(fs::exists(log.m_sLogFile)) << "a refused check leaves no empty log";

    disk_->Empty();
    EXPECT_TRUE(app::CheckMpLogForRun(log, run.items, run.rows.size()));
    EXPECT_EQ(fs::file_size(log.m_sLogFile), 0u) << "room taken, nothing written";
    ASSERT_TRUE(disk_->Fill());
    ASSERT_TRUE(app::AppendMpLogRun(log, run));
    EXPECT_EQ(Read(log.m_sLogFile), app::MpLogHeader(run.items) + app::MpLogRows(run));
    EXPECT_EQ(ui.Shown().size(), 1u);
}

}  // namespace
