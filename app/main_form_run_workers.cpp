// The run proper: the claims on its drives, one worker per taking-part device, the wait that serves
// the GUI thread, the bookkeeping and the MP log; the watchdogs, Stop and the elapsed time.
#include <QFrame>
#include <QLabel>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "app/dialog_slots.h"
#include "app/drive_claims.h"
#include "app/main_form.h"
#include "app/mp_item_table.h"
#include "app/mp_log.h"
#include "app/mp_worker.h"
#include "app/panel_thread.h"
#include "app/run_drives.h"
#include "app/run_state.h"
#include "app/run_text.h"
#include "forms/colours.h"
#include "forms/controls.h"
#include "forms/gui_call.h"
#include "forms/message_pump.h"
#include "forms/ui_port.h"
#include "forms/window_close.h"
#include "platform/clock.h"
#include "settings/ini_all.h"
#include "settings/ini_engine.h"
#include "settings/records.h"
#include "transport/trace.h"

namespace {

// The failure text a panel shows for the watchdog's and Stop's outcome (and, for code 0, a worker
// that could not start).
std::string StoppedText(int code) {
    const MPItemRecord& row = g_MPItemTable[code];
    char text[96];
    if (code == test_items::kStop) {
        std::snprintf(text, sizeof text, "(%s) Stop", row.sCode);
    } else {
        std::snprintf(text, sizeof text, "(%s) %s Fail", row.sCode, row.sItemName);
    }
    return text;
}

void ShowStopped(int device, int code) {
    DeviceSlot slot = g_DeviceSlots.Read(device);
    slot.status = StoppedText(code);
    slot.colour = forms::kColourFail;
    g_DeviceSlots.Publish(device, slot);
}

}  // namespace

