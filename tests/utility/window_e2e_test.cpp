// Vellumin's window on a bay of emulated drives (offscreen, controls found by objectName, the
// messages scripted): refusals with their messages, a drive in the diagnostic firmware, "Save" over
// every listed drive and "ScanDisk".
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "emu/bay.h"
#include "forms/scripted_ui_port.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/trace_sink.h"
#include "settings/records.h"
#include "support/claims_elsewhere.h"
#include "support/drive_command_count.h"
#include "support/small_file_system.h"
#include "transport/drive_claims.h"
#include "transport/port_instance.h"
#include "transport/trace.h"
#include "utility/device_scan.h"
#include "utility/device_state.h"
#include "utility/main_form.h"
#include "utility/program_setup.h"

namespace {

namespace fs = std::filesystem;
using namespace vellumin;

// Passes every call on to `next`. Commands to `path` from threads other than the one that made the
// gate wait until Open() (at most half a minute, then TimedOut()), so that a worker's steps come after
// what the making thread does before it opens the gate.
class FirstWorkerCommandGate : public platform::DeviceBackend {
  public:
    FirstWorkerCommandGate(std::shared_ptr<platform::DeviceBackend> next, std::string path)
        : next_(std::move(next)), path_(std::move(path)), maker_(std::this_thread::get_id()) {}
    platform::PassThroughResult PassThrough(std::string_view path, std::span<const std::uint8_t> cdb,
                                            platform::DataDirection direction, std::span<std::uint8_t> data,
                                            unsigned timeoutSeconds) override {
        if (path == path_ && std::this_thread::get_id() != maker_) {
            std::unique_lock lock(mutex_);
            if (!opened_.wait_for(lock, std::chrono::seconds(30), [this] { return open_; })) timedOut_ = true;
        }
        return next_->PassThrough(path, cdb, direction, data, timeoutSeconds);
    }
    platform::DiskNumberResult DiskNumber(std::string_view path) override { return next_->DiskNumber(path); }
    std::string ClaimKey(std::string_view path) override { return next_->ClaimKey(path); }
    void Open() {
        {
            const std::lock_guard lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }
    bool TimedOut() {
        const std::lock_guard lock(mutex_);
        return timedOut_;
    }

  private:
    std::shared_ptr<platform::DeviceBackend> next_;
    std::string path_;
    std::thread::id maker_;
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false, timedOut_ = false;
};

class WindowE2e : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("vellumin-window-" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        savedFolder_ = platform::ProgramFolder();
        platform::SetProgramFolder(folder_);
        SetUpLibrary();
        for (const auto& [name, text] : BayFiles()) std::ofstream(folder_ / name, std::ios::binary) << text;
        const std::string ini = Ini();
        std::string error;
        auto config = emu::ParseBayConfig(ini, &error);
        ASSERT_TRUE(config) << error;
        for (emu::DriveConfig& d : config->drives) d.bayFolder = folder_;  // the files of BayFiles()
        bay_ = emu::Bay::Create(std::move(*config));
        platform::InstallBackend("emu:", bay_, true);
        form_ = std::make_unique<TMainForm>();
        form_->FormShow();
        ASSERT_EQ(g_nDeviceCount, Drives());
    }
    virtual std::string Ini() const {
        return "[RootHub1]\nBus=1\nSpeed=usb3\nPorts=2\n[Hub1]\nId=1-1\nPorts=8\n"
               "[Drive1]\nId=1-1.1\nBridge=jmicron\nProgram=loader\nSerial=LOADER01\n"
               "[Drive2]\nId=1-1.2\nBridge=asmedia\nProgram=system\nSerial=SYS/../02\nFaultAt=after3:vendorrefuse\n"
               "[Drive3]\nId=1-1.3\nBridge=jmicron\nProgram=gdp\nSerial=GDP03\n"
               "[Drive4]\nId=1-1.4\nBridge=asmedia\nSystemState=formatted\nSerial=FMT04\nFlashChannels=2\nFlashCEs=2\n"
               "FlashBlocks=64\nFlashPages=256\nFlashPageSectors=32\nFlashPlanes=2\nBadBlocks=1:0:0:6\n"
               "GrownBad=1:0:0:20:3,0:1:0:10:6,1:1:0:11:0\n";
    }
    virtual int Drives() const { return 4; }
    // Files the drives' keys name (UartLogFile), written into the bay folder before the bay is made.
    virtual std::vector<std::pair<std::string, std::string>> BayFiles() const { return {}; }
    void TearDown() override {
        form_.reset();
        for (int port = 0; port < kMaxDevices; ++port) SetPortPath(port, nullptr);
        SetRawDumpFolder("");
        platform::SetProgramFolder(savedFolder_);
        fs::remove_all(folder_);
    }

    void Select(int row) {
        auto* list = form_->findChild<QTreeWidget*>("DeviceListView");
        list->clearSelection();
        list->topLevelItem(row)->setSelected(true);
    }
    // Serves events until drive d's report thread has ended.
    void AwaitThread(int d) {
        ASSERT_TRUE(form_->m_pThread[d]);
        while (!form_->m_pThread[d]->Finished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::processEvents();
    }
    std::string MemoText(const char* name) const {
        return form_->findChild<QPlainTextEdit*>(name)->toPlainText().toStdString();
    }
    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const auto& box : ui_.Shown()) texts.push_back(box.text);
        return texts;
    }

    platform::ScopedBackends backends_;
    platform::VirtualClock clock_;
    platform::ScopedClock useClock_{clock_};
    platform::TraceCapture trace_;
    forms::ScriptedUiPort ui_;
    forms::ScopedUiPort useUi_{ui_};
    fs::path folder_, savedFolder_;
    std::shared_ptr<emu::Bay> bay_;
    std::unique_ptr<TMainForm> form_;
};

