// START and what starts it (the automatic start, a double click on a device panel), the file
// checks before a run, Reset Yield, the yield display and the counters' file. The run proper, the
// watchdogs and Stop are in main_form_run_workers.cpp.
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/dialog_slots.h"
#include "app/main_form.h"
#include "app/mp_item_table.h"
#include "app/mp_log.h"
#include "app/port_census.h"
#include "app/run_lock.h"
#include "app/run_settings_check.h"
#include "app/run_state.h"
#include "app/run_text.h"
#include "app/widget_control_store.h"
#include "forms/controls.h"
#include "forms/ini_file.h"
#include "forms/ui_port.h"
#include "forms/window_close.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "procedures/V_Proc_GdpLoad.h"
#include "procedures/V_Proc_PageAccess.h"
#include "settings/firmware_bins.h"
#include "settings/idema_capacity.h"
#include "settings/records.h"
#include "transport/tool_records.h"
#include "transport/trace.h"

namespace {

// A 16-byte field from a text, zero-filled, never running past the field.
void PutField(char (&field)[16], const std::string& text) {
    std::memset(field, 0, sizeof field);
    std::memcpy(field, text.data(), std::min(text.size(), sizeof field - 1));
}

// "<7th character>.<10th to 12th characters>" of a tag text.
std::string VersionOf(const char* tag) {
    const std::string t(tag, strnlen(tag, kTagTextBytes));
    std::string v;
    if (t.size() >= 7) v += t[6];
    v += '.';
    if (t.size() >= 10) v += t.substr(9, 3);
    return v;
}

// The serial-number controls of the settings pages (they exist once their page does).
QString TextOf(TMainForm& form, const char* name) {
    if (auto* edit = form.Control<QLineEdit>(name)) return edit->text();
    return {};
}

bool AnyTestItemChecked(TMainForm& form) {
    for (int i = 0; i < form.FunCheckListBox->Count(); ++i) {
        if (form.FunCheckListBox->Checked(i)) return true;
    }
    return false;
}

// Step 4's serial-number length checks; the message, or nothing when they pass.
std::optional<std::string> SerialLengthProblem(TMainForm& form) {
    auto* mode = form.Control<QComboBox>("SNInputComboBox");
    if (mode == nullptr) return std::nullopt;
    const QString text = mode->currentText();
    if (text != "Auto Increase in Dec" && text != "Auto Increase in Hex") return std::nullopt;
    const QString serial = TextOf(form, "SerialNumberPrefixLabeledEdit") + TextOf(form, "SerialNumberEdit") +
                           TextOf(form, "SerialNumberSuffixEdit");
    const int total = static_cast<int>(serial.size());
    if (auto* length = form.Control<QSpinBox>("SNLengthSpinEdit"); length != nullptr && total != length->value()) {
        // The operator is told which number and which length disagree.
        return "Please check SN Length!\nThe serial number \"" + serial.toStdString() + "\" is " +
               std::to_string(total) + " characters long, but SN Length is " + std::to_string(length->value()) + ".";
    }
    if (auto* max = form.Control<QCheckBox>("MaxSNCheckBox"); max != nullptr && max->isChecked()) {
        if (TextOf(form, "SerialNumberEdit").size() != TextOf(form, "MaxSNEdit").size()) {
            return "Please check Max SN Length!";
        }
    }
    return std::nullopt;
}

// Step 11's checks with Download selected; the error text, or nothing.
std::optional<std::string> DownloadProblem() {
    const std::string tag(g_sFWVersion, strnlen(g_sFWVersion, kTagTextBytes));
    const std::string chip = tag.size() > 46 ? tag.substr(46, 7) : std::string();
    TraceOut("######### - FW BIN chip version is %s\n", chip.c_str());
    const std::string file = std::filesystem::path(AP_Bins.sBinFile).filename().string();
    char text[512];
    if (chip == "TEV1001" && AP_INIState.EnDRAMless == 1) {
        std::snprintf(text, sizeof text, "The \"%s\" is for TEV1001(DRAM)!\n", file.c_str());
        return text;
    }
    if (chip == "TEV1002" && AP_INIState.EnDRAMless == 0) {
        std::snprintf(text, sizeof text, "The \"%s\" is for TEV1002(DRAMless)!\n", file.c_str());
        return text;
    }
    if (settings::HspdOverThirdOfCapacity(AP_INIState.fIDEMACapacity, AP_INIState.wHSPDCapacity)) {
        return "Please adjust HSPD Capacity.\nIt's over (IDEMA/3) Capacity!";
    }
    if ((AP_INIState.dwDynamicCacheOnce & 0xFFFF) > AP_INIState.wHSPDCapacity) {
        return "Please adjust Dynamic Cache Once.\nIt's over HSPD Capacity!";
    }
    return std::nullopt;
}

}  // namespace

