// Start-up and shutdown of the main window on the demo station, and the start-up failures.
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif
#include <QAction>
#include <QDialog>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>
#include <QTimer>
#include <cerrno>
#include <system_error>

#include "app/mp_log.h"
#include "app/program.h"
#include "app/run_lock.h"
#include "forms/colours.h"
#include "forms/ini_file.h"
#include "platform/files.h"
#include "settings/die_map_page.h"
#include "settings/die_remap.h"
#include "settings/flash_param.h"
#include "settings/ini_all.h"
#include "settings/para_file.h"
#include "settings/tmc_timing.h"
#include "support/small_file_system.h"
#include "support/station_window.h"

namespace window_test {
namespace {

using forms::BoxIcon;
using forms::BoxKind;
using forms::ShownBox;

// Uses the station fixture unchanged: each test gets the station folder, the trace and the
// recorded boxes.
class StartUp : public StationWindowTest {};

// An object name that must occur once in the window and, unless empty, the caption it must show.
struct Expected {
    std::string name;
    std::string caption;  // "" when not checked
};

// Reads the caption by the object's Qt type, trying in turn: action text, menu title, button text,
// label text, group box title, LabeledEdit caption. Any other type gives "", so it can only be
// listed with an empty caption.
std::string CaptionOf(QObject* o) {
    if (auto* a = qobject_cast<QAction*>(o)) return a->text().toStdString();
    if (auto* m = qobject_cast<QMenu*>(o)) return m->title().toStdString();
    if (auto* b = qobject_cast<QAbstractButton*>(o)) return b->text().toStdString();
    if (auto* l = qobject_cast<QLabel*>(o)) return l->text().toStdString();
    if (auto* g = qobject_cast<QGroupBox*>(o)) return g->title().toStdString();
    if (auto* e = qobject_cast<forms::LabeledEdit*>(o)) return e->Caption().toStdString();
    return "";
}

TEST_F(StartUp, BuildsTheWindowOnTheDemoStation) {
    // Starts from the demo station's bay.
    InstallStationBay();
    TMainForm& w = OpenWindow();

    std::vector<Expected> expected = {
        {"MainMenu", ""},
        {"Windows", "Windows"},
        {"PortMapping", "PortMapping"},
        {"Manual", "Manual"},
        {"Auto", "Auto"},
        {"Tools", "Tools"},
        {"EraseCodeBlock", "Erase Code Block"},
        {"JumpToLoader", "Jump to Loader"},
        {"JumpToSystem", "Jump To System"},
        {"ProgramSPI", "Program SPI"},
        {"SettingPageControl", ""},
        {"FunCheckListBox", ""},
        {"TestItemsGroupBox", "Test Items"},
        {"StyleScrollBox", ""},
        {"ExecuteButton", "START"},
        {"StopSpeedButton", "Stop"},
        {"RefreshButton", "Refresh"},
        {"LockSpeedButton", ""},
        {"SequenceSpeedButton", ""},
        {"YieldLabeledEdit", "Yield"},
        {"ResetYieldButton", "Reset Yield"},
        {"ElapsedTimeLabeledEdit", "Elapsed Time"},
        {"BottomPanel", ""},
        {"AutoTestTimer", ""},
        {"SortStatusTimer", ""},
        {"AutoPortMappingForm", ""},
        {"AutoPortMappingLabel", "Please insert the 1st device!"},
        {"AutoPortMappingCloseButton", "Close"},
    };
    // For device n from 1 to 16, most controls carry n, while the EasyResult controls carry n - 1
    // in two digits. For example, n = 1 gives DevicePanel1 and EasyResult_GB_00, and n = 16 gives
    // DevicePanel16 and EasyResult_GB_15.
    for (int n = 1; n <= 16; ++n) {
        const std::string s = std::to_string(n);
        // Room for two digits and the terminating zero; n - 1 never passes 15.
        char two[4];
        std::snprintf(two, sizeof two, "%02d", n - 1);
        for (const char* prefix :
             {"DevicePanel", "DeviceCGauge", "CFTButton", "DeviceInfoBitBtn", "DeviceSequenceEdit"})
            expected.push_back({prefix + s, ""});
        expected.push_back({"ResultPanel" + s, "Device" + s});
        expected.push_back({"DeviceLabel" + s, "Device " + s});
        expected.push_back({"SNLabeledEdit" + s, "Port ##: SN"});
        expected.push_back({std::string("EasyResult_GB_") + two, ""});
        expected.push_back({std::string("EasyResult_Memo_") + two, ""});
        // The expected caption includes its trailing space.
        expected.push_back({std::string("EasyResult_btn_") + two, "Detail "});
    }
    // findChildren searches the whole tree under the window, so a size of one means the name is
    // neither missing nor repeated anywhere in it.
    for (const Expected& e : expected) {
        const auto found = w.findChildren<QObject*>(QString::fromStdString(e.name));
        ASSERT_EQ(found.size(), 1) << e.name;
        if (!e.caption.empty()) {
            EXPECT_EQ(CaptionOf(found[0]), e.caption) << e.name;
        }
    }

    // The pages, the List positions, the run bar outside the two areas that START disables.
    ASSERT_EQ(w.SettingPageControl->count(), 7);
    const char* pages[] = {"Main Page",       "Test Items",  "Device Setting",    "SYS FW Setting",
                           "SORT FW Setting", "SORT Result", "Detail SORT Result"};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(w.SettingPageControl->tabText(i).toStdString(), pages[i]);
    EXPECT_EQ(w.StyleScrollBox->y(), 113);
    for (int i = 0; i < 16; ++i) {
        // Panels stack down the scroll box without gaps, 26 pixels each: panel 3 spans y 78 to
        // 104. Each panel carries its index as the Tag property.
        EXPECT_EQ(w.DevicePanel[i]->geometry(), QRect(0, 26 * i, 990, 26)) << i;
        EXPECT_EQ(w.DevicePanel[i]->property("Tag").toInt(), i);
        EXPECT_EQ(w.SNLabeledEdit[i]->pos(), QPoint(380, 2));
        EXPECT_EQ(w.DeviceCGauge[i]->pos(), QPoint(820, 5));
        EXPECT_EQ(w.CFTButton[i]->pos(), QPoint(880, 2));
        EXPECT_EQ(w.DeviceInfoBitBtn[i]->pos(), QPoint(930, 2));
        EXPECT_EQ(w.DeviceSequenceEdit[i]->pos(), QPoint(960, 2));
        EXPECT_TRUE(w.StyleScrollBox->isAncestorOf(w.DevicePanel[i]));
        // The result panels live on the SORT Result page and the group boxes on the Detail SORT
        // Result page; before any run both are disabled and the memos are silver.
        EXPECT_TRUE(w.Page[5]->isAncestorOf(w.ResultPanel[i]));
        EXPECT_TRUE(w.Page[6]->isAncestorOf(w.EasyResult_GB[i]));
        EXPECT_FALSE(w.ResultPanel[i]->isEnabled());
        EXPECT_FALSE(w.EasyResult_GB[i]->isEnabled());
        EXPECT_EQ(forms::ColourOf(w.EasyResult_Memo[i]), forms::kColourSilver);
    }
    for (QWidget* control : std::initializer_list<QWidget*>{w.ExecuteButton, w.StopSpeedButton, w.LockSpeedButton}) {
        EXPECT_FALSE(w.BottomPanel->isAncestorOf(control));
        EXPECT_FALSE(w.StyleScrollBox->isAncestorOf(control));
    }
    // The auto-test timer ticks every second and the sort-status timer every 30 seconds; neither
    // runs at start-up.
    EXPECT_EQ(w.AutoTestTimer->interval(), 1000);
    EXPECT_FALSE(w.AutoTestTimer->isActive());
    EXPECT_EQ(w.SortStatusTimer->interval(), 30000);
    EXPECT_FALSE(w.SortStatusTimer->isActive());
    EXPECT_TRUE(w.AutoPortMappingForm->isHidden());
    EXPECT_EQ(w.AutoPortMappingForm->size(), QSize(250, 150));

    // Caption, centring, the time string, the timers and the log folder.
    EXPECT_EQ(w.windowTitle().toStdString(), std::string("TEV100x MP/Sorting Tool ") + app::kToolVersion + " - USB");
    EXPECT_STREQ(AP_OtSet.sMPTVer, app::kToolVersion);
    EXPECT_LE(std::strlen(app::kToolVersion), 15u);
    // Centred in the primary screen's available area with integer halving: a 1000-pixel-wide
    // window in a 1920-pixel area at x 0 sits at x 460.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(w.x(), area.x() + (area.width() - w.width()) / 2);
    EXPECT_EQ(w.y(), area.y() + (area.height() - w.height()) / 2);
    EXPECT_STREQ(AP_INIState.SNTimeString, "1C8D149");
    // The enumeration timer repeats every 3000 ms, and device i's watchdog timer has id i + 1.
    EXPECT_EQ(w.m_Timers.Interval(kEnumTimerId), 3000u);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(g_DeviceTimerID[i], i + 1);
    EXPECT_TRUE(fs::is_directory(station_ / "log"));
    // There is no counters file yet, so the yield shows 0 / 0.
    EXPECT_EQ(w.YieldLabeledEdit->text().toStdString(), "0 / 0");
    EXPECT_EQ(w.m_MpLog.m_sLogFile, (station_ / "log" / "20260704_000.txt").string());
    // A clean start shows no box and does not ask the program to end.
    EXPECT_TRUE(ui_.Shown().empty());
    EXPECT_FALSE(w.TerminateRequested());

    // The traces of the constructor and the creation handler, in order.
    const std::vector<std::string> traces = {
        "######### - AP_OtSet.sToolPath is " + station_.string() + "\n",
        "######### - TMC folder is Default\n",
        "######### - UpdateStruct2UI\n",
        "TotalUSBPortCount = 11 \n",
        "07 04 13 05 09\n",
        "AP_INIState.SNTimeString = 1C8D149 \n",
        "######### - FunCheckListBoxClick\n",
        "######### - FormCreate\n",
    };
    // Each search starts where the previous line was found, so the lines must appear in this
    // order, with any other lines allowed between them.
    const std::vector<std::string> lines = trace_.Lines();
    auto at = lines.begin();
    for (const std::string& t : traces) {
        at = std::find(at, lines.end(), t);
        ASSERT_NE(at, lines.end()) << "missing or out of order: " << t;
    }

    // The sample's MP items in the list's order, checked as [TestItems] says.
    const std::vector<std::pair<std::string, bool>> items = {
        {"Flash Module", true}, {"Bus Interface", true}, {"Flash Interface", true},
        {"Dram Test", true},    {"Preformat", true},     {"Download", true},
        {"R/W Test", true},     {"Check Tables", true},  {"Check Temperature", true}};
    // The list holds the nine items in this order, all of them checked.
    ASSERT_EQ(w.FunCheckListBox->Count(), static_cast<int>(items.size()));
    for (int i = 0; i < w.FunCheckListBox->Count(); ++i) {
        EXPECT_EQ(w.FunCheckListBox->ItemText(i).toStdString(), items[i].first);
        EXPECT_EQ(w.FunCheckListBox->Checked(i), items[i].second) << items[i].first;
    }

    // The derived flash parameters are the station's: the same derivation by hand gives them.
    const AP_FlashSet_t flash = AP_FlashSet;
    const AP_INIState_t ini = AP_INIState;
    const TMC_TIMING_PARAM initTiming = AP_FwSet.init_timing_setting;
    const TMC_TIMING_PARAM bestTiming = AP_FwSet.timing_setting_after_setfeature;
    EXPECT_EQ(ini.MPChannel, 4);
    EXPECT_EQ(ini.MPBank, 2);
    // The station runs with 4 channels and 2 banks, and the best timing's frequency is the
    // configured clock.
    EXPECT_EQ(bestTiming.wFreqVal, ini.Clock);
    // The window is closed, the process state reset and both structures zeroed, so every value
    // compared below comes only from the derivation that follows.
    CloseWindow();
    ProcessState::Reset();
    AP_INIState = {};
    AP_FlashSet = {};
    ReadIniAll((station_ / "RIVIDO.ini").string().c_str());
    // Flash record 0 is filled by hand with the emulated flash's names, geometry and ID.
    g_FlashRecord[0] = FlashRecord_t{};
    std::strcpy(g_FlashRecord[0].FlashUniName, "B27B512G");
    std::strcpy(g_FlashRecord[0].sFlashFullName, "QVB27B512G4P");
    FlashRecord_t& r = g_FlashRecord[0];
    r.ucFlashType = 2, r.ucCE = 2, r.wBlocks = 2016, r.wPages = 2304, r.wPageSize = 16, r.ucDiePerCE = 1;
    r.ucFlashInterface = 1, r.ucPlanes = 4;
    const std::uint8_t id[6] = {0x9B, 0xC4, 0x58, 0x32, 0xA6, 0x00};  // the emulated flash's ID
    std::memcpy(r.aFlashID, id, sizeof r.aFlashID);
    AP_INIState.bDieNumCount = 8;
    // Reads the PARA file that the settings name in ExtParaFile.
    ReadParaIni((station_ / "PARA" / AP_INIState.ExtParaFile).string().c_str(), AP_ParaSet);
    // Derives the global parameters from record 0 and the settings.
    QV_UpdateGlobalParameter(0, AP_INIState);
    settings::DieMapPage page;
    // Sends the die map to the page and back, as the window's settings page does.
    settings::DieMapRecordToPage(page);
    settings::DieMapPageToRecord(page);
    const std::string tmc = (station_ / "TMC" / "Default" / "TMC_TGL2.ini").string();
    // The init and best timings both come from the TGL2 file in the Default TMC folder.
    ReadInitTMCIni(tmc.c_str());
    ReadBestTMCIni(tmc.c_str());
    // Byte compares of the whole structures, so every field must match the start-up values.
    EXPECT_EQ(std::memcmp(&flash, &AP_FlashSet, sizeof flash), 0);
    EXPECT_EQ(ini.MPChannel, AP_INIState.MPChannel);
    EXPECT_EQ(ini.MPBank, AP_INIState.MPBank);
    EXPECT_EQ(std::memcmp(&initTiming, &AP_FwSet.init_timing_setting, sizeof initTiming), 0);
    EXPECT_EQ(std::memcmp(&bestTiming, &AP_FwSet.timing_setting_after_setfeature, sizeof bestTiming), 0);
}

TEST_F(StartUp, ClosingWritesTheSettingsAsTheyWereAndTheCounters) {
    // Read before opening, to compare with the file after the close.
    const std::string before = ReadText(station_ / "RIVIDO.ini");
    // A counters file with 9 runs and 7 passes, shown as passes / total.
    WriteText(station_ / "log" / "RAVEZ.log", "[TestRecord]\r\nTotalTestCount=9\r\nNumberOfPass=7\r\n");
    TMainForm& w = OpenWindow();
    EXPECT_EQ(w.YieldLabeledEdit->text().toStdString(), "7 / 9");
    // Counters changed while the window is open, to be written at close.
    AP_INIState.TotalTestCount = 12;
    AP_INIState.NumberOfPass = 10;
    CloseWindow();
    // The settings file comes back byte for byte as it was, while the counters file takes the new
    // values.
    EXPECT_EQ(ReadText(station_ / "RIVIDO.ini"), before);
    const forms::IniFile yield(station_ / "log" / "RAVEZ.log");
    EXPECT_EQ(yield.ReadInteger("TestRecord", "TotalTestCount", -1), 12);
    EXPECT_EQ(yield.ReadInteger("TestRecord", "NumberOfPass", -1), 10);
}

// At close, the settings and the yield counters that cannot be written are said, each in a box
// naming its file and the system's reason, not lost with only a trace line.
TEST_F(StartUp, ClosingSaysWhatCannotBeWritten) {
    // A small file system the test can make read-only; where one cannot be made, the test is
    // skipped with the reason.
    test_support::SmallFileSystem disk(station_ / "disk");
    if (!disk.Usable()) GTEST_SKIP() << disk.Why();
    TMainForm& w = OpenWindow();
    // After opening, the window is pointed at a copy of the settings and at a log folder on the
    // small disk.
    const fs::path ini = disk.Folder() / "RIVIDO.ini";
    fs::copy_file(station_ / "RIVIDO.ini", ini);
    w.m_sIniFile = ini.string();
    w.m_sLogPath = disk.Folder().string();
    // An edit the close has to write: a close with nothing changed writes nothing and has nothing to say.
    w.Control<QLineEdit>("FirmwareVerLabeledEdit")->setText("KV010002");
    AP_INIState.TotalTestCount = 9;
    AP_INIState.NumberOfPass = 9;
    // Made read-only only now, so the window's earlier work is unaffected and both writes at close
    // fail with the read-only error.
    ASSERT_TRUE(disk.ReadOnly(true));
    // Cleared so only the boxes from the close are compared: the settings box first, then the
    // counters box.
    ui_.Clear();
    CloseWindow();
    EXPECT_EQ(ui_.Shown(),
              (std::vector<ShownBox>{
                  {BoxKind::Message, "Error",
                   "The settings file cannot be written: " + ini.string() +
                       " (Read-only file system).\nThe settings changed since it was last written are lost.",
                   BoxIcon::Error},
                  {BoxKind::Message, "Error",
                   "The yield counters file cannot be written: " + (disk.Folder() / "RAVEZ.log").string() +
                       " (Read-only file system).\nTotalTestCount 9 and NumberOfPass 9 are lost.",
                   BoxIcon::Error}}));
}

// A counters file the writers would refuse is said at start-up, not first at the write after a run:
// one box naming it and why, in the words of a failed write, and the file left as it is. "Load INI"
// of settings naming another log folder reads its file the same way.
TEST_F(StartUp, AYieldFileTheWritersRefuseIsSaidAtStartAndLeftAsItIs) {
    const fs::path file = station_ / "log" / "RAVEZ.log";
    // The section name is lowercase, which the program reads as a different section.
    const std::string text = "[testrecord]\r\nTotalTestCount=9\r\nNumberOfPass=7\r\n";
    WriteText(file, text);
    // Builds the box expected for a refused file and its reason; the rest of the text is the same
    // for every refusal.
    const auto box = [](const fs::path& refused, const std::string& why) {
        return ShownBox{BoxKind::Message, "Error",
                        "The yield counters file cannot be written: " + refused.string() + ": " + why +
                            ".\nNothing was written to it. Correct the file as said: each section and key spelled "
                            "once, as the program reads it.\nThe yield counts shown are not the file's; the file is "
                            "left as it is.",
                        BoxIcon::Error};
    };
    // The boxes shown, without the file dialog of "Load INI".
    const auto messages = [this] {
        std::vector<ShownBox> shown = ui_.Shown();
        std::erase_if(shown, [](const ShownBox& b) { return b.kind == BoxKind::OpenFile; });
        return shown;
    };
    TMainForm& w = OpenWindow();
    // Start-up shows one box, naming the case difference.
    EXPECT_EQ(messages(),
              (std::vector<ShownBox>{box(
                  file, "the section [testrecord] differs only in case from [TestRecord], which the program reads")}));
    // The file's counts are not used, so the yield shows 0 / 0, and the file keeps its text.
    EXPECT_EQ(w.YieldLabeledEdit->text().toStdString(), "0 / 0");
    EXPECT_EQ(ReadText(file), text);

    const fs::path other = station_ / "other_log" / "RAVEZ.log";
    // Lines ended by a CR alone, a second kind of file that is refused.
    const std::string otherText = "[TestRecord]\rTotalTestCount=5\rNumberOfPass=5\r";
    WriteText(other, otherText);
    const fs::path otherIni = station_ / "other.ini";
    fs::copy_file(station_ / "RIVIDO.ini", otherIni);
    // other.ini names the other log folder as its LogPath.
    ASSERT_TRUE(forms::IniFile(otherIni).WriteString("Setting", "LogPath", other.parent_path().string()));
    ui_.Clear();
    // The open-file dialog of Load INI returns other.ini.
    ui_.AnswerFile(otherIni.string());
    w.LoadINIButtonClick(w.Control<QPushButton>("LoadINIButton"));
    ASSERT_EQ(w.m_sIniFile, otherIni.string());
    // Load INI refuses the other folder's file in the same words, naming its CR-only line ends.
    EXPECT_EQ(messages(), (std::vector<ShownBox>{box(other,
                                                     "it has a carriage return that ends no line: its lines must end "
                                                     "in CR LF or LF (saved with CR-only line ends?)")}));
    EXPECT_EQ(ReadText(other), otherText);
    // Closing writes neither refused file.
    CloseWindow();
    EXPECT_EQ(ReadText(file), text);
    EXPECT_EQ(ReadText(other), otherText);
}

// The station folder held open, as the program holds it from start-up: renamed while the window is
// open, and a copy put under its old name (where a second copy could start and pass the folder guard),
// the window's counters, MP log and settings go on in the renamed folder and nothing reaches the copy.
TEST_F(StartUp, TheWindowsFilesFollowItsFolderAcrossARenameAndACopyAtTheOldName) {
    WriteText(station_ / "log" / "RAVEZ.log", "[TestRecord]\r\nTotalTestCount=9\r\nNumberOfPass=7\r\n");
    // Held before the window opens, so the paths the window keeps go through the held folder.
    ASSERT_TRUE(platform::HoldProgramFolder());
    TMainForm& w = OpenWindow();
    // The settings file's hint names it as the operator knows it, not through the held descriptor.
    EXPECT_EQ(w.Control<QLineEdit>("INIFileLabeledEdit")->toolTip().toStdString(),
              (fs::canonical(station_) / "RIVIDO.ini").string());
    // Cleared first so the rename has a free target.
    const fs::path moved = station_.string() + "_moved";
    fs::remove_all(moved);
    fs::rename(station_, moved);
    // A full copy now stands at the old name.
    fs::copy(moved, station_, fs::copy_options::recursive);
    // The window's settings path resolves to the renamed folder.
    EXPECT_EQ(platform::ShownPath(w.m_sIniFile), fs::canonical(moved) / "RIVIDO.ini");
    {
        // The hint, shown after the rename, names the folder's present path.
        auto* edit = w.Control<QLineEdit>("INIFileLabeledEdit");
        // A tooltip event makes the edit build its hint again.
        QHelpEvent hint(QEvent::ToolTip, QPoint(2, 2), edit->mapToGlobal(QPoint(2, 2)));
        QCoreApplication::sendEvent(edit, &hint);
        EXPECT_EQ(edit->toolTip().toStdString(), (fs::canonical(moved) / "RIVIDO.ini").string());
    }
    AP_INIState.TotalTestCount = 12;
    AP_INIState.NumberOfPass = 10;
    // The MP log check for a run of one item succeeds; the log file below must exist only in the
    // renamed folder.
    EXPECT_TRUE(app::CheckMpLogForRun(w.m_MpLog, {"Flash Module"}, 1));
    CloseWindow();
    // The counters reach the renamed folder, while the copy keeps 9.
    EXPECT_EQ(forms::IniFile(moved / "log" / "RAVEZ.log").ReadInteger("TestRecord", "TotalTestCount", -1), 12);
    EXPECT_EQ(forms::IniFile(station_ / "log" / "RAVEZ.log").ReadInteger("TestRecord", "TotalTestCount", -1), 9);
    EXPECT_TRUE(fs::exists(moved / "log" / "20260704_000.txt"));
    EXPECT_FALSE(fs::exists(station_ / "log" / "20260704_000.txt"));
    // Sets the program folder back to the station path and removes the renamed folder, so only the
    // copy remains.
    platform::SetProgramFolder(station_);
    fs::remove_all(moved);
}

TEST_F(StartUp, WithoutSettingsFileOneBoxThenANewFileAtExit) {
    fs::remove(station_ / "RIVIDO.ini");
    TMainForm& w = OpenWindow();
    const std::string path = (station_ / "RIVIDO.ini").string();
    // One error box naming the missing settings file.
    EXPECT_EQ(ui_.Shown(), (std::vector<ShownBox>{{BoxKind::Message, "Error",
                                                   "The " + path +
                                                       " file cann't be found, and the application will create the "
                                                       "default file!\n",
                                                   BoxIcon::Error}}));
    // The program is asked to end, and the close then writes a new settings file with default
    // values.
    EXPECT_TRUE(w.TerminateRequested());
    CloseWindow();
    const forms::IniFile written(path);
    // The new file holds keys from both the Setting and TestItems sections.
    EXPECT_TRUE(written.ValueExists("Setting", "ToolMode"));
    EXPECT_TRUE(written.ValueExists("TestItems", "EnDownload"));
    EXPECT_EQ(written.ReadInteger("Setting", "EnCustomizePortMap", -1), 0);
    // Each of the 16 port maps defaults to 65535.
    for (int n = 1; n <= 16; ++n)
        EXPECT_EQ(written.ReadInteger("Setting", "DevicePortMap_" + std::to_string(n), -1), 65535) << n;
}

TEST_F(StartUp, MissingTimingFilesLeaveTheSettingsFileAsItWas) {
    // Both timing files are removed, but the box names only TMC_ONFI3.ini.
    fs::remove(station_ / "TMC" / "Default" / "TMC_ONFI3.ini");
    fs::remove(station_ / "TMC" / "Default" / "TMC_TGL2.ini");
    const std::string before = ReadText(station_ / "RIVIDO.ini");
    TMainForm& w = OpenWindow();
    EXPECT_EQ(ui_.Shown(), (std::vector<ShownBox>{{BoxKind::Message, "Error",
                                                   "Please make sure the file \"TMC\\Default\\TMC_ONFI3.ini\" exist!\n",
                                                   BoxIcon::Error}}));
    EXPECT_TRUE(w.TerminateRequested());
    CloseWindow();
    // The settings file is left as it was, and the counters file still exists.
    EXPECT_EQ(ReadText(station_ / "RIVIDO.ini"), before);
    EXPECT_TRUE(fs::exists(station_ / "log" / "RAVEZ.log"));
}

TEST_F(StartUp, ALogFolderThatCannotBeCreatedEndsTheProgramWithNothingWritten) {
    // A plain file where the log folder's parent must be makes creating the folder fail with
    // ENOTDIR.
    WriteText(station_ / "blocker", "a file where the log folder's parent should be");
    EXPECT_TRUE(forms::IniFile(station_ / "RIVIDO.ini")
                    .WriteString("Setting", "LogPath", (station_ / "blocker" / "log").string()));
    const std::string before = ReadText(station_ / "RIVIDO.ini");
    EXPECT_EQ(app::CreateForms(), nullptr);
    // The box names the folder and the system's reason.
    EXPECT_EQ(ui_.Shown().back(), (ShownBox{BoxKind::Message, QGuiApplication::applicationDisplayName().toStdString(),
                                            "Cannot create log directory.\n" + (station_ / "blocker" / "log").string() +
                                                ": " + std::error_code(ENOTDIR, std::generic_category()).message(),
                                            BoxIcon::Error}));
    // No main window is left, the settings are untouched and the folder was not made.
    EXPECT_EQ(MainForm, nullptr);
    EXPECT_EQ(ReadText(station_ / "RIVIDO.ini"), before);
    EXPECT_FALSE(fs::exists(station_ / "blocker" / "log"));
}

TEST_F(StartUp, TheEntrysMakersRunAfterTheMainWindowInTheirPlacesAndTheirWindowsLiveAsLongAsIt) {
    // Maker registrations last only for this test.
    app::ScopedFormMakers scoped;
    std::vector<std::string> made;
    QPointer<QWidget> fixture, sort;
    // Returns a maker that checks the main window exists, records its name and makes a plain
    // widget of that name. The widget is watched through `out`, so its deletion can be seen.
    auto maker = [&made](const char* name, QPointer<QWidget>& out) {
        return [&made, name, &out](TMainForm& main) {
            EXPECT_EQ(MainForm, &main);  // the main window exists and its creation handler ran
            made.push_back(name);
            auto window = std::make_unique<QWidget>();
            window->setObjectName(name);
            out = window.get();
            return window;
        };
    };
    // Registered out of order: run in their places (the sorting window before the fixture window).
    app::RegisterFormMaker(app::FormPlace::RuzeVE, maker("TRuzeVEForm", fixture));
    app::RegisterFormMaker(app::FormPlace::SortMain, maker("TSortMainForm", sort));
    std::unique_ptr<TMainForm> form = app::CreateForms();
    ASSERT_NE(form, nullptr);
    // Made in place order rather than registration order, and only after the main window.
    EXPECT_EQ(made, (std::vector<std::string>{"TSortMainForm", "TRuzeVEForm"}));
    EXPECT_FALSE(fixture.isNull());
    EXPECT_FALSE(sort.isNull());
    // Running FormDestroy and then deleting the main window deletes both made windows, which sets
    // both QPointers to null.
    form->FormDestroy(form.get());
    form.reset();
    EXPECT_TRUE(fixture.isNull());
    EXPECT_TRUE(sort.isNull());
}

TEST_F(StartUp, AMakerThatThrowsIsShownAndNothingIsCreated) {
    app::ScopedFormMakers scoped;
    QPointer<QWidget> first;
    // The first maker succeeds and the second throws. CreateForms then returns null, shows the
    // exception's text and deletes the first maker's window.
    app::RegisterFormMaker(app::FormPlace::FlashDetectInfo, [&first](TMainForm&) {
        auto window = std::make_unique<QWidget>();
        first = window.get();
        return window;
    });
    app::RegisterFormMaker(app::FormPlace::About,
                           [](TMainForm&) -> std::unique_ptr<QWidget> { throw std::runtime_error("About failed."); });
    EXPECT_EQ(app::CreateForms(), nullptr);
    EXPECT_EQ(ui_.Shown().back().text, "About failed.");
    EXPECT_EQ(MainForm, nullptr);
    EXPECT_TRUE(first.isNull());
}

TEST_F(StartUp, AnExceptionOfAHandlerIsShownAndTheWindowGoesOn) {
    TMainForm& w = OpenWindow();
    const std::string title = QGuiApplication::applicationDisplayName().toStdString();
    {
        // Qt's frames are not exception-safe: what the button and the events allocated on the way to the
        // handler is lost when the exception unwinds them (a few hundred bytes inside Qt per click).
        // The leak checker leaves the button's and the clicks' allocations alone; the rest is checked.
#if defined(__SANITIZE_ADDRESS__)
        __lsan::ScopedDisabler qtFramesUnwound;
#endif
        // Placed in BottomPanel with a geometry that covers the point (5, 5) used by the clicks.
        auto* button = new QPushButton("throw", w.BottomPanel);
        button->setGeometry(0, 0, 40, 20);
        int kind = 0;
        // The first click throws a std::runtime_error and the second an int, which gives a box
        // with empty text.
        QObject::connect(button, &QPushButton::clicked, [&kind] {
            if (kind == 0) throw std::runtime_error("Handler failed.");
            throw 42;
        });
        // A press and a release at the same point inside the button emit clicked.
        auto click = [button] {
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                              Qt::NoModifier);
            QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton,
                                Qt::NoModifier);
            QApplication::sendEvent(button, &press);
            QApplication::sendEvent(button, &release);
        };
        // Each click's exception is caught and shown, and the next click still reaches the
        // handler.
        click();
        kind = 1;
        click();
    }
    EXPECT_EQ(ui_.Shown(), (std::vector<ShownBox>{{BoxKind::Message, title, "Handler failed.", BoxIcon::Error},
                                                  {BoxKind::Message, title, "", BoxIcon::Error}}));
    // A handler run after the exceptions still works and traces.
    w.RefreshButtonClick(w.RefreshButton);  // the window goes on
    EXPECT_TRUE(trace_.Contains("######### - EnumUSBDevice\r\n"));
}