TEST_F(WindowE2e, RefusalsShowTheirMessageAndLeaveThePagesCleared) {
    Select(0);
    EXPECT_EQ(Messages(), std::vector<std::string>{"FAIL!!! The SSD doesn't run on system mode now."});
    EXPECT_EQ(form_->findChild<QPlainTextEdit*>("SSDSettingMemo")->toPlainText(), "");
    EXPECT_EQ(form_->findChild<QPlainTextEdit*>("DeviceInfoMemo")->toPlainText(), "");
    EXPECT_TRUE(form_->findChild<QPushButton*>("Button2")->isEnabled());

    ui_.Clear();
    Select(1);  // the drive refuses vendor mode from its fourth command block on
    EXPECT_EQ(Messages(), std::vector<std::string>{"FAIL!!! Can't enable vendor command."});
    EXPECT_EQ(g_bInstance, 1);
}

// A refused refresh has ended: its gauge is left as a finished refresh leaves it (lime, hidden), not
// standing at its first step as if the refresh still worked.
TEST_F(WindowE2e, ARefusedRefreshLeavesTheGaugeAsAFinishedRefreshDoes) {
    for (const int row : {0, 1}) {  // the boot loader's refusal, the vendor commands' refusal
        SCOPED_TRACE(row);
        ui_.Clear();
        Select(row);
        ASSERT_EQ(Messages().size(), 1u);
        EXPECT_EQ(Messages().front().rfind("FAIL!!! ", 0), 0u) << Messages().front();
        EXPECT_TRUE(form_->CGauge1->isHidden());
        EXPECT_EQ(form_->GaugeColour(), kGaugeLime);
    }
}

TEST_F(WindowE2e, ADriveInTheDiagnosticFirmwareRefreshesWithoutAFault) {
    Select(2);
    // Its RAM holds no parameter page: whatever the pages make of it, the refresh ends and the
    // buttons come back.
    EXPECT_FALSE(form_->Refreshing());
    EXPECT_TRUE(form_->findChild<QPushButton*>("Button3")->isEnabled());
    EXPECT_NE(form_->findChild<QPlainTextEdit*>("DeviceInfoMemo")->toPlainText(), "");
}

TEST_F(WindowE2e, AFormattedDriveFillsEveryPage) {
    Select(3);
    AwaitThread(3);
    EXPECT_TRUE(ui_.Shown().empty()) << ui_.Shown().front().text;
    EXPECT_EQ(form_->CGauge1->Progress(), 100);
    EXPECT_TRUE(form_->CGauge1->isHidden());
    EXPECT_EQ(form_->GaugeColour(), kGaugeLime);
    const std::string ssd = form_->findChild<QPlainTextEdit*>("SSDSettingMemo")->toPlainText().toStdString();
    EXPECT_NE(ssd.find("Channel number : 2\nTotal bank : 2\n"), std::string::npos) << ssd;
    EXPECT_NE(ssd.find("Customer ID : 0012"), std::string::npos);
    const std::string flash = form_->findChild<QPlainTextEdit*>("FlashInfoMemo")->toPlainText().toStdString();
    EXPECT_EQ(flash.rfind("Flash model : QV-FORMATTED-TLC (Micron)", 0), 0u) << flash;
    const std::string fw = form_->findChild<QPlainTextEdit*>("FwInfoMemo")->toPlainText().toStdString();
    EXPECT_EQ(fw.rfind("Flash_ID : 0x", 0), 0u) << fw;
    EXPECT_NE(fw.find("  Customer ID : 0x12"), std::string::npos);
    const std::string counts = form_->findChild<QPlainTextEdit*>("EraseCountMemo")->toPlainText().toStdString();
    EXPECT_NE(counts.find("\n0031\t1\t"), std::string::npos);
    EXPECT_NE(form_->findChild<QPlainTextEdit*>("DeviceInfoMemo")->toPlainText().toStdString().find("FMT04"),
              std::string::npos);
    // The factory bad block 6 of CH1 CE0 (plane 0 of unit 3) and the grown entries: types 3 (EccOver),
    // 6 (ProgFail) and 0 (early, on the unit the type-6 entry already names: the firmware reports one
    // entry for it).
    const std::string rule(70, '-');
    EXPECT_EQ(MemoText("BadBlockSummaryMemo"),
              rule +
                  "\n    [Physical](Block)|             [System](BlockU)\n"
                  "CH/CE   Early Later  | Early Later EccOver ProgFail EraseFail EccFail\n" +
                  rule +
                  "\n00/00       0     0        1     2       1        1         0       0\n"
                  "01/00       1     1        1     2       1        1         0       0\n"
                  "00/01       0     1        1     2       1        1         0       0\n"
                  "01/01       0     1        1     2       1        1         0       0\n" +
                  rule +
                  "\nSUM         1     3        4     8       4        4         0       0\n"
                  "(One BlockU equal to two NAND flash blocks)\n");
    const std::string detail = MemoText("DetailedBadBlockInfoMemo");
    const std::string listing =
        "CH=1  CE=0  BlockU=0x0003  ErrType=1\nCH=1  CE=0  BlockU=0x000A  ErrType=3\n"
        "CH=0  CE=1  BlockU=0x0005  ErrType=6\nCH=1  CE=1  BlockU=0x0005  ErrType=6\n"
        "----------------------------------------\nPhysical Bad Block\n"
        "CH=1  CE=0  Block=0x0006\n"
        "CH=1  CE=0  Bad Block number Plane 0=1, Plane 1=0\n"
        "----------------------------------------\nLater Bad\n";
    ASSERT_GE(detail.size(), listing.size());
    EXPECT_EQ(detail.substr(detail.size() - listing.size()), listing) << detail;
    const std::string uart = MemoText("UartLogMemo");
    EXPECT_NE(uart, "Loading......");
    EXPECT_NE(uart, "NO UART LOG INFO!");
    EXPECT_NE(MemoText("BadBlockSummaryMemo").find("SUM "), std::string::npos) << MemoText("BadBlockSummaryMemo");

    // A second refresh's erase counts bracket the units the first one marked (not the early-bad unit 3).
    Select(3);
    AwaitThread(3);
    const std::string again = MemoText("EraseCountMemo");
    const auto row = [&again](const char* unit) {
        const std::size_t at = again.find(std::string("\n") + unit + "\t");
        return at == std::string::npos ? std::string() : again.substr(at + 1, again.find('\n', at + 1) - at - 1);
    };
    EXPECT_NE(row("0010").find('['), std::string::npos) << row("0010");
    EXPECT_NE(row("0005").find('['), std::string::npos) << row("0005");
    EXPECT_EQ(row("0003").find('['), std::string::npos) << row("0003");
    EXPECT_FALSE(row("0003").empty());
    const std::string uartAgain = MemoText("UartLogMemo");

    // Deselecting frees the threads, resets the gauge and refreshes nothing.
    form_->findChild<QTreeWidget*>("DeviceListView")->clearSelection();
    EXPECT_FALSE(form_->m_pThread[3]);
    EXPECT_EQ(form_->CGauge1->Progress(), 0);
    EXPECT_EQ(MemoText("UartLogMemo"), uartAgain);
}