void TMainForm::ExecuteButtonClick(QObject*) {
    if (m_bRunning != 0) {
        TraceOut("######### - ExecuteButtonClick - a run is active, START is ignored\n");
        return;
    }
    // Every start passes here (the button, the automatic start, a panel's double click): while a
    // fixture cycle holds the drives only the cycle starts a run on them, once they are linked.
    if (app::Fixture_HoldsTheStation()) {
        TraceOut("######### - ExecuteButtonClick - a fixture cycle holds the drives, START is ignored\n");
        return;
    }
    // 1. The tool record.
    PutField(AP_OtSet.sMPTVer, app::kToolVersion);
    TraceOut("######### - AP_OtSet.sMPTVer is %s\n", AP_OtSet.sMPTVer);
    PutField(AP_OtSet.sGDPVer, VersionOf(g_sGDPVersion));
    TraceOut("######### - AP_OtSet.sGDPVer is %s\n", AP_OtSet.sGDPVer);
    const platform::LocalTime now = platform::Now();
    char time[32];
    std::snprintf(time, sizeof time, "%04d/%02d/%02d %02d:%02d", now.year, now.month, now.day, now.hour, now.minute);
    std::memcpy(AP_OtSet.sMPTime, time, sizeof AP_OtSet.sMPTime);  // 16 characters, no terminator
    TraceOut("######### - AP_OtSet.sMPTime is %.16s\n", AP_OtSet.sMPTime);
    PutField(AP_OtSet.sRDTVer, VersionOf(g_sFWVersion));
    TraceOut("######### - AP_OtSet.sRDTVer is %s\n", AP_OtSet.sRDTVer);
    m_bRunning = 1;
    m_bStopAsked = false;
    // 2. Lock.
    app::LockForRun(*this, true);
    [this] {
        // 3. Typed settings.
        if (const auto caption = app::FirstEmptyLabeledEdit(*this)) {
            forms::Ui().ShowMessage(*caption + " is empty!");
            return;
        }
        // A value of the settings file that a control cannot show is refused, never replaced by what
        // the control shows.
        if (const auto problem = app::HeldSettingProblem(app::WidgetControlStore(*this))) {
            forms::Ui().ErrorBox(*problem);
            return;
        }
        // 4. Serial-number lengths.
        if (const auto problem = SerialLengthProblem(*this)) {
            forms::Ui().ShowMessage(*problem);
            return;
        }
        // 5. A test item.
        if (!AnyTestItemChecked(*this)) {
            forms::Ui().ShowMessage("Please select test item!");
            return;
        }
        // 6. Controls into the records (a page edit that is not a number refuses the run).
        if (!CopyPagesToRecords()) return;
        const bool download = AP_INIState.dwItemEnable[test_items::kDownload] != 0;
        // 7. Barcode mode 2.
        if (download && AP_INIState.SNInputMode == 3 && AP_INIState.BarCodeInputMode == 2) {
            TraceOut("######### - Start Barcode input, mode 2\n");
            for (int d = 0; d < kDeviceCount; ++d) {
                if (DeviceConnected(d)) app::ShowBarcodeInputBox(g_DeviceToPortMap[d], d + 1);
            }
        }
        // 8. Flash parameters and the timing file.
        ChangeGlobalParameter();
        // A flash whose pages the run's buffers cannot hold is refused before anything is sent.
        if (const std::string problem = FlashPageProblem(); !problem.empty()) {
            forms::Ui().ErrorBox(problem);
            return;
        }
        // So are settings the drives' firmware parameters cannot carry.
        if (const auto problem = app::SettingsTheDrivesCannotCarry()) {
            forms::Ui().ErrorBox(*problem);
            return;
        }
        // And a serial number that does not fit its length: it is refused, never cut to fit.
        if (const auto problem = app::SerialNumberLengthProblem()) {
            forms::Ui().ErrorBox(*problem);
            return;
        }
        // And a setting its record holds whole but the drive's field cannot: refused, never cut.
        if (const auto problem = app::SettingPastItsDriveField()) {
            forms::Ui().ErrorBox(*problem);
            return;
        }
        // 9. Files.
        if (!CheckBinBeforeExecute()) return;
        // 10. DRAM type.
        if (AP_INIState.dwItemEnable[test_items::kDramTest] != 0 && AP_INIState.bDramProfile == 0) {
            forms::Ui().ErrorBox("Please select a DRAM type!");
            return;
        }
        // 11. Chip version and capacities.
        if (download) {
            if (const auto problem = DownloadProblem()) {
                forms::Ui().ErrorBox(*problem);
                return;
            }
        }
        // 12. GDP.bin into the load buffer.
        if (!VP_ReadGDPtoBuffer()) {
            forms::Ui().ErrorBox("Read GDP to buffer fail!");
            TraceOut("######### - Read GDP to buffer fail!\n");
            return;
        }
        // 13. The run, and the hand-over to the sorting-status poll.
        if (MultiExecuteDevice() == 0) return;
        ++m_nRunsMade;
        if (AP_INIState.ToolMode == 1 && AP_INIState.dwItemEnable[test_items::kSortConnection] != 0 &&
            std::atomic_ref(g_ucRdtStatus).load() == 1) {
            SORTStatusClick(nullptr);
            SortStatusTimer->start();
        }
    }();
    // 14. Unlock; a device change that came meanwhile is served now.
    app::LockForRun(*this, false);
    m_bRunning = 0;
    ServeHeldDeviceChange();
    if (m_bCloseAfterRun) {
        m_bCloseAfterRun = false;
        QTimer::singleShot(0, this, [this] { close(); });
    }
}

