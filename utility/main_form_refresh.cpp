// The refresh of one drive (UpdateInfo) and the save-all over every listed drive.
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "forms/message_pump.h"
#include "forms/ui_port.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "procedures/V_Proc_Modes.h"
#include "procedures/V_Proc_PageAccess.h"
#include "transport/drive_claims.h"
#include "transport/port_instance.h"
#include "transport/trace.h"
#include "utility/device_info_text.h"
#include "utility/device_scan.h"
#include "utility/device_state.h"
#include "utility/main_form.h"
#include "utility/report_files.h"

namespace vellumin {

namespace {

// Ends the refresh: the buttons' state is the caller's; a close that arrived meanwhile is done later.
struct BusyScope {
    explicit BusyScope(bool& flag) : flag_(flag), outer_(flag) { flag_ = true; }
    ~BusyScope() { flag_ = outer_; }
    bool& flag_;
    bool outer_;
};

// The path of device `d`'s drive for its claim ("" when none: nothing is sent then).
std::string ClaimPath(int d) {
    const char* path = d >= 0 && d < kPortCount ? AP_Instance[d].pDevicePath : nullptr;
    return path != nullptr ? path : "";
}

}  // namespace

void TMainForm::EndSaveAllWithoutThread() {
    // No report thread will end this drive's save: save-all mode ends here, so a later selection
    // does not write a new report folder.
    g_nSaveAllMode = 0;
}

void TMainForm::UpdateInfo(bool flag) {
    if (!flag) return;
    BusyScope busy(busy_);
    CGauge1->show();
    const int d = g_bInstance;
    g_pSystemInfoPath = nullptr;
    g_sUartLogPath.clear();
    systemInfoPath_.clear();  // a refusal before the reports are made completes none of an earlier drive
    const std::uint32_t diskNumber = g_InfoPort[static_cast<std::size_t>(d)].dwDiskNumber;

    // A refusal: its modal message, and no report thread for this drive. The refresh has ended as a
    // finished one ends (the gauge as the report thread's failures leave it: lime and hidden), and its
    // reports are complete as they stand.
    // In a save the box names the drive, and a report it left empty is not kept.
    auto Refuse = [this, d, diskNumber](const char* message) {
        if (g_nSaveAllMode == 1) {
            std::string serial;
            if (d < kMaxDevices) {
                const char* text = g_DeviceInfo[static_cast<std::size_t>(d)].sSerialNum;
                serial.assign(text, strnlen(text, sizeof g_DeviceInfo[0].sSerialNum));
                const std::size_t first = serial.find_first_not_of(' ');
                serial = first == std::string::npos ? "" : serial.substr(first, serial.find_last_not_of(' ') - first + 1);
            }
            forms::Ui().ShowMessage(std::string(message) + "\nDisk " + std::to_string(diskNumber) + ", serial \"" +
                                    serial + "\": no report was saved for it.");
        } else {
            forms::Ui().ShowMessage(message);
        }
        EndRefreshGauge();
        if (g_nSaveAllMode == 1) {
            ReportSaveFailures(SettleRefusedReports({systemInfoPath_, g_sUartLogPath}));
            RemoveEmptyReportFolder(systemInfoPath_);
            EndSaveAllWithoutThread();
        }
    };
    PageControl1->setCurrentIndex(0);
    ClearControls();

    // The drive hears from this refresh (and its report thread) under its claim, or not at all; a
    // drive refused here gets no report folder and no report.
    const std::string path = ClaimPath(d);
    platform::LockAttempt attempt{platform::LockTaking::Taken, {}};
    transport::ClaimHold claim;
    if (!path.empty()) claim = transport::ClaimHold::Take(path, &attempt);
    if (attempt.result != platform::LockTaking::Taken) {
        GaugeStep();
        if (attempt.result == platform::LockTaking::HeldElsewhere) return Refuse(kHeldElsewhereMessage);
        return Refuse((kClaimNotTakenMessage + attempt.error).c_str());
    }

    if (g_nSaveAllMode == 1) {
        const std::string serialText =
            d < kMaxDevices ? FolderSerialText(g_DeviceInfo[static_cast<std::size_t>(d)].sSerialNum) : std::string();
        const std::filesystem::path folder = FreeSaveFolder(platform::ProgramFolder(), diskNumber, serialText);
        if (!platform::MakeFolders(folder)) {
            // No report can be written for this drive: the box says so once, the pages are still filled.
            ReportSaveFailures("FAIL!!! The report folder " + folder.string() + " cannot be made (" +
                               std::strerror(errno) + "): no report was saved.");
        } else {
            const auto [date, time] = ReportDateAndTimeTexts(platform::Now());
            const std::string base = ReportBaseName(date, time);
            // Both reports are written under their pending names; the report thread (or a refusal) gives
            // them their final names once complete.
            systemInfoPath_ = PendingReportPath((folder / (base + "_SystemInfo.txt")).string());
            g_pSystemInfoPath = systemInfoPath_.c_str();
            CreateReportFile(systemInfoPath_);
            const std::string uartPath = (folder / (base + "_UARTLogInfo.txt")).string();
            TraceOut("UARTlogfilepath = %s", uartPath.c_str());
            g_sUartLogPath = PendingReportPath(uartPath);
            CreateReportFile(g_sUartLogPath);
        }
    }
    GaugeStep();

    std::uint8_t identify[kIdentifyBytes] = {};
    if (!VP_EnableVendorCmd(d, 1)) {
        return Refuse("FAIL!!! Can't enable vendor command.");
    }
    ClearInfoPortBuffers();
    if (VP_IsLoaderMode(d)) {
        return Refuse("FAIL!!! The SSD doesn't run on system mode now.");
    }
    if (VP_Identify(d, identify, 1)) {
        DumpWithSwitch("IDFY_C.raw", identify, sizeof identify);
        GaugeStep();
        const Lines lines = DeviceInfoLines(identify);
        SetMemoLines(DeviceInfoMemo, lines);
        if (g_nSaveAllMode == 1) AppendReportSection(g_pSystemInfoPath, "Device Info", MemoText(lines));
    }
    forms::ProcessMessages();

    std::vector<std::uint8_t> scratch(kSysReadPageBufBytes, 0);
    if (!GetSSDInfo(scratch.data())) {
        return Refuse("FAIL!!! Can't find code block.");
    }
    GaugeStep();
    forms::ProcessMessages();
    ShowSSDInfo(d, scratch.data());

    GaugeStep();
    forms::ProcessMessages();
    std::fill(scratch.begin(), scratch.end(), 0);
    ShowFWParamInfo(d, scratch.data());

    GaugeStep();
    forms::ProcessMessages();
    ShowEraseCount(d, scratch.data());

    GaugeStep();
    forms::ProcessMessages();
    std::fill(scratch.begin(), scratch.end(), 0);
    ShowSMARTInfo(d, scratch.data());
    forms::ProcessMessages();

    TraceOut("Create Thread start\n");
    for (QPlainTextEdit* memo : {UartLogMemo, BadBlockSummaryMemo, DetailedBadBlockInfoMemo}) {
        memo->setPlainText("Loading......");
    }

    // The drive's report thread: the bad-block statistics, the UART log and the end of save-all mode.
    m_pThread[static_cast<std::size_t>(d)].reset();
    m_pThread[static_cast<std::size_t>(d)] = std::make_unique<TMyThread>(
        this, g_pSystemInfoPath, g_sUartLogPath, g_nSaveAllMode, static_cast<std::uint8_t>(d), std::move(claim));
    if (closeRequested_) m_pThread[static_cast<std::size_t>(d)]->EndAtNotReady();
    forms::ProcessMessages();
}

void TMainForm::SaveUartLogButtonClick() {
    if (busy_) return;
    Button2->setEnabled(false);
    Button3->setEnabled(false);
    {
        BusyScope busy(busy_);
        FreeThreads();
        CGauge1->SetProgress(0);
        SetGaugeColour(kGaugeYellow);
        saving_ = true;
        saveEndsWith_ = -1;
        saveFailures_.clear();
        for (int i = 0; i < g_nDeviceCount; ++i) {
            // The previous drive's report thread still appends its UART log to its report and ends
            // save-all mode: it runs to its own end (serving its synchronised calls meanwhile), only
            // then is it freed. A close asked for meanwhile (an operator's or a signal's) lets that
            // report be finished and starts no further drive.
            if (i > 0) {
                std::unique_ptr<TMyThread>& previous = m_pThread[static_cast<std::size_t>(i - 1)];
                if (previous) forms::PumpUntil([&] { return previous->Finished(); }, -1);
                previous.reset();
                // A refused drive's refresh serves no events: a close posted meanwhile (a signal's
                // comes that way) is seen here, before the next drive.
                forms::ProcessMessages();
                if (closeRequested_) break;
            }
            g_nSaveAllMode = 1;
            g_bInstance = static_cast<std::uint8_t>(i);
            TraceOut("######### - g_bInstance is %d\n", g_bInstance);
            busy_ = false;  // UpdateInfo takes the flag itself
            UpdateInfo(true);
            busy_ = true;
        }
        // The save ends with the last drive's report thread when it still writes that drive's reports.
        const int last = g_nDeviceCount - 1;
        const TMyThread* lastThread = last >= 0 && last < static_cast<int>(m_pThread.size())
                                          ? m_pThread[static_cast<std::size_t>(last)].get()
                                          : nullptr;
        if (!closeRequested_ && lastThread != nullptr && lastThread->SavesReports() && !lastThread->Finished()) {
            saveEndsWith_ = last;
        } else {
            EndSave();
        }
    }
    Button2->setEnabled(true);
    Button3->setEnabled(true);
    if (closeRequested_) close();
}

void TMainForm::ReportSaveFailures(const std::string& failures) {
    if (failures.empty()) return;
    if (!saving_) {
        forms::Ui().ShowMessage(failures);
        return;
    }
    std::size_t from = 0;
    while (from <= failures.size()) {
        const std::size_t end = std::min(failures.find('\n', from), failures.size());
        if (end > from) saveFailures_.push_back(failures.substr(from, end - from));
        from = end + 1;
    }
}

void TMainForm::SaveDriveEnded(int device) {
    if (saving_ && saveEndsWith_ >= 0 && device == saveEndsWith_) EndSave();
}

void TMainForm::EndSave() {
    saving_ = false;
    saveEndsWith_ = -1;
    if (saveFailures_.empty()) return;
    std::string text = saveFailures_.front();
    if (saveFailures_.size() > 1) {
        text += "\n" + std::to_string(saveFailures_.size() - 1) + " more reports could not be written either.";
    }
    saveFailures_.clear();
    forms::Ui().ShowMessage(text);
}

}  // namespace vellumin