TEST_F(WindowE2e, SaveWritesOneFolderPerDriveAndScanDiskRescans) {
    form_->findChild<QPushButton*>("Button3")->click();
    AwaitThread(3);  // the save does not wait for the last drive's thread
    EXPECT_EQ(g_nSaveAllMode, 0);
    std::vector<std::string> folders;
    for (const auto& entry : fs::directory_iterator(folder_)) {
        if (!entry.is_directory()) continue;
        folders.push_back(entry.path().filename().string());
        int files = 0;
        for (const auto& file : fs::directory_iterator(entry.path())) {
            const std::string name = file.path().filename().string();
            EXPECT_TRUE(name.ends_with("_SystemInfo.txt") || name.ends_with("_UARTLogInfo.txt")) << name;
            ++files;
        }
        EXPECT_EQ(files, 2);
    }
    std::sort(folders.begin(), folders.end());
    // The drive in its boot loader and the one that refuses vendor commands were refused: no empty
    // report, no folder.
    EXPECT_EQ(folders, (std::vector<std::string>{"2_GDP03(0)", "3_FMT04(0)"}));
    // The formatted drive's report holds every section of the refresh, in order.
    for (const auto& file : fs::directory_iterator(folder_ / "3_FMT04(0)")) {
        if (!file.path().filename().string().ends_with("_SystemInfo.txt")) continue;
        std::ifstream in(file.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        std::size_t at = 0;
        for (const char* title : {"Device Info", "SSD Info", "Flash Info", "FW Param Info", "EraseCount",
                                  "SMART / Health Information", "Vendor SMART Information", "Bad Block Info"}) {
            const std::size_t found = text.find(std::string("\r\n") + title + "\r\n", at);
            EXPECT_NE(found, std::string::npos) << title;
            if (found != std::string::npos) at = found;
        }
        EXPECT_NE(text.find("SUM ", at), std::string::npos);
    }
    for (const auto& file : fs::directory_iterator(folder_ / "3_FMT04(0)")) {
        if (!file.path().filename().string().ends_with("_UARTLogInfo.txt")) continue;
        EXPECT_GT(fs::file_size(file.path()), 0u);
    }
    // The diagnostic drive's report opens with its "Device Info" section.
    for (const auto& file : fs::directory_iterator(folder_ / "2_GDP03(0)")) {
        if (!file.path().filename().string().ends_with("_SystemInfo.txt")) continue;
        std::ifstream in(file.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(text.rfind("\r\r\n" + std::string(90, '-') + "\r\nDevice Info\r\n", 0), 0u);
    }

    ui_.Clear();
    form_->findChild<QPushButton*>("Button2")->click();
    EXPECT_EQ(Messages().back(), "Device scan is finished");
    EXPECT_EQ(form_->findChild<QTreeWidget*>("DeviceListView")->topLevelItemCount(), 4);
    EXPECT_EQ(form_->findChild<QPlainTextEdit*>("UartLogMemo")->toPlainText(), "");
}

// One drive in its boot loader: a save creates its two reports and ends at the refusal.
// Drives another program holds (a forked child holding their claims, as a station's run does): a
// refresh of one and "Save" over all send them nothing, each gives its box, and the others are
// refreshed and saved as usual; a refresh holds its drive's claim until its report thread has read
// the UART log, then lets it go.
TEST_F(WindowE2e, ADriveAnotherProgramHoldsGivesABoxAndTheOthersGoOn) {
    std::vector<std::string> paths;
    for (int d = 0; d < 4; ++d) paths.push_back(AP_Instance[d].pDevicePath);
    const auto count = test_support::DriveCommandCount::Install(bay_, paths);
    {
        const test_support::ClaimsHeldByAnotherProgram other({paths[1], paths[3]});
        ASSERT_TRUE(other.Holding());
        Select(3);
        EXPECT_EQ(Messages(), std::vector<std::string>{kHeldElsewhereMessage});
        EXPECT_FALSE(form_->m_pThread[3]) << "no report thread, no UART log read";

        form_->findChild<QPushButton*>("Button3")->click();  // each drive's thread ends before the next drive
        EXPECT_EQ(count->To(paths[1]), 0);
        EXPECT_EQ(count->To(paths[3]), 0);
        EXPECT_GT(count->To(paths[0]), 0);
        EXPECT_GT(count->To(paths[2]), 0) << "the save went on with the drive after a held one";
        // In the save each refused drive's box names it.
        const auto named = [](const std::string& box, int disk, const std::string& serial) {
            return box + "\nDisk " + std::to_string(disk) + ", serial \"" + serial + "\": no report was saved for it.";
        };
        EXPECT_EQ(Messages(), (std::vector<std::string>{
                                  kHeldElsewhereMessage,
                                  named("FAIL!!! The SSD doesn't run on system mode now.", 0, "LOADER01"),
                                  named(kHeldElsewhereMessage, 1, "SYS/../02"),
                                  "FAIL!!! VC_SYS_GetUartLog Fail!.",  // the diagnostic firmware's
                                  named(kHeldElsewhereMessage, 3, "FMT04")}));
        EXPECT_EQ(g_nSaveAllMode, 0);
        // A held or refused drive gets no report folder and no report (not even empty ones under final
        // names).
        std::vector<std::string> folders;
        for (const auto& entry : fs::directory_iterator(folder_)) {
            if (entry.is_directory()) folders.push_back(entry.path().filename().string());
        }
        std::sort(folders.begin(), folders.end());
        EXPECT_EQ(folders, (std::vector<std::string>{"2_GDP03(0)"}));
    }
    // Let go by the other program: the refresh reads the drive, and lets its claim go after the UART log.
    // The report thread's first command waits until the refresh has returned, so what the thread holds
    // between its bad-block read and its UART log read (while the GUI thread shows the summary) is its
    // own hold, not the refresh's.
    const auto gate = std::make_shared<FirstWorkerCommandGate>(count, paths[3]);
    platform::InstallBackend(paths[3], gate, false);
    std::optional<bool> heldAtSummary;
    QObject::connect(form_->findChild<QPlainTextEdit*>("BadBlockSummaryMemo"), &QPlainTextEdit::textChanged,
                     form_.get(), [&] {
                         if (MemoText("BadBlockSummaryMemo") != "Loading......")
                             heldAtSummary = transport::ProcessHoldsClaim(paths[3]);
                     });
    Select(3);
    gate->Open();
    AwaitThread(3);
    EXPECT_FALSE(gate->TimedOut());
    EXPECT_EQ(heldAtSummary, std::optional<bool>(true)) << "the report thread reads the UART log under its claim";
    EXPECT_GT(count->To(paths[3]), 0);
    EXPECT_NE(MemoText("DeviceInfoMemo"), "");
    EXPECT_EQ(test_support::AnotherProgramTakes(paths[3]), platform::LockTaking::Taken);
}

// "ScanDisk" while another program holds some of the drives (or their claims cannot be taken): those
// are sent nothing and not listed, one box names them, and the others are listed in order as ever. The
// scan lets every claim go: once the other program has let go, the next scan lists all four, no box.
TEST_F(WindowE2e, ScanDiskSendsTheDrivesAnotherProgramHoldsNothingAndSaysSoInOneBox) {
    std::vector<std::string> paths;
    for (int d = 0; d < 4; ++d) paths.push_back(AP_Instance[d].pDevicePath);
    const auto count = test_support::DriveCommandCount::Install(bay_, paths);
    auto* list = form_->findChild<QTreeWidget*>("DeviceListView");
    auto* scan = form_->findChild<QPushButton*>("Button2");
    const auto serials = [list] {
        std::vector<std::string> texts;
        for (int r = 0; r < list->topLevelItemCount(); ++r)
            texts.push_back(list->topLevelItem(r)->text(2).toStdString());
        return texts;
    };
    struct Case {
        const char* name;
        std::vector<int> held;  // by another program
        int failed;             // a drive whose claim cannot be taken (-1: none)
        std::vector<std::string> listed;
        std::string box;
    };
    const std::string refusal = "the lock file could not be opened (Permission denied)";
    const std::vector<Case> cases = {
        {"two held",
         {1, 3},
         -1,
         {"LOADER01", "GDP03"},
         std::string(kHeldElsewhereScanMany) + "\n" + paths[1] + "\n" + paths[3]},
        {"one held", {0}, -1, {"SYS/../02", "GDP03", "FMT04"}, std::string(kHeldElsewhereScanOne) + "\n" + paths[0]},
        {"one held, one refused",
         {3},
         2,
         {"LOADER01", "SYS/../02"},
         std::string(kHeldElsewhereScanOne) + "\n" + paths[3] + "\n" + kClaimNotTakenScan + paths[2] + ": " + refusal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> held;
        for (const int d : c.held) held.push_back(paths[static_cast<std::size_t>(d)]);
        std::vector<int> before;
        for (const std::string& path : paths) before.push_back(count->To(path));
        {
            const test_support::ClaimsHeldByAnotherProgram other(held);
            ASSERT_TRUE(other.Holding());
            std::optional<transport::ScopedClaimRefusal> refused;
            if (c.failed >= 0) {
                refused.emplace(paths[static_cast<std::size_t>(c.failed)],
                                platform::LockAttempt{platform::LockTaking::Failed, refusal});
            }
            ui_.Clear();
            trace_.Clear();
            scan->click();
            EXPECT_FALSE(trace_.Contains("command not sent")) << "the scan itself sends a held drive nothing";
            for (std::size_t d = 0; d < paths.size(); ++d) {
                const bool leftOut = std::find(c.held.begin(), c.held.end(), static_cast<int>(d)) != c.held.end() ||
                                     static_cast<int>(d) == c.failed;
                if (leftOut) {
                    EXPECT_EQ(count->To(paths[d]), before[d]) << "sent to " << paths[d];
                } else {
                    EXPECT_GT(count->To(paths[d]), before[d]) << "the scan went on with " << paths[d];
                }
            }
            EXPECT_EQ(Messages(), (std::vector<std::string>{"Device scan is finished", c.box}));
            EXPECT_EQ(serials(), c.listed);
            EXPECT_EQ(g_nDeviceCount, static_cast<int>(c.listed.size()));
        }
        ui_.Clear();
        scan->click();
        EXPECT_EQ(Messages(), std::vector<std::string>{"Device scan is finished"});
        EXPECT_EQ(serials(), (std::vector<std::string>{"LOADER01", "SYS/../02", "GDP03", "FMT04"}));
        for (const std::string& path : paths) {
            EXPECT_EQ(test_support::AnotherProgramTakes(path), platform::LockTaking::Taken) << path;
        }
    }
}

class WindowLoaderDrive : public WindowE2e {
  protected:
    std::string Ini() const override {
        return "[RootHub1]\nBus=1\nSpeed=usb3\nPorts=2\n[Hub1]\nId=1-1\nPorts=8\n"
               "[Drive1]\nId=1-1.1\nBridge=jmicron\nProgram=loader\nSerial=LOADER01\n";
    }
    int Drives() const override { return 1; }
};

// A save that ends at its only drive's refusal leaves the gauge as a refused refresh does; its box
// names the drive, and no empty report (or folder) is left for it.
TEST_F(WindowLoaderDrive, ASaveEndingAtARefusalLeavesTheGaugeHidden) {
    form_->findChild<QPushButton*>("Button3")->click();
    EXPECT_EQ(Messages(), std::vector<std::string>{"FAIL!!! The SSD doesn't run on system mode now.\nDisk 0, serial "
                                                   "\"LOADER01\": no report was saved for it."});
    EXPECT_TRUE(form_->CGauge1->isHidden());
    EXPECT_EQ(form_->GaugeColour(), kGaugeLime);
    for (const auto& entry : fs::directory_iterator(folder_)) {
        EXPECT_FALSE(entry.is_directory() && entry.path().filename().string().rfind("0_LOADER01", 0) == 0)
            << entry.path();
    }
}

// Two formatted drives: the report threads, the gauge and their freeing.
class WindowThreads : public WindowE2e {
  protected:
    static std::string Formatted(int n, const std::string& extra) {
        const std::string id = std::to_string(n);
        return "[Drive" + id + "]\nId=1-1." + id + "\nBridge=asmedia\nSystemState=formatted\nSerial=FMT0" + id +
               "\nFlashChannels=2\nFlashCEs=2\nFlashBlocks=64\nFlashPages=256\nFlashPageSectors=32\nFlashPlanes=2\n" +
               extra;
    }
    std::string Ini() const override {
        return "[RootHub1]\nBus=1\nSpeed=usb3\nPorts=2\n[Hub1]\nId=1-1\nPorts=8\n" + Formatted(1, "") +
               Formatted(2, stuck_ ? "UartNotReady=1000000\n" : "");
    }
    int Drives() const override { return 2; }
    bool stuck_ = false;
};

class WindowStuckUart : public WindowThreads {
  protected:
    WindowStuckUart() { stuck_ = true; }
};

class WindowOneDrive : public WindowThreads {
  protected:
    std::string Ini() const override {
        return "[RootHub1]\nBus=1\nSpeed=usb3\nPorts=2\n[Hub1]\nId=1-1\nPorts=8\n" + Formatted(1, "");
    }
    int Drives() const override { return 1; }
};

// A report is named by the platform clock's date and time in numbers, year, month, day, hour,
// minute, second, each followed by "_", then its kind: no blank and no zone name, whatever the
// locale. One save per time; the clock is read before the drive is touched.
TEST_F(WindowOneDrive, ReportNamesHoldTheDateAndTimeInNumbers) {
    struct Case {
        platform::LocalTime time;
        const char* stamp;
    };
    const Case cases[] = {{{2019, 12, 26, 15, 4, 5, 0}, "2019_12_26_15_04_05"},
                          {{2027, 1, 2, 3, 4, 5, 0}, "2027_01_02_03_04_05"},
                          {{2026, 12, 12, 0, 0, 0, 0}, "2026_12_12_00_00_00"},
                          {{2026, 6, 30, 23, 59, 59, 0}, "2026_06_30_23_59_59"}};
    const char* const kinds[] = {"_SystemInfo.txt", "_UARTLogInfo.txt"};
    int save = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stamp);
        platform::VirtualClock clock;
        clock.SetLocal(c.time);
        platform::ScopedClock useClock(clock);
        form_->findChild<QPushButton*>("Button3")->click();
        AwaitThread(0);
        std::vector<std::string> names;
        for (const auto& file : fs::directory_iterator(folder_ / ("0_FMT01(" + std::to_string(save++) + ")"))) {
            names.push_back(file.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        std::vector<std::string> expected;
        for (const char* kind : kinds) expected.push_back(std::string(c.stamp) + kind);
        EXPECT_EQ(names, expected);
    }
}

// Records the gauge at each change and when it is hidden, with the drive being worked on and whether
// the UART log page says "Loading......" (set when the refresh starts the drive's report thread,
// replaced by the thread's last step).
class GaugeWatch : public QObject {
  public:
    struct Moment {
        int progress;
        int drive;
        bool hidden;
        bool uartLoading;
        bool operator==(const Moment&) const = default;
        friend void PrintTo(const Moment& m, std::ostream* os) {
            *os << "{" << m.progress << ", " << m.drive << ", " << m.hidden << ", " << m.uartLoading << "}";
        }
    };
    explicit GaugeWatch(TMainForm& form) : form_(form) {
        connect(form.CGauge1, &QProgressBar::valueChanged, this, [this](int value) { Note(value, false); });
        form.CGauge1->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == form_.CGauge1 && event->type() == QEvent::HideToParent) Note(form_.CGauge1->Progress(), true);
        return false;
    }
    std::vector<Moment> moments;

  private:
    void Note(int progress, bool hidden) {
        moments.push_back({progress, g_bInstance, hidden, form_.UartLogMemo->toPlainText() == "Loading......"});
    }
    TMainForm& form_;
};

TEST_F(WindowThreads, SaveAllEndsAtAHiddenFullGaugeWithBothReports) {
    GaugeWatch watch(*form_);
    form_->findChild<QPushButton*>("Button3")->click();
    EXPECT_FALSE(form_->m_pThread[0]);  // waited for and freed before the second drive's refresh
    AwaitThread(1);
    EXPECT_EQ(form_->CGauge1->Progress(), 100);
    EXPECT_TRUE(form_->CGauge1->isHidden());
    EXPECT_EQ(g_nSaveAllMode, 0);
    // Each drive's refresh moves it 6 x 10 / 2, its thread 10 / 2 twice and 20: the first drive
    // stands at 60 when its thread has shown its log, the second reaches 100 at its detail page (its
    // log still loading) and the gauge is hidden at its last step.
    using M = GaugeWatch::Moment;
    EXPECT_EQ(watch.moments, (std::vector<M>{{5, 0, false, false},
                                             {10, 0, false, false},
                                             {15, 0, false, false},
                                             {20, 0, false, false},
                                             {25, 0, false, false},
                                             {30, 0, false, false},
                                             {35, 0, false, true},
                                             {40, 0, false, true},
                                             {60, 0, false, false},
                                             {65, 1, false, false},
                                             {70, 1, false, false},
                                             {75, 1, false, false},
                                             {80, 1, false, false},
                                             {85, 1, false, false},
                                             {90, 1, false, false},
                                             {95, 1, false, true},
                                             {100, 1, false, true},
                                             {100, 1, true, false}}));
}

// Three formatted drives, each with a UART log of its own.
class WindowThreeLogs : public WindowThreads {
  protected:
    std::string Ini() const override {
        std::string ini = "[RootHub1]\nBus=1\nSpeed=usb3\nPorts=2\n[Hub1]\nId=1-1\nPorts=8\n";
        for (int n = 1; n <= 3; ++n) ini += Formatted(n, "UartLogFile=uart" + std::to_string(n) + ".txt\n");
        return ini;
    }
    int Drives() const override { return 3; }
    std::vector<std::pair<std::string, std::string>> BayFiles() const override {
        std::vector<std::pair<std::string, std::string>> files;
        for (int n = 1; n <= 3; ++n) files.emplace_back("uart" + std::to_string(n) + ".txt", Marker(n) + "\n");
        return files;
    }
    static std::string Marker(int n) { return "[BOOT] console of FMT0" + std::to_string(n); }
};

TEST_F(WindowThreeLogs, SaveKeepsEveryDrivesWholeUartLogInItsReport) {
    form_->findChild<QPushButton*>("Button3")->click();
    AwaitThread(2);
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        const std::string suffix = "_FMT0" + std::to_string(n) + "(0)";
        std::vector<fs::path> reports;
        for (const auto& folder : fs::directory_iterator(folder_)) {
            if (!folder.is_directory() || !folder.path().filename().string().ends_with(suffix)) continue;
            for (const auto& file : fs::directory_iterator(folder.path())) {
                if (file.path().filename().string().ends_with("_UARTLogInfo.txt")) reports.push_back(file.path());
            }
        }
        ASSERT_EQ(reports.size(), 1u);
        std::ifstream in(reports[0], std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        // The whole log: its first line, and the boot and command lines the firmware wrote after it.
        EXPECT_EQ(text.rfind(Marker(n) + "\r\n", 0), 0u) << text;
        EXPECT_GT(text.size(), Marker(n).size() + 100) << text;
        for (int other = 1; other <= 3; ++other) {
            if (other != n) {
                EXPECT_EQ(text.find(Marker(other)), std::string::npos);
            }
        }
    }
}

// A report thread works from the report paths and the save-all switch it was made with, whatever the
// globals say while it runs, and its end turns save-all mode off.
TEST_F(WindowThreeLogs, TheReportThreadWritesWhereItWasToldAndItsEndTurnsSaveAllOff) {
    const auto Read = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    };
    struct Case {
        std::int32_t made;    // the switch the thread is made with
        std::int32_t global;  // what the globals say meanwhile
    };
    for (const Case c : {Case{1, 0}, Case{0, 1}}) {
        SCOPED_TRACE(c.made);
        Select(1);  // a plain refresh reads the drive's flash settings and starts a thread of its own
        AwaitThread(1);
        const fs::path system = folder_ / ("report" + std::to_string(c.made) + "_SystemInfo.txt");
        const fs::path uart = folder_ / ("report" + std::to_string(c.made) + "_UARTLogInfo.txt");
        const fs::path global = folder_ / ("global" + std::to_string(c.made) + ".txt");
        const std::string systemPath = system.string();
        g_nSaveAllMode = c.global;
        g_sUartLogPath = global.string();
        form_->m_pThread[1] = std::make_unique<TMyThread>(form_.get(), systemPath.c_str(), uart.string(), c.made, 1);
        g_sUartLogPath = (folder_ / "elsewhere.txt").string();
        g_nSaveAllMode = c.global;
        AwaitThread(1);

        EXPECT_EQ(g_nSaveAllMode, 0);
        EXPECT_EQ(MemoText("UartLogMemo").rfind(Marker(2), 0), 0u);
        EXPECT_FALSE(fs::exists(global));
        EXPECT_FALSE(fs::exists(folder_ / "elsewhere.txt"));
        if (c.made == 1) {
            EXPECT_NE(Read(system).find("\r\nBad Block Info\r\n"), std::string::npos);
            EXPECT_EQ(Read(uart).rfind(Marker(2) + "\r\n", 0), 0u);
        } else {
            EXPECT_FALSE(fs::exists(system));
            EXPECT_FALSE(fs::exists(uart));
        }
    }
}

// The first drive keeps answering that its log is not ready: the save waits for its thread until
// the window is closed, and then ends without the second drive.
class WindowFirstUartStuck : public WindowThreads {
  protected:
    std::string Ini() const override {
        return "[RootHub1]\nBus=1\nSpeed=usb3\nPorts=2\n[Hub1]\nId=1-1\nPorts=8\n" +
               Formatted(1, "UartNotReady=1000000\n") + Formatted(2, "");
    }
    // Presses Save with the window shown and closes the window once the first log reading has begun;
    // returns when the click has returned.
    void SaveClosedAtTheFirstLogReading() {
        form_->show();
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (trace_.Contains("######### - ParseUartLogInfo")) form_->close();
        });
        closer.start(5);
        form_->findChild<QPushButton*>("Button3")->click();
    }
};