void TMainForm::closeEvent(QCloseEvent* event) {
    if (m_bRunning != 0) {
        TraceOut("######### - The window closes when the run has ended\n");
        m_bCloseAfterRun = true;
        // Nobody at the windows (a termination signal): the run is stopped as Stop stops it, its
        // rows and counters still written, rather than waited for.
        if (forms::Unattended() && g_nPortConnectedNum != 0) StopSpeedButtonClick(StopSpeedButton);
        event->ignore();
        return;
    }
    // The windows it owns close first, each with its question; one answered No keeps the program open.
    if (!forms::CloseOwnedWindows(*this)) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

bool TMainForm::CheckBinBeforeExecute() {
    TraceOut("######### - CheckBinBeforeExecute\n");
    return CheckLDPCBin() != 0 && CheckNandMenUpdateBin() != 0 && CheckOPALBin() != 0 && CheckNandMemBin() != 0 &&
           CheckUEFIBin() != 0 && CheckFWBin(1) != 0;
}

void TMainForm::AutoTestTimerTimer(QObject*) {
    AutoTestTimer->stop();
    // Neither START nor the second Auto Detect reaches the drives of a fixture cycle.
    if (app::Fixture_HoldsTheStation()) {
        TraceOut("######### - A fixture cycle holds the drives: no auto test\n");
        return;
    }
    if (ExecuteButton->isEnabled() && g_bAutoTestArmed != 0) {
        // Armed by an enumeration a second ago: it starts only on the drives as they are now. Every drive
        // the map lists must still be on the bus (a fixture's reset or a hand may have taken it off, its
        // removal not yet enumerated), no device change may wait for its enumeration nor an action have
        // drives at work, and ConnectDevNum of them must be free (another program may have let drives
        // go, or taken some). Otherwise the enumeration of the change, or the held drives' look, arms it
        // again when it counts right.
        const app::DrivesNow now = app::LookAtListedDrivesNow();
        const bool changeWaits = m_Timers.IsActive(kEnumTimerId) || EnumerationHeldOver();
        if (!now.allThere || now.free != AP_INIState.ConnectDevNum || changeWaits) {
            TraceOut("######### - The drives changed since the auto test was armed (%d there and free now%s): no "
                     "auto test\n",
                     now.free, now.allThere ? "" : ", some gone");
        } else {
            TraceOut("######### - Start to auto test\n");
            ExecuteButtonClick(ExecuteButton);
        }
    }
    if (AP_INIState.SandiskBic4ChangeID != 0) {
        TraceOut("######### - The second auto detect for Sandisk BIC4\n");
        AutoDetectButtonClick(AutoTestTimer);
        AP_INIState.AutoDetectForceLoadGDP = 0;
    }
}

void TMainForm::DevicePanelDblClick(int tag) {
    TraceOut("######### - DevicePanelDblClick %d\n", tag);
    if (tag < 0 || tag >= kDeviceCount || g_DeviceToPortMap[tag] == kNoPort) return;
    TraceOut("######### - g_DeviceToPortMap[%d] is %d\n", tag, g_DeviceToPortMap[tag]);
    if (!ExecuteButton->isEnabled() || !DeviceConnected(tag)) return;
    char title[64];
    char text[96];
    std::snprintf(title, sizeof title, "Device %d - Execute Selected MP Flow\n", tag + 1);
    std::snprintf(text, sizeof text, "Are you sure to execute selected MP flow with Device %d!\n", tag + 1);
    if (forms::Ui().AskYesNo(title, text)) {
        g_SelectedDevice = static_cast<std::uint16_t>(1u << tag);
        ExecuteButtonClick(ExecuteButton);
    }
    g_SelectedDevice = 0;
}

void TMainForm::ShowYieldCount() {
    YieldLabeledEdit->SetText(QString::asprintf("%d / %d", AP_INIState.NumberOfPass, AP_INIState.TotalTestCount));
}

void TMainForm::ShowYieldWritten(const app::YieldCounts& now) {
    m_bYieldWriteFailShown = false;
    m_YieldInFile = now;
    AP_INIState.TotalTestCount = now.total;
    AP_INIState.NumberOfPass = now.pass;
    ShowYieldCount();
}

void TMainForm::ResetYieldButtonClick(QObject*) {
    const std::filesystem::path file = app::YieldFilePath(m_sLogPath);
    const app::YieldWrite write = app::SetYieldCounts(file, {});
    if (write.written) {
        ShowYieldWritten(write.now);
        return;
    }
    // The counters go on showing what the file holds, with the counts not yet in it.
    TraceOut("######### - The yield counters cannot be reset in %s\n", file.c_str());
    forms::Ui().ErrorBox(app::CannotWriteText("The yield counters file", file.string(), write.error, write.why) +
                         "\nThe yield counters were not reset.");
}

void TMainForm::SaveYieldCounters(bool last) {
    SaveYieldCountersTo(app::YieldFilePath(m_sLogPath), last);
}

void TMainForm::SaveYieldCountersTo(const std::filesystem::path& file, bool last) {
    // The counts made since the file was last read or written by this program.
    const app::YieldCounts add{AP_INIState.TotalTestCount - m_YieldInFile.total,
                               AP_INIState.NumberOfPass - m_YieldInFile.pass};
    const app::YieldWrite write = app::AddToYieldCounts(file, add);
    if (write.written) {
        ShowYieldWritten(write.now);
        return;
    }
    const std::string total = std::to_string(AP_INIState.TotalTestCount);
    const std::string pass = std::to_string(AP_INIState.NumberOfPass);
    TraceOut("######### - TotalTestCount %s and NumberOfPass %s cannot be written to %s\n", total.c_str(), pass.c_str(),
             file.c_str());
    const std::string text = app::CannotWriteText("The yield counters file", file.string(), write.error, write.why);
    if (last) {
        forms::Ui().ErrorBox(text + "\nTotalTestCount " + total + " and NumberOfPass " + pass + " are lost.");
        return;
    }
    if (m_bYieldWriteFailShown) return;
    m_bYieldWriteFailShown = true;
    forms::Ui().ErrorBox(text + "\nThe counts are kept while the program runs and written again after every run.");
}

void TMainForm::ReadYieldCounters() {
    const std::filesystem::path file = app::YieldFilePath(m_sLogPath);
    const app::YieldRead read = app::ReadYieldCounts(file);
    m_YieldInFile = read.counts;
    AP_INIState.TotalTestCount = m_YieldInFile.total;
    AP_INIState.NumberOfPass = m_YieldInFile.pass;
    ShowYieldCount();
    if (read.error == 0) return;
    // Said now, not first at the write after a run: the counts shown are not what the operator reads there.
    TraceOut("######### - The yield counters file %s is not taken (%s)\n", file.c_str(),
             read.why.empty() ? std::strerror(read.error) : read.why.c_str());
    forms::Ui().ErrorBox(app::CannotWriteText("The yield counters file", file.string(), read.error, read.why) +
                         "\nThe yield counts shown are not the file's; the file is left as it is.");
}

void TMainForm::FollowLogFolder(const std::string& previousLogPath) {
    const std::filesystem::path folder = app::LogFolderPath(m_sLogPath);
    if (app::LogFolderPath(previousLogPath) == folder) return;
    TraceOut("######### - The log folder is now %s\n", folder.c_str());
    // The counts made so far were made for the folder they were counted in.
    SaveYieldCountersTo(app::YieldFilePath(previousLogPath), true);
    if (!platform::MakeFolders(folder)) {
        TraceOut("######### - The log folder %s cannot be made (%s)\n", folder.c_str(), std::strerror(errno));
    }
    ReadYieldCounters();
    m_MpLog = app::PickMpLogFile(folder, m_LogDate);
}