int TMainForm::MultiExecuteDevice() {
    // 1. Start time.
    const platform::LocalTime start = platform::Now();
    const std::uint64_t startTick = platform::TickCount();
    // The day's MP log can take this run's rows (room for them taken now, for every device the run may
    // cover), before anything is sent to a drive and before any serial number is used: a log that
    // cannot ends START here as the settings file below does.
    std::vector<std::string> logItems;
    for (int i = 0; i < FunCheckListBox->Count(); ++i) logItems.push_back(FunCheckListBox->ItemText(i).toStdString());
    std::size_t mayTakePart = 0;
    for (int d = 0; d < kDeviceCount; ++d) mayTakePart += DeviceSelected(d) && DeviceConnected(d) ? 1 : 0;
    if (!app::CheckMpLogForRun(m_MpLog, logItems, mayTakePart)) return 0;
    // 3. and 4., first the plan: the taking-part devices in device order, the claims on their drives
    // and one block per worker, each with its own serial number. No worker starts before the next
    // serial number is in the settings file.
    const int limit = std::min<int>(g_nEnabledPortNum, kDeviceCount);
    std::vector<std::unique_ptr<app::ThreadParam>> params;
    std::vector<int> devices;
    // A drive another run holds, or whose claim cannot be taken, is left out: no worker, no serial
    // number, its row says why.
    app::RunClaims claims;
    // The drives this run works, to its end: the fixture cuts none of their slots meanwhile.
    app::RunDrives runDrives;
    std::vector<bool> inAnotherRun(kDeviceCount, false);
    const bool download = AP_INIState.dwItemEnable[test_items::kDownload] != 0;
    for (int d = 0; d < kDeviceCount; ++d) {
        TraceOut("######### - 1 - [%d]g_SelectedDevice is 0x%02X\n", d, g_SelectedDevice);
        if (static_cast<int>(params.size()) >= limit) break;
        if (!DeviceSelected(d) || g_DeviceToPortMap[d] == kNoPort) continue;
        const int port = g_DeviceToPortMap[d];
        TraceOut("######### - g_DeviceToPortMap[%d] is %d\n", d, port);
        if (port >= kUsbPortRecords || g_PortDevInfo[port].iConnected == 0) continue;
        if (!ClaimDevice(claims, d)) {
            inAnotherRun[d] = true;
            devices.push_back(d);
            continue;
        }
        const PortDevInfo& claimed = g_PortDevInfo[port];
        runDrives.Mark({claimed.sInstancePath, strnlen(claimed.sInstancePath, sizeof claimed.sInstancePath)});
        auto param = std::make_unique<app::ThreadParam>();
        param->form = this;
        param->timers = &m_Timers;
        param->port = port;
        param->device = d;
        param->AP_INIState_Thread = AP_INIState;
        param->checkedItems = [this] {
            int n = 0;
            for (int i = 0; i < FunCheckListBox->Count(); ++i) n += FunCheckListBox->Checked(i) ? 1 : 0;
            return n;
        };
        params.push_back(std::move(param));
        devices.push_back(d);
    }
    // Pending events run now, before the run is committed (the panel thread is made after them). The
    // claims' wait for a brief hold served events too: Stop or a termination signal served meanwhile
    // found no worker to stop, so the run is called off here, before any serial number is taken: no
    // worker, no number used, no row. The claims go with `claims`.
    if (g_nEnabledPortNum != 0) forms::ProcessMessages();
    if (RunCalledOff()) {
        TraceOut("######### - Stopped while START took the drives' claims: no run\n");
        // The drives it would have run say they were stopped (their records, rows and counts untouched).
        for (const auto& param : params) {
            ShowStopped(param->device, test_items::kStop);
            const DeviceSlot slot = g_DeviceSlots.Read(param->device);
            DeviceLabel[param->device]->setText(QString::fromLatin1(slot.status.c_str()));
            forms::SetColour(DevicePanel[param->device], slot.colour);
        }
        app::DropEmptyMpLog(m_MpLog);
        return 0;
    }
    // Every selected drive left out: one box, no row, no serial number used.
    if (params.empty() && !devices.empty()) {
        TellAllLeftOut("No drive for the run!", devices);
        app::DropEmptyMpLog(m_MpLog);
        return 0;
    }
    // 4. The serial numbers, once the claims are taken and the run is sure to start: reserved from
    // the settings file as it is now, one per worker, before any drive burns its own. A START that
    // ends before this point uses no number; one refused here starts no worker.
    if (download && (AP_INIState.SNInputMode == 1 || AP_INIState.SNInputMode == 2) && !params.empty()) {
        std::vector<std::string> serials;
        if (!ReserveSerialNumbers(params.size(), serials)) {
            app::DropEmptyMpLog(m_MpLog);
            return 0;
        }
        for (std::size_t i = 0; i < params.size(); ++i) {
            char(&copy)[sizeof AP_INIState.SerialNum] = params[i]->AP_INIState_Thread.SerialNum;
            std::memset(copy, 0, sizeof copy);
            std::memcpy(copy, serials[i].data(), std::min(serials[i].size(), sizeof copy - 1));
        }
    }
    // 2. The panel thread (the pending events ran above).
    if (g_nEnabledPortNum != 0) g_pMyThread = std::make_unique<TMyThread>(*this);
    // A drive's row and panel show this run only: what the last run left goes before any worker starts.
    for (int d : devices) ClearRunFields(g_DeviceToPortMap[d]);
    for (const auto& param : params) {
        const int d = param->device;
        app::ResetOutcome(d);
        g_DeviceSlots.Publish(d, DeviceSlot{});
        app::ThreadParam* p = param.get();
        // A worker posts an empty call to the GUI thread as it ends, which wakes the wait below.
        m_hThread[d] =
            std::make_unique<forms::WorkerThread>([p](forms::WorkerThread&) { return app::DeviceMPThread(*p); });
        // A box below served events: a Stop then finds the workers not yet started, which start none.
        if (RunCalledOff()) {
            m_hThread[d].reset();
            if (app::TakeOutcome(d)) {
                PortDevInfo& record = g_PortDevInfo[param->port];
                StoreField(record.iStatus, kPortFail);
                StoreField(record.iErrorCode, test_items::kStop);
                StoreField(record.iFailItem, test_items::kStop);
                StoreField(record.iResult, -1);
                ShowStopped(d, test_items::kStop);
            }
            continue;
        }
        if (!app::WorkerCreationAllowed(d) || !m_hThread[d]->Start()) {
            forms::Ui().ShowMessage(QString::asprintf("Create thread fail[%d]", d).toStdString());
            m_hThread[d].reset();
            if (app::TakeOutcome(d)) {
                PortDevInfo& record = g_PortDevInfo[param->port];
                StoreField(record.iStatus, kPortFail);
                StoreField(record.iResult, 0);
                ShowStopped(d, 0);
            }
        }
    }
    // 5. Wait, serving the GUI thread; the elapsed time once a second.
    QTimer elapsed;
    QObject::connect(&elapsed, &QTimer::timeout, [this, startTick] { UpdateElapsedTime(startTick); });
    elapsed.start(1000);
    WaitForWorkers(devices);
    elapsed.stop();
    // A worker that Stop or the watchdog ended may have shown a status of its own after theirs (it
    // ends at its next wait): its panel shows the outcome its record holds.
    for (int d : devices) {
        if (!m_hThread[d] || m_hThread[d]->ExitCode() != app::kThreadExitTerminated) continue;
        const std::int32_t code = LoadField(g_PortDevInfo[g_DeviceToPortMap[d]].iFailItem);
        if (code == test_items::kStop || code == test_items::kTimeout) ShowStopped(d, code);
    }
    // 6. Close the threads, stop the panel thread, repaint.
    for (int d : devices) {
        TraceOut("######### - Close thread %d\n", d);
        m_hThread[d].reset();
    }
    params.clear();
    if (g_pMyThread) {
        g_pMyThread->Finish();
        g_pMyThread.reset();
    }
    forms::ProcessMessages();
    UpdateDrawPanel();
    // 7. End time; the next serial number.
    const platform::LocalTime end = platform::Now();
    if (auto* edit = Control<QLineEdit>("SerialNumberEdit")) {
        edit->setText(
            QString::fromLatin1(AP_INIState.SerialNum,
                                static_cast<qsizetype>(strnlen(AP_INIState.SerialNum, sizeof AP_INIState.SerialNum))));
    }
    // 8. Bookkeeping.
    for (int d = 0; d < kDeviceCount; ++d) {
        if (!DeviceConnected(d)) continue;
        const int port = g_DeviceToPortMap[d];
        PortDevInfo& record = g_PortDevInfo[port];
        const std::int32_t result = LoadField(record.iResult);
        if (result == 1) {
            StoreField(record.iResult, 0);
            ++AP_INIState.TotalTestCount;
            ++AP_INIState.NumberOfPass;
            app::Fixture_Refresh_Dev_MP_Sts(port, 8);
        } else if (result == -1) {
            StoreField(record.iResult, 0);
            ++AP_INIState.TotalTestCount;
            app::Fixture_Refresh_Dev_MP_Sts(port, 9);
        }
    }
    ShowYieldCount();
    // 9. The MP log.
    app::MpLogRun run;
    run.items = logItems;
    for (int d : devices) {
        app::MpLogRow row;
        row.port = g_DeviceToPortMap[d];
        row.start = start;
        row.end = end;
        PortDevInfo& record = g_PortDevInfo[row.port];
        row.serialNumber =
            download && !inAnotherRun[d]
                ? std::string(record.sBurnedSerialNum, strnlen(record.sBurnedSerialNum, sizeof record.sBurnedSerialNum))
                : "N/A";
        row.record = &record;
        run.rows.push_back(row);
    }
    run.totalTestCount = AP_INIState.TotalTestCount;
    run.connectedCount = g_nPortConnectedNum;
    app::AppendMpLogRun(m_MpLog, run);
    // A drive the sorting firmware now tests stays claimed while the sorting-status poll follows it.
    KeepSortClaims(claims);
    // The counters are on disk with the run's rows: a program that ends without closing loses neither.
    SaveYieldCounters();
    return 1;
}