TEST_F(StartUp, TheDemoBayKeepsStateButTheStationCopyStartsFromFreshDrives) {
    // The demo bay keeps its drives' state between runs.
    EXPECT_TRUE(InstallStationBay()->KeepsState());
    // A demo station where a person left prepared drives and a `make run` its logs and programs: its
    // copy has the settings and the bay without them.
    const fs::path from = station_ / "left";
    // A station folder holding kept drive state, a log and a program file.
    WriteText(from / "RIVIDO.ini", "[Setting]\n");
    WriteText(from / "bay" / "bay.ini", "[Bay]\nKeepState=1\n");
    WriteText(from / "bay" / "state" / "drive1.bin", "kept");
    WriteText(from / "log" / "MP.log", "row\n");
    WriteText(from / "kestrane", "program");
    // The copy takes the settings and bay.ini but leaves out the bay's state folder, the log
    // folder and the program file.
    test_support::CopyDemoStation(station_ / "copy", from);
    EXPECT_TRUE(fs::exists(station_ / "copy" / "RIVIDO.ini"));
    EXPECT_TRUE(fs::exists(station_ / "copy" / "bay" / "bay.ini"));
    EXPECT_FALSE(fs::exists(station_ / "copy" / "bay" / "state"));
    EXPECT_FALSE(fs::exists(station_ / "copy" / "log"));
    EXPECT_FALSE(fs::exists(station_ / "copy" / "kestrane"));
}

}  // namespace
}  // namespace window_test