TEST_F(WindowFirstUartStuck, ClosingEndsTheSavesWaitForTheFirstDrive) {
    SaveClosedAtTheFirstLogReading();  // returns: the close ended the wait
    EXPECT_FALSE(form_->isVisible());
    EXPECT_EQ(g_bInstance, 0);
    std::vector<std::string> folders;
    for (const auto& entry : fs::directory_iterator(folder_)) {
        if (entry.is_directory()) folders.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(folders, std::vector<std::string>{"0_FMT01(0)"});
}

// The close ended the stuck drive's log reading short of the log's end: that UART report is removed,
// not left empty or cut under its final name (nor under its pending one); the SystemInfo report,
// complete with its bad blocks, stands.
TEST_F(WindowFirstUartStuck, AReportTheCloseCutShortIsNotLeftUnderItsFinalName) {
    SaveClosedAtTheFirstLogReading();
    std::vector<std::string> names;
    std::string systemInfo;
    for (const auto& file : fs::directory_iterator(folder_ / "0_FMT01(0)")) {
        names.push_back(file.path().filename().string());
        std::ifstream in(file.path(), std::ios::binary);
        if (names.back().ends_with("_SystemInfo.txt")) systemInfo.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_EQ(names.size(), 1u) << names.back();
    EXPECT_TRUE(names[0].ends_with("_SystemInfo.txt")) << names[0];
    EXPECT_NE(systemInfo.find("\r\nBad Block Info\r\n"), std::string::npos);
}

// The first drive's log answers a size beyond the limit at its first chunk; the second keeps
// answering "not ready" until the test pulls it.
class WindowUartFaults : public WindowThreads {
  protected:
    std::string Ini() const override {
        return "[RootHub1]\nBus=1\nSpeed=usb3\nPorts=2\n[Hub1]\nId=1-1\nPorts=8\n" + Formatted(1, "UartBadSize=0\n") +
               Formatted(2, "UartNotReady=1000000\n");
    }
};

// A scripted port that also notes whether each message arrived on the GUI thread.
class ThreadNotingUi : public forms::ScriptedUiPort {
  public:
    void ShowMessage(std::string_view text) override {
        onGui.push_back(QThread::currentThread() == QCoreApplication::instance()->thread());
        ScriptedUiPort::ShowMessage(text);
    }
    std::vector<bool> onGui;
};

TEST_F(WindowUartFaults, TheReportThreadsMessagesAreShownOnTheGuiThread) {
    ThreadNotingUi ui;
    forms::ScopedUiPort useUi(ui);
    std::vector<bool> uartShownOnGui;
    QObject::connect(form_->UartLogMemo, &QPlainTextEdit::textChanged, [&] {
        uartShownOnGui.push_back(QThread::currentThread() == QCoreApplication::instance()->thread());
    });
    Select(0);
    AwaitThread(0);
    EXPECT_EQ(MemoText("UartLogMemo"), "NO UART LOG INFO!");

    Select(1);
    ASSERT_TRUE(form_->m_pThread[1]);
    while (!trace_.Contains("######### - ParseUartLogInfo")) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::string error;
    ASSERT_TRUE(bay_->ScheduleFault("Drive2", "after0:unplug", &error)) << error;
    AwaitThread(1);
    EXPECT_EQ(MemoText("UartLogMemo"), "NO UART LOG INFO!");

    std::vector<std::string> texts;
    for (const auto& box : ui.Shown()) texts.push_back(box.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"UART log size is incorrect!", "FAIL!!! VC_SYS_GetUartLog Fail!."}));
    EXPECT_EQ(ui.onGui, (std::vector<bool>{true, true}));
    ASSERT_FALSE(uartShownOnGui.empty());
    EXPECT_EQ(std::count(uartShownOnGui.begin(), uartShownOnGui.end(), false), 0);
}

