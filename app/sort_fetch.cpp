/*
 * Runs one device's sort-result fetch on a worker thread and turns the fetched code into what the
 * window shows. DeviceSortResultThread restarts the device's watchdog timer and marks its
 * g_ucSortResult slot as not fetched. It then brings the drive into a mode that can read result
 * pages and turns vendor commands on. It stores GetDeviceSortResult's code there, or kSortCmdFail
 * when a step failed. SortResultBoxesFor maps that code to the panel, caption and memo settings,
 * and SortSummaryLines formats the memo from a SortSummary.
 */
#include "app/sort_fetch.h"

#include <cstdio>

#include "app/main_form.h"
#include "app/run_state.h"
#include "forms/timer_set.h"
#include "procedures/V_Proc_GdpLoad.h"
#include "procedures/V_Proc_Modes.h"
#include "settings/records.h"
#include "transport/trace.h"

// Every slot starts at 0xFF, so a device that no worker has fetched reads as not fetched.
std::uint8_t g_ucSortResult[kDeviceCount] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                             0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

namespace app {

namespace {

constexpr int kForce = 1, kPatch = 1;

// With GDPGetResult set, the forced GDP load alone decides. Otherwise a drive already in RDT mode
// is used as it is, and any other drive gets a forced load followed by the GDP mode check, whose
// answer is returned even though the trace line prints first.
bool ReadableMode(int port) {
    if (AP_RDTSet.GDPGetResult != 0) {
        if (VP_LoadGDPFromFile(port, kForce, kPatch)) {
            TraceOut("GDP mode Get Sort result , Port(%d)\n", port);
            return true;
        }
        TraceOut("Load GDP fail! \n");
        return false;
    }
    if (VP_GetCurrentMode(port) == kModeRdt) {
        TraceOut("RDT mode Get Sort result , Port(%d)\n", port);
        return true;
    }
    if (!VP_LoadGDPFromFile(port, kForce, kPatch)) {
        TraceOut("Load GDP fail! \n");
        return false;
    }
    const bool ready = VP_IsGDPMode(port);
    TraceOut("GDP mode Get Sort result , Port(%d)\n", port);
    return ready;
}

// The format takes one %d for the port; a caption longer than 47 characters is cut by snprintf.
std::string Caption(const char* format, int port) {
    char text[48];
    std::snprintf(text, sizeof text, format, port);
    return text;
}

}  // namespace

std::uint32_t DeviceSortResultThread(ThreadParam& p) {
    const int d = p.device;
    const int timerId = g_DeviceTimerID[d];
    // Timers may be absent, and then no watchdog is armed or disarmed; killing first restarts the
    // timer with the full interval.
    if (p.timers != nullptr) {
        p.timers->KillTimer(timerId);
        p.timers->SetTimer(timerId, WatchdogInterval(AP_INIState.TimeOut));
    }
    g_ucSortResult[d] = kSortNotFetched;
    bool ready = ReadableMode(p.port);
    // Vendor commands are enabled even when the mode check failed; a refusal forces kSortCmdFail
    // regardless of the mode result.
    if (!VP_EnableVendorCmd(p.port, 1)) {
        TraceOut("######### - 1 - [%d]Enable Vendor Cmd fail!\n", p.port);
        ready = false;
    }
    g_ucSortResult[d] =
        ready ? p.form->GetDeviceSortResult(static_cast<std::uint8_t>(p.port), static_cast<std::uint8_t>(d))
              : kSortCmdFail;
    if (p.timers != nullptr) p.timers->KillTimer(timerId);
    return kThreadExitDone;
}

SortResultBoxes SortResultBoxesFor(std::uint8_t result, int port) {
    SortResultBoxes b;
    switch (result) {
        case kSortNoBlocks:
            b.panelEnabled = false;
            b.panelColour = forms::kColourSilver;
            b.memoColour = forms::kColourSilver;
            break;
        case kSortPass:
            b = {true, 0x008000, Caption("Port:%d - Pass!", port), true, 0x008000};
            break;
        case kSortLost:
            b = {true, forms::kColourFail, Caption("Port:%d - Lost!", port), true, forms::kColourFail};
            break;
        case kSortFail:
            b = {true, forms::kColourFail, Caption("Port:%d - Fail!", port), true, forms::kColourFail};
            break;
        case kSortCmdFail:
            b = {false, forms::kColourFail, Caption("Port:%d - CMD Fail!", port), false, forms::kColourFail};
            break;
        default:
            break;
    }
    // Every result, known or not, refills the memo, but without the summary lines for a command
    // failure; unknown codes and kSortNoBlocks leave the caption and group state unchanged.
    b.summary = true;
    b.summaryLines = result != kSortCmdFail;
    return b;
}

std::vector<std::string> SortSummaryLines(const SortSummary& s) {
    char line[64];
    std::vector<std::string> lines;
    const auto add = [&](const char* format, int a, int b = 0) {
        std::snprintf(line, sizeof line, format, a, b);
        lines.emplace_back(line);
    };
    add("TBB: %d", s.wTotalBad);
    add("FBB: %d", s.wFactoryBad);
    add("PF: %d", s.wProgFail);
    add("EF: %d", s.wEraseFail);
    add("ECC: %d", s.wEccFail);
    add("MaxTemp: %d 'C", s.ucMaxTemp);
    lines.emplace_back("==SLC / N-SLC==");
    add("Test Loop: %d / %d", s.wSlcLoops, s.wNonSlcLoops);
    add("ErrBit Th.: %d / %d", s.ucSlcErrBitTh, s.ucNonSlcErrBitTh);
    return lines;
}

}  // namespace app