namespace window_test {
namespace {

// START's lock shows page 0; the tools' and the poll's lock leave the page in front. Both disable
// the same controls and both releases enable START and Refresh.
TEST_F(StartUp, TheRunLockShowsTheFirstPageOnlyWhenAskedTo) {
    TMainForm& w = OpenWindow();
    // With MPVersion 0 the lock covers the settings tabs as well.
    AP_INIState.MPVersion = 0;
    w.SettingPageControl->setCurrentIndex(1);
    // Keep leaves page 1 in front and greys it along with the other tabs.
    app::LockForRun(w, true, app::RunLockPage::Keep);
    EXPECT_EQ(w.SettingPageControl->currentIndex(), 1);
    EXPECT_FALSE(w.ExecuteButton->isEnabled());
    EXPECT_FALSE(w.BottomPanel->isEnabled());
    EXPECT_FALSE(w.SettingPageControl->isTabEnabled(1));
    EXPECT_FALSE(w.SettingPageControl->widget(1)->isEnabled()) << "the page in front is greyed";
    app::LockForRun(w, false, app::RunLockPage::Keep);
    EXPECT_TRUE(w.ExecuteButton->isEnabled());
    EXPECT_TRUE(w.SettingPageControl->isTabEnabled(1));
    // Without a page argument the lock brings page 0 to the front.
    app::LockForRun(w, true);
    EXPECT_EQ(w.SettingPageControl->currentIndex(), 0);
    // Released so the window is unlocked again.
    app::LockForRun(w, false);
}

}  // namespace
}  // namespace window_test
