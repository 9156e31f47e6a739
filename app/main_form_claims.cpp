// The drive claims seen from the main window: a device's drive claimed before anything is sent to it
// (START, "Scan Device", the sorting-status poll, the tools and the dialogs that talk to a drive), a
// refused one left out with its panel saying why, and the claims of a SORT run kept while the
// sorting-status poll follows its drives.
#include <QFrame>
#include <QLabel>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/drive_claims.h"
#include "app/main_form.h"
#include "app/mp_item_table.h"
#include "app/port_census.h"
#include "app/run_state.h"
#include "forms/colours.h"
#include "forms/ui_port.h"
#include "settings/records.h"
#include "transport/trace.h"

namespace {

std::string_view InstancePathOf(const PortDevInfo& record) {
    return {record.sInstancePath, strnlen(record.sInstancePath, sizeof record.sInstancePath)};
}

// Where and why a claim could not be taken, in a box the first time each reason comes (the system's
// reason ends the lock's error; every drive's claim has a lock file of its own).
void TellClaimNotTaken(const std::string& error) {
    static std::set<std::string> told;  // GUI thread, as the claims
    const std::size_t at = error.rfind(": ");
    if (!told.insert(at == std::string::npos ? error : error.substr(at)).second) return;
    forms::Ui().ErrorBox(app::ClaimNotTakenBoxText(error));
}

}  // namespace

bool TMainForm::ClaimDevice(app::RunClaims& claims, int device) {
    if (device < 0 || device >= kDeviceCount || g_DeviceToPortMap[device] >= kUsbPortRecords) return false;
    const std::uint16_t port = g_DeviceToPortMap[device];
    PortDevInfo& record = g_PortDevInfo[port];
    // The wait for a brief hold serves events: no enumeration from the GUI thread rewrites the record
    // meanwhile, and the claim is taken on the path as it was (a copy), then checked against the record.
    const DrivesAtWork atWork(*this);
    const std::string path(InstancePathOf(record));
    std::string error;
    const platform::LockTaking taking = claims.Take(path, &error);
    if (taking == platform::LockTaking::Taken &&
        (g_DeviceToPortMap[device] != port || InstancePathOf(record) != path)) {
        // Another thread's enumeration gave the device or its port another drive: not this claim's.
        TraceOut("######### - Device %d: its drive changed while its claim was taken; left out\n", device + 1);
        claims.Release(path);
        return false;
    }
    if (taking == platform::LockTaking::Taken) {
        // Listed while another program held it, the drive was never probed: it is now, as the census
        // would have (a drive that does not answer fails in the run as any drive does).
        if (app::LeftOutText(LoadField(record.iStatus)) != nullptr && record.iBridgeUnit == 0) {
            app::ProbeDrive(g_DeviceToPortMap[device]);
            StoreField(record.iStatus, kPortIdle);
        }
        return true;
    }
    if (taking == platform::LockTaking::Failed) TellClaimNotTaken(error);
    const std::int32_t status = app::LeftOutStatus(taking);
    StoreField(record.iStatus, status);
    StoreField(record.iResult, 0);
    const DeviceSlot slot{app::LeftOutText(status), forms::kColourSilver};
    g_DeviceSlots.Publish(device, slot);
    DeviceLabel[device]->setText(QString::fromLatin1(slot.status.c_str()));
    forms::SetColour(DevicePanel[device], slot.colour);
    return false;
}

std::string TMainForm::LeftOutLine(int device) {
    const int port = device >= 0 && device < kDeviceCount ? g_DeviceToPortMap[device] : kNoPort;
    const char* why = port < kUsbPortRecords ? app::LeftOutText(LoadField(g_PortDevInfo[port].iStatus)) : nullptr;
    return "Device " + std::to_string(device + 1) + ": " + (why != nullptr ? why : app::kClaimNotTakenText);
}

void TMainForm::TellAllLeftOut(const std::string& first, const std::vector<int>& devices) {
    std::string text = first;
    for (const int d : devices) text += "\n" + LeftOutLine(d);
    forms::Ui().ShowMessage(text);
}

void TMainForm::KeepSortClaims(app::RunClaims& run) {
    if (AP_INIState.ToolMode != 1 || AP_INIState.dwItemEnable[test_items::kSortConnection] == 0) return;
    for (int d = 0; d < kDeviceCount; ++d) {
        if (!DeviceConnected(d)) continue;
        PortDevInfo& record = g_PortDevInfo[g_DeviceToPortMap[d]];
        const std::string_view path = InstancePathOf(record);
        // The drives the sorting firmware now tests by itself.
        if (run.Holds(path) && LoadField(record.iItemState[test_items::kSortConnection]) == 3)
            run.HandTo(m_SortClaims, path);
    }
}

void TMainForm::ReleaseSortClaim(int device) {
    if (device < 0 || device >= kDeviceCount || g_DeviceToPortMap[device] >= kUsbPortRecords) return;
    m_SortClaims.Release(InstancePathOf(g_PortDevInfo[g_DeviceToPortMap[device]]));
}

void TMainForm::ReleaseSortClaims(bool all) {
    for (const std::string& path : m_SortClaims.Paths()) {
        bool present = false;
        for (int d = 0; d < kDeviceCount && !all && !present; ++d) {
            present = DeviceConnected(d) && InstancePathOf(g_PortDevInfo[g_DeviceToPortMap[d]]) == path;
        }
        if (!present) m_SortClaims.Release(path);
    }
}
