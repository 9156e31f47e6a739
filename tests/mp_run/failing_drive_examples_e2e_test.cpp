// The README's ways of making a drive fail, tried as an operator would on a copy of the demo station:
// one key added to drive 3's section of the station's bay.ini (and, for the NAND-time check, one
// switch in the SORT sample), the sample settings, START. Each row says what the operator then sees
// on drive 3's panel and in its MP log row; every other drive passes. A README example that stops
// doing what the README says fails its row here.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QString>
#include <string>
#include <vector>

#include "app/program.h"
#include "mp_run/run_fixture.h"

namespace mp_test {
namespace {

namespace fs = std::filesystem;
using window_test::ReadText;
using window_test::WriteText;

class FailingDriveExamples : public RunTest {
  protected:
    // SORT runs without a run folder dump into the working folder: the station copy here.
    FailingDriveExamples() : started_(fs::current_path()) { fs::current_path(station_); }
    ~FailingDriveExamples() override { fs::current_path(started_); }

    // Sets the line `key=` (at a line start) of `ini` to `value`.
    static void SetKey(std::string& ini, const std::string& key, const std::string& value) {
        const std::size_t at = ini.find("\n" + key + "=");
        ASSERT_NE(at, std::string::npos) << key;
        const std::size_t from = at + key.size() + 2;
        ini.replace(from, ini.find_first_of("\r\n", from) - from, value);
    }
    // The device index of the bay's drive `name` ("emu:drive3"), -1 when it has no panel.
    static int DeviceOf(const std::string& name) {
        for (int d = 0; d < g_nPortConnectedNum; ++d) {
            const int port = g_DeviceToPortMap[d];
            if (port < 0 || port >= AP_PORT_COUNT || AP_Instance[port].pDevicePath == nullptr) continue;
            if (name == AP_Instance[port].pDevicePath) return d;
        }
        return -1;
    }

  private:
    fs::path started_;
};

TEST_F(FailingDriveExamples, EachReadmeExampleDoesWhatTheReadmeSays) {
    enum class Run { Mp, Sort, SortCheckingNandTime };
    struct Example {
        const char* key;    // the line added to [Drive3] of bay.ini, as the README gives it
        Run run;            // MP with "RIVIDO.ini"; SORT with "RIVIDO_SORT.ini" taken by "Load INI"
        const char* panel;  // drive 3's panel once the run (and a SORT's poll) ended; nullptr: no panel
        const char* log;    // the Result cell of drive 3's MP log row
        bool gone;          // drive 3's panel is gone once the run's end has enumerated the drives again
        const char* steps = nullptr;  // every step's cell of drive 3's MP log row; nullptr: not looked at
    };
    const Example examples[] = {
        {"FaultAt=gdp:unplug", Run::Mp, "()  Fail", "", true, "----"},
        {"FaultAt=after200:noanswer", Run::Mp, "(B00) Flash Interface Fail", "B00", false},
        {"ProgramFail=0:1:0:0,0:1:0:1,0:1:0:2,0:1:0:3", Run::Mp, "(K00) Get Loader Block Fail", "K00", false},
        {"ProgramFail=0:1:0:700", Run::Mp, "Pass", "Pass", false},
        {"Fault=fail", Run::Mp, nullptr, nullptr, true},
        {"NandTimeScale=150", Run::Sort, "(RDT-Done)", "Pass", false},
        {"NandTimes=400,60,3000", Run::SortCheckingNandTime, "(B00) Flash Interface Fail", "B00", false},
    };
    const std::string shippedBay = ReadText(station_ / "bay" / "bay.ini");
    const std::string shippedMp = ReadText(station_ / "RIVIDO.ini");
    const std::string shippedSort = ReadText(station_ / "RIVIDO_SORT.ini");
    for (const Example& e : examples) {
        SCOPED_TRACE(e.key);
        // Each example on the station as shipped: the sample settings, no MP log, fresh drives.
        fs::remove_all(station_ / "log");
        fs::remove_all(station_ / "bay" / "state");
        WriteText(station_ / "RIVIDO.ini", shippedMp);
        std::string sortIni = shippedSort;
        if (e.run == Run::SortCheckingNandTime) SetKey(sortIni, "EnCheckNandTime", "1");
        WriteText(station_ / "RIVIDO_SORT.ini", sortIni);
        InstallBay(window_test::WithDriveLines(shippedBay, 3, std::string(e.key) + "\n"));

        window_ = app::CreateForms();
        ASSERT_TRUE(window_);
        TMainForm& w = *window_;
        Enumerate();
        const int drives = g_nPortConnectedNum;
        EXPECT_EQ(drives, e.panel != nullptr ? 9 : 8);
        const int faulty = DeviceOf("emu:drive3");
        ASSERT_EQ(faulty >= 0, e.panel != nullptr);
        if (e.run != Run::Mp) {
            ui_.AnswerFile((station_ / "RIVIDO_SORT.ini").string());
            w.Control<QPushButton>("LoadINIButton")->click();
            ASSERT_EQ(AP_INIState.ToolMode, 1);
        }
        w.Control<QPushButton>("ExecuteButton")->click();
        ASSERT_EQ(w.m_bRunning, 0);
        // SORT: the status poll follows the sorting firmware on the virtual clock to its end.
        for (int tick = 0; tick < 10 && w.SortStatusTimer->isActive(); ++tick) {
            clock_.Advance(30000);
            w.SortStatusTimerTimer(w.SortStatusTimer);
        }
        EXPECT_FALSE(w.SortStatusTimer->isActive());

        const std::string passed = e.run == Run::Mp ? "Pass" : "(RDT-Done)";
        const std::vector<std::string> lines = LogLines();
        ASSERT_EQ(lines.size(), 1u + static_cast<std::size_t>(drives)) << "the header and one row per drive";
        // The Result cell is the last of a line (each line ends in a tab).
        const std::vector<std::string> header = Cells(lines[0]);
        ASSERT_GE(header.size(), 2u);
        ASSERT_EQ(header[header.size() - 2], "Result") << lines[0];
        for (int d = 0; d < drives; ++d) {
            SCOPED_TRACE(d);
            const bool isFaulty = d == faulty;
            EXPECT_EQ(w.DeviceLabel[d]->text().toStdString(), isFaulty ? e.panel : passed);
            // Rows follow the devices; each names its port.
            const std::vector<std::string> row = Cells(lines[static_cast<std::size_t>(d) + 1]);
            ASSERT_GE(row.size(), 3u) << lines[static_cast<std::size_t>(d) + 1];
            EXPECT_EQ(row[1], QString::asprintf("%06d", g_DeviceToPortMap[d]).toStdString());
            EXPECT_EQ(row[row.size() - 2], isFaulty ? e.log : "Pass");
            // The steps' cells lie between the serial number (the fifth cell) and the Result.
            if (isFaulty && e.steps != nullptr) {
                ASSERT_GT(row.size(), 7u) << lines[static_cast<std::size_t>(d) + 1];
                for (std::size_t c = 5; c + 2 < row.size(); ++c) EXPECT_EQ(row[c], e.steps) << "cell " << c;
            }
        }
        // A drive that left during the run makes its end enumerate the drives again 200 ms later.
        if (w.m_Timers.IsActive(kEnumTimerId)) w.OnTimer(kEnumTimerId);
        EXPECT_EQ(DeviceOf("emu:drive3") < 0, e.gone);
        EXPECT_EQ(g_nPortConnectedNum, 8 + (e.gone ? 0 : 1));
        CloseWindow();
        window_test::ProcessState::Reset();
    }
}

}  // namespace
}  // namespace mp_test