TEST_F(WindowStuckUart, EveryWayOfFreeingAThreadInNotReadyRetriesEndsIt) {
    const std::vector<std::function<void()>> frees = {
        [&] { Select(0); },
        [&] { form_->findChild<QPushButton*>("Button2")->click(); },
        [&] { form_->findChild<QPushButton*>("Button3")->click(); },
        [&] { form_.reset(); },
    };
    for (std::size_t i = 0; i < frees.size(); ++i) {
        SCOPED_TRACE(i);
        trace_.Clear();
        Select(1);
        ASSERT_TRUE(form_->m_pThread[1]);
        while (!trace_.Contains("######### - ParseUartLogInfo"))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        frees[i]();  // returns: the thread left its retries at the stop request and ran its last step
        if (form_ && i != 2) {
            EXPECT_FALSE(form_->m_pThread[1]);
        }
    }
}

// A save on a full disk: no report stands under its final name cut short or empty; both are
// removed, and one message names them and the reason.
TEST_F(WindowThreads, ASaveOnAFullDiskNamesNoReportAndSaysWhy) {
    test_support::SmallFileSystem disk(folder_ / "disk");
    if (!disk.Usable()) GTEST_SKIP() << disk.Why();
    platform::SetProgramFolder(disk.Folder());
    ASSERT_TRUE(disk.Fill());
    form_->findChild<QPushButton*>("Button3")->click();
    AwaitThread(1);
    std::vector<std::string> left;
    for (const auto& folder : fs::directory_iterator(disk.Folder())) {
        if (!folder.is_directory()) continue;
        for (const auto& file : fs::directory_iterator(folder.path())) left.push_back(file.path().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{});
    // One box for the save, not one a drive; no empty report folder is left.
    ASSERT_EQ(Messages().size(), 1u);
    const std::string message = Messages()[0];
    EXPECT_EQ(message.rfind("FAIL!!! The report " + disk.Folder().string() + "/0_FMT01(0)/", 0), 0u) << message;
    EXPECT_TRUE(
        message.ends_with("_SystemInfo.txt cannot be written (No space left on device): it was removed.\n"
                          "3 more reports could not be written either."))
        << message;
    std::vector<std::string> folders;
    for (const auto& entry : fs::directory_iterator(disk.Folder())) {
        if (entry.is_directory()) folders.push_back(entry.path().string());
    }
    EXPECT_EQ(folders, std::vector<std::string>{});
    platform::SetProgramFolder(folder_);
}

// Two formatted drives of one geometry: the first has a factory bad block (CH1 CE0 block 6) and grown
// bad units (10 on CH1 CE0, 5 on CH0 and CH1 of CE1); the second has none, and its channel-1 defect
// page cannot be read.
class WindowSwappedDrive : public WindowThreads {
  protected:
    std::string Ini() const override {
        return "[RootHub1]\nBus=1\nSpeed=usb3\nPorts=2\n[Hub1]\nId=1-1\nPorts=8\n" +
               Formatted(1, "BadBlocks=1:0:0:6\nGrownBad=1:0:0:20:3,0:1:0:10:6,1:1:0:11:0\n") +
               Formatted(2, "ReadUnc=0:0:0:0:6\n");
    }
    // The erase-count rows that show a unit bracketed.
    std::vector<std::string> BracketedRows(const std::string& counts) const {
        std::vector<std::string> rows;
        for (std::size_t at = 0; at < counts.size();) {
            std::size_t end = counts.find('\n', at);
            if (end == std::string::npos) end = counts.size();
            const std::string line = counts.substr(at, end - at);
            if (line.find('[') != std::string::npos && line.rfind("CH/CE", 0) != 0) rows.push_back(line.substr(0, 4));
            at = end + 1;
        }
        return rows;
    }
    static constexpr const char* kFactoryBad = "CH=1  CE=0  Block=0x0006";
};

// After "ScanDisk" the second drive takes the first one's device index: its pages and its saved
// report show what was read from it alone, never the first drive's bad units or defect page.
TEST_F(WindowSwappedDrive, ADriveTakingAnotherDrivesIndexShowsOnlyItsOwnBadBlocks) {
    Select(0);
    AwaitThread(0);
    Select(0);  // the erase counts now bracket the units the first refresh marked
    AwaitThread(0);
    ASSERT_EQ(BracketedRows(MemoText("EraseCountMemo")), (std::vector<std::string>{"0005", "0010"}));
    ASSERT_NE(MemoText("DetailedBadBlockInfoMemo").find(kFactoryBad), std::string::npos);

    ASSERT_TRUE(bay_->Unplug("Drive1"));
    form_->findChild<QPushButton*>("Button2")->click();
    ASSERT_EQ(g_nDeviceCount, 1);
    form_->findChild<QPushButton*>("Button3")->click();
    AwaitThread(0);
    EXPECT_EQ(BracketedRows(MemoText("EraseCountMemo")), std::vector<std::string>{});
    EXPECT_EQ(MemoText("DetailedBadBlockInfoMemo").find(kFactoryBad), std::string::npos);
    std::string report;
    for (const auto& folder : fs::directory_iterator(folder_)) {
        if (!folder.path().filename().string().ends_with("_FMT02(0)")) continue;
        for (const auto& file : fs::directory_iterator(folder.path())) {
            if (!file.path().filename().string().ends_with("_SystemInfo.txt")) continue;
            std::ifstream in(file.path(), std::ios::binary);
            report.assign(std::istreambuf_iterator<char>(in), {});
        }
    }
    const std::size_t counts = report.find("\r\nEraseCount\r\n");
    const std::size_t smart = report.find("\r\nSMART / Health Information\r\n");
    ASSERT_NE(counts, std::string::npos);
    ASSERT_NE(smart, std::string::npos);
    EXPECT_EQ(BracketedRows(report.substr(counts, smart - counts)), std::vector<std::string>{});
    EXPECT_NE(report.find("\r\nBad Block Info\r\n"), std::string::npos);
    EXPECT_EQ(report.find(kFactoryBad), std::string::npos);
}

// A table page that cannot be read leaves its slot empty, whatever the slot held before (here the
// first drive's defect page of channel 1, put back after the scan cleared it).
TEST_F(WindowSwappedDrive, ATablePageThatCannotBeReadLeavesItsSlotEmpty) {
    Select(0);
    AwaitThread(0);
    const std::size_t pageBytes = std::size_t{AP_FlashSet.bPageSector} * 512;
    const std::vector<std::uint8_t> firstDrives(g_InfoPort[0].pDefectTableBuf + pageBytes,
                                                g_InfoPort[0].pDefectTableBuf + 2 * pageBytes);
    ASSERT_TRUE(bay_->Unplug("Drive1"));
    form_->findChild<QPushButton*>("Button2")->click();
    ASSERT_EQ(g_nDeviceCount, 1);
    std::copy(firstDrives.begin(), firstDrives.end(), g_InfoPort[0].pDefectTableBuf + pageBytes);
    Select(0);
    AwaitThread(0);
    EXPECT_NE(MemoText("DetailedBadBlockInfoMemo").find("Physical Bad Block"), std::string::npos);
    EXPECT_EQ(MemoText("DetailedBadBlockInfoMemo").find(kFactoryBad), std::string::npos);
    EXPECT_EQ(std::count(g_InfoPort[0].pDefectTableBuf + pageBytes, g_InfoPort[0].pDefectTableBuf + 2 * pageBytes, 0),
              static_cast<long>(pageBytes));
}

}  // namespace