void TMainForm::WaitForWorkers(const std::vector<int>& devices) {
    const auto running = [this, &devices] {
        for (int d : devices) {
            if (m_hThread[d] && !m_hThread[d]->Finished()) return true;
        }
        return false;
    };
    forms::PumpUntil([&] { return !running(); }, -1);
    int done = 0;
    int stopped = 0;
    for (int d : devices) {
        if (!m_hThread[d]) continue;
        const std::uint32_t code = m_hThread[d]->ExitCode();
        done += code == app::kThreadExitDone ? 1 : 0;
        stopped += code == app::kThreadExitTerminated ? 1 : 0;
    }
    const int first = done == g_nEnabledPortNum || done + stopped == g_nEnabledPortNum ? 1 : 2;
    TraceOut("######### - %d - nExitThread is %d\n", first, done);
    TraceOut("######### - %d - nStopThread is %d\n", first, stopped);
}

void TMainForm::WatchdogTimer(int nTimerID) {
    const int device = nTimerID - g_DeviceTimerID[0];
    m_Timers.KillTimer(nTimerID);
    if (device < 0 || device >= kDeviceCount) return;
    if (m_hThread[device]) m_hThread[device]->Cancel();
    const std::uint16_t port = g_DeviceToPortMap[device];
    if (port < kUsbPortRecords && app::TakeOutcome(device)) {
        PortDevInfo& record = g_PortDevInfo[port];
        StoreField(record.iErrorCode, test_items::kTimeout);
        StoreField(record.iFailItem, test_items::kTimeout);
        StoreField(record.iStatus, kPortFail);
        ShowStopped(device, test_items::kTimeout);
    }
    UpdateDrawPanel();
}

bool TMainForm::RunCalledOff() const {
    return m_bStopAsked || forms::TerminationSignalled();
}

void TMainForm::StopSpeedButtonClick(QObject*) {
    // Also for the workers of START's run that do not exist yet (its waits serve events).
    if (m_bRunning != 0) m_bStopAsked = true;
    if (g_nPortConnectedNum == 0) {
        forms::Ui().ShowMessage("No connected device!!");
        return;
    }
    for (int d = 0; d < kDeviceCount; ++d) {
        if (!DeviceConnected(d) || !m_hThread[d] || m_hThread[d]->ExitCode() != forms::WorkerThread::kStillActive) {
            continue;
        }
        m_Timers.KillTimer(g_DeviceTimerID[d]);
        m_hThread[d]->Cancel();
        if (app::TakeOutcome(d)) {
            PortDevInfo& record = g_PortDevInfo[g_DeviceToPortMap[d]];
            StoreField(record.iStatus, kPortFail);
            StoreField(record.iErrorCode, test_items::kStop);
            StoreField(record.iFailItem, test_items::kStop);
            StoreField(record.iResult, -1);
            ShowStopped(d, test_items::kStop);
        }
    }
}

void TMainForm::UpdateElapsedTime(std::uint64_t startTick) {
    const std::uint64_t now = platform::TickCount();
    const std::uint64_t seconds = now > startTick ? (now - startTick) / 1000 : 0;
    ElapsedTimeLabeledEdit->SetText(QString::fromStdString(app::ElapsedText(seconds)));
}
