/*
 * Computes what one device panel shows from g_DeviceToPortMap and the mapped port's PortDevInfo. A
 * device with no valid port gets the blank face. A mapped device gets its port caption and serial
 * number, then a state text and colour picked by iStatus: pass, left out, fail (with the item's
 * code and name), running, or idle. Only in the idle case is the drive asked for its mode, and
 * only while the claim on its path is held. Fields left unset tell the window to keep the control
 * as it was.
 */
#include "app/panel_view.h"

#include <cstdio>
#include <string_view>
#include <utility>

#include "app/drive_claims.h"
#include "app/mp_item_table.h"
#include "app/run_state.h"
#include "forms/colours.h"
#include "forms/message_pump.h"
#include "procedures/V_Proc_Modes.h"
#include "settings/records.h"
#include "transport/drive_claims.h"
#include "transport/trace.h"

namespace app {

namespace {

// An id outside the table falls back to row 0. For example, -1 or kMPItemCount both give row 0
// instead of indexing past g_MPItemTable.
const MPItemRecord& Row(std::int32_t id) {
    return g_MPItemTable[id >= 0 && id < kMPItemCount ? id : 0];
}

std::string Printf(const char* format, auto... args) {
    // snprintf truncates anything longer than 127 characters, so a long item name shortens the
    // panel text rather than overflowing.
    char text[128];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

// Holds the claim on the record's drive for the repaint's mode reads into `claim`; false, with the
// refusal, when another program holds it (or it cannot be taken).
bool ClaimedForRepaint(const PortDevInfo& r, std::pair<transport::ClaimHold, platform::LockTaking>* claim) {
    // An empty path takes no claim and returns true, so the mode is still asked. The hold is moved
    // into the caller's pair so it outlives this call and covers the later VP_GetCurrentMode.
    const std::string_view path(r.sInstancePath, BoundedStrLen(r.sInstancePath, sizeof r.sInstancePath));
    if (path.empty()) return true;
    platform::LockAttempt attempt;
    claim->first = transport::ClaimHold::Take(path, &attempt);
    claim->second = attempt.result;
    return claim->first.Held();
}

}  // namespace

bool IsSysModeWithNTFS(int port) {
    // Short-circuit order means the NTFS check is only sent to a drive already reported in system
    // mode.
    return VP_GetCurrentMode(port) == kModeSystem && VP_CheckNTFSPartition(port) && AP_INIState.EnNoCheckPartition == 0;
}

PanelView ComputePanelView(int d, bool workerRunning) {
    PanelView v;
    // An out-of-range d is treated like an unmapped device. For example, d = 3 with no port gives
    // the caption "Device 4".
    const std::uint16_t p = d >= 0 && d < kDeviceCount ? g_DeviceToPortMap[d] : kNoPort;
    if (p == kNoPort || p >= kUsbPortRecords) {
        v.colour = forms::clBtnFace;
        v.text = "Device " + std::to_string(d + 1);
        v.resetGauge = true;
        v.snCaption = "Port ##: SN";
        v.snText = "";
        return v;
    }
    TraceOut("######### - g_DeviceToPortMap[%d] is %d\n", d, p);
    PortDevInfo& r = g_PortDevInfo[p];
    // Declared outside the branches so a claim taken for an idle drive stays held through the
    // switch on its mode below.
    std::pair<transport::ClaimHold, platform::LockTaking> claim;  // held while the mode is read
    v.mapped = true;
    v.port = p;
    v.snCaption = Printf("Port %d: SN", static_cast<int>(p));
    if (AP_INIState.dwItemEnable[test_items::kDownload] != 0) {
        v.snText = workerRunning
                       ? g_DeviceSlots.Read(d).serialNumber
                       : std::string(r.sBurnedSerialNum, BoundedStrLen(r.sBurnedSerialNum, sizeof r.sBurnedSerialNum));
    }
    const std::int32_t status = LoadField(r.iStatus);
    if (status == kPortPass) {
        forms::DelayWithMessages(50);
        // In a sorting run the passed device's text and colour stay unset, which leaves the panel
        // as it was.
        const bool sortingDisplay = AP_INIState.ToolMode == 1 && AP_RDTSet.RunSortingMode == 1 &&
                                    AP_INIState.dwItemEnable[test_items::kSortConnection] != 0;
        if (!sortingDisplay) {
            v.text = "Pass";
            v.colour = forms::kColourPass;
        }
    } else if (const char* leftOut = LeftOutText(status)) {
        // The drive is another run's, or its claim could not be taken: no command is sent to it.
        v.text = leftOut;
        v.colour = forms::kColourSilver;
        // Only clears the serial edit when it was going to be written anyway.
        if (v.snText) v.snText = "";  // no serial number was used for it
    } else if (status == kPortFail) {
        forms::DelayWithMessages(50);
        v.colour = forms::kColourFail;
        const MPItemRecord& row = Row(LoadField(r.iFailItem));
        v.text = LoadField(r.iErrorCode) == test_items::kStop ? Printf("(%s) Stop", row.sCode)
                                                              : Printf("(%s) %s Fail", row.sCode, row.sItemName);
    } else {
        v.colour = forms::kColourRunning;
        if (status == kPortSorting) {
            v.text = "(RDT-Running)";
        } else if (status == kPortSortDone) {
            TraceOut("STATUS_SORT_DONE \n");
        } else if (status == kPortIdle && !ClaimedForRepaint(r, &claim)) {
            // Another program took the drive since it was listed: its mode is not asked.
            v.text = LeftOutText(LeftOutStatus(claim.second));
            v.colour = forms::kColourSilver;
        } else if (status == kPortIdle) {
            // Modes not listed leave the text unset, keeping the previous caption.
            switch (VP_GetCurrentMode(p)) {
                case kModeLoader:
                    v.text = "Loader";
                    break;
                case kModeGdp:
                    v.text = "GDP";
                    break;
                case kModeRdt:
                    v.text = "RDT";
                    break;
                case kModeSystem:
                    if (IsSysModeWithNTFS(p)) {
                        v.colour = forms::kColourSilver;
                        v.text = Printf("%u MB, Find NTFS partition!", r.dwCapacityMB);
                    } else {
                        v.text = Printf("%u MB", r.dwCapacityMB);
                    }
                    break;
                default:
                    break;
            }
        }
    }
    // An empty text would blank the caption, so it becomes "leave the caption as it was".
    if (v.text && v.text->empty()) v.text.reset();
    return v;
}

}  // namespace app
