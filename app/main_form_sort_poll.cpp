// The sorting-status poll of the mapped drives (after a SORT run and on every tick of
// SortStatusTimer), the "Polling RDT" tool and the sorting-mode box.
#include <QComboBox>
#include <QLabel>
#include <QTimer>
#include <cstring>

#include "app/dialog_slots.h"
#include "app/drive_claims.h"
#include "app/main_form.h"
#include "app/run_lock.h"
#include "app/run_state.h"
#include "app/sort_status.h"
#include "forms/colours.h"
#include "forms/message_pump.h"
#include "forms/ui_port.h"
#include "procedures/V_Proc_Modes.h"
#include "procedures/V_Proc_Sorting.h"
#include "settings/records.h"
#include "transport/trace.h"

namespace {

constexpr std::size_t kStatusBytes = 512;

// Marks a poll in progress for its scope: a tick that arrives while a poll waits for a drive (the
// status read serves events) finds it set and is dropped.
class PollGuard {
  public:
    explicit PollGuard(bool& flag) : flag_(flag) { flag_ = true; }
    ~PollGuard() { flag_ = false; }
    PollGuard(const PollGuard&) = delete;
    PollGuard& operator=(const PollGuard&) = delete;

  private:
    bool& flag_;
};

}  // namespace

void TMainForm::SortStatusTimerTimer(QObject*) {
    if (AP_INIState.ToolMode != 1) {
        // Out of SORT mode (Windows > MPT, the settings of another file) the poll follows no drive:
        // the drives a SORT run left to it are let go, also those removed meanwhile.
        if (!m_SortClaims.Paths().empty()) {
            TraceOut("######### - SortStatusTimer: not in SORT mode, the drives the poll followed are let go\n");
            ReleaseSortClaims(true);
        }
        return;
    }
    TraceOut("[____________________________________________]   SortStatusTimer Timer  work \n");
    SORTStatusClick(SortStatusTimer);
}

void TMainForm::SORTStatusClick(QObject* sender) {
    if (m_bSortPolling) {
        TraceOut("######### - SORTStatusClick: a poll is running, this one is dropped\n");
        return;
    }
    PollGuard guard(m_bSortPolling);
    const DrivesAtWork atWork(*this);  // the status reads serve events
    app::LockForRun(*this, true, app::RunLockPage::Keep);
    // A drive is asked only under a claim: the ones the SORT run kept are this station's already, a
    // drive another run holds now is left out.
    app::RunClaims claims;
    std::uint8_t reply[kStatusBytes];
    for (int d = 0; d < kDeviceCount; ++d) {
        const std::uint16_t port = g_DeviceToPortMap[d];
        if (port == kNoPort) continue;
        TraceOut("######### - g_DeviceToPortMap[%d] is %d\n", d, port);
        if (port >= kUsbPortRecords || !ClaimDevice(claims, d)) continue;
        VP_EnableVendorCmd(port, 1);
        std::memset(reply, 0, sizeof reply);
        if (!VP_PROC_GetRDTStatus(port, reply)) continue;
        app::TraceSortStatusReply(reply);
        const auto code = app::SortStatusOfReply(reply);
        if (!code) {
            TraceOut("VP PROC_SORT_STATUS return no log \n");
            continue;
        }
        const app::SortStatusAction a = app::SortStatusActionFor(*code);
        app::Fixture_Check_Dev_RDT_Rst(port, a.fixtureCode);
        if (*a.trace != '\0') TraceOut("%s", a.trace);
        StoreField(g_PortDevInfo[port].iStatus, a.iStatus);
        if (a.iStatus != kPortSorting) ReleaseSortClaim(d);  // the drive's sorting has ended
        g_ucRdtStatus = a.rdtStatus;
        if (a.timerOff) SortStatusTimer->stop();
        if (a.lock != app::SortLock::Keep) app::LockForRun(*this, a.lock == app::SortLock::On, app::RunLockPage::Keep);
        DeviceLabel[d]->setText(QString::fromLatin1(a.panelText));
        forms::SetColour(DevicePanel[d], a.colour);
        forms::ProcessMessages();
    }
    for (int d = 0; d < kDeviceCount; ++d) {
        const std::uint16_t port = g_DeviceToPortMap[d];
        if (port >= kUsbPortRecords || LoadField(g_PortDevInfo[port].iStatus) != kPortSorting) continue;
        g_ucRdtStatus = 1;
        SortStatusTimer->start();
        app::LockForRun(*this, true, app::RunLockPage::Keep);
    }
    // A drive gone is let go; every drive once a tick's poll has stopped the timer (after START's
    // first poll the run starts it).
    ReleaseSortClaims(sender == SortStatusTimer && !SortStatusTimer->isActive());
}

void TMainForm::PollingRDTClick(QObject*) {
    if (g_nPortConnectedNum == 0) {
        forms::Ui().ShowMessage("No connected device!!");
        return;
    }
    app::LockForRun(*this, true, app::RunLockPage::Keep);
    const DrivesAtWork atWork(*this);
    std::uint8_t reply[kStatusBytes];
    app::RunClaims claims;
    for (int d = 0; d < kDeviceCount; ++d) {
        if (!DeviceConnected(d) || !ClaimDevice(claims, d)) continue;
        const std::uint16_t port = g_DeviceToPortMap[d];
        VP_EnableVendorCmd(port, 1);
        TraceOut("CheckRDTFW pass \n");
        std::memset(reply, 0, sizeof reply);
        if (VP_PROC_GetRDTStatus(port, reply)) app::TraceSortStatusReply(reply);
        const auto code = app::SortStatusOfReply(reply);
        if (!code) {
            TraceOut("VP PROC_SORT_STATUS return no log \n");
        } else {
            TraceOut(*code == 7 ? "Load pattern Fail!\n" : "Load pattern Pass!\n");
        }
    }
    forms::DelayWithMessages(1000);
    app::LockForRun(*this, false, app::RunLockPage::Keep);
}

void TMainForm::SortMode_CBChange(QObject* sender) {
    auto* box = qobject_cast<QComboBox*>(sender);
    if (box == nullptr) box = Control<QComboBox>("SortMode_CB");
    if (box == nullptr || box->currentIndex() < 0) return;
    // What was typed on the pages is copied before the refill; a copy that stops leaves the mode as
    // it was, the box showing it.
    const std::uint8_t mode = AP_RDTSet.RunSortingMode;
    if (!CopyPagesBeforeRefill()) {
        AP_RDTSet.RunSortingMode = mode;
        box->setCurrentIndex(mode);
        return;
    }
    AP_RDTSet.RunSortingMode = static_cast<std::uint8_t>(box->currentIndex());
    UpdateStruct2UI();
}
