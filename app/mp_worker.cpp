/*
 * Runs one drive through an MP or SORT pass on its own thread. DeviceMPThread builds a Worker for
 * a port and device pair. Run resets the port's record, composes the serial number and arms the
 * watchdog timer, then goes through Prepare, EnterDiagnostic, CheckInheritance and the
 * loader-block read before RunItems walks kSteps. Each item's iItemState is set to 0 when not run,
 * 2 while running, 1 for pass, -1 for fail and 3 for sort connection. End writes the pass or fail
 * into the shared PortDevInfo only when TakeOutcome wins the device's outcome state. Every library
 * call goes through MpProcs, and every slot change is published and passed to the optional
 * observer.
 */
#include "app/mp_worker.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "app/mp_item_table.h"
#include "app/mp_procedures.h"
#include "app/mp_serial.h"
#include "app/run_state.h"
#include "forms/gui_call.h"
#include "forms/message_pump.h"
#include "forms/timer_set.h"
#include "platform/clock.h"
#include "procedures/V_Proc_Modes.h"
#include "settings/records.h"
#include "settings/test_item_ids.h"
#include "transport/byte_order.h"
#include "transport/port_instance.h"
#include "transport/trace.h"

namespace app {

namespace {

using namespace test_items;

// Both work buffers are 256 KiB; `sector_` holds one 512-byte sector.
constexpr std::size_t kWorkBytes = 262144;
constexpr std::size_t kSectorBytes = 512;

// `mp` and `sort` choose the tool modes in which the step runs.
struct Step {
    int id;
    bool mp;
    bool sort;
};
// In execution order.
constexpr Step kSteps[] = {{kFlashModule, true, true}, {kBusInterface, true, true},   {kFlashInterface, true, true},
                           {kDramTest, true, true},    {kPreformat, true, false},     {kEraseBlocks, false, true},
                           {kDownload, true, true},    {kRWTest, true, false},        {kCheckTables, true, false},
                           {kCheckRdtFw, false, true}, {kSortConnection, false, true}};

// States of the right to write a device's outcome.
enum OutcomeState : int { kIdle = 0, kStarting = 1, kOpen = 2, kTaken = 3 };
// There is one entry per device slot, matching the 16 that DeviceMPThread accepts. Run moves an
// entry from Idle through Starting to Open while it resets the record. TakeOutcome moves Idle or
// Open to Taken only once. ResetOutcome sets the entry back to Idle.
std::atomic<int> g_outcomes[16];
// These hooks are installed by the Set functions below and read on the worker threads with no
// lock.
std::function<void(int)> g_beforeOutcome;
std::function<bool(int)> g_workerCreation;
std::function<void(int, const DeviceSlot&)> g_slotObserver;

bool Selected(int id) {
    return AP_INIState.dwItemEnable[id] != 0;
}

bool SortMode() {
    return AP_INIState.ToolMode == 1;
}

class Worker {
  public:
    explicit Worker(ThreadParam& p)
        : p_(p),
          info_(g_PortDevInfo[p.port]),
          inst_(AP_Instance[p.port]),
          work_(kWorkBytes),
          second_(kWorkBytes),
          sector_(kSectorBytes) {}

    std::uint32_t Run();

  private:
    bool Prepare();
    bool KeepSystemData();
    bool EnterDiagnostic();
    bool CheckInheritance();
    void RunItems();
    bool RunStep(int id);
    bool EraseStep();
    bool CheckRdtFwStep();
    void SortConnectionStep();
    std::uint32_t End();

    // The slot goes to the shared publisher first and then to the observer, if one is set.
    void Show() {
        g_DeviceSlots.Publish(p_.device, slot_);
        if (g_slotObserver) g_slotObserver(p_.device, slot_);
    }
    void Status(const char* text) {
        slot_.status = text;
        Show();
    }
    void State(int id, std::int32_t value) { StoreField(info_.iItemState[id], value); }
    // A later call overwrites the code. Inside RunItems this does not happen, because items after
    // a failure are skipped.
    void Fail(int code) {
        failCode_ = code;
        failed_ = true;
    }
    // `step_` is 100 divided by the checked count: with 3 checked items each adds 33, reaching 99,
    // and End sets 100.
    void Advance() {
        slot_.progress += step_;
        Show();
    }
    void ClearWork() { std::memset(work_.data(), 0, work_.size()); }
    // The first kItemLogBufSize bytes of the work buffer go into that item's per-port log, but
    // only when that log buffer exists.
    void CopyDetail(int id) {
        if (id >= 0 && id < kItemLogCount && g_pMPItemLog[p_.port][id] != nullptr) {
            std::memcpy(g_pMPItemLog[p_.port][id], work_.data(), kItemLogBufSize);
        }
    }
    MpProcedures& Procs() { return MpProcs(); }

    ThreadParam& p_;
    PortDevInfo& info_;
    AP_Instance_t& inst_;
    std::vector<std::uint8_t> work_;
    std::vector<std::uint8_t> second_;
    std::vector<std::uint8_t> sector_;
    DeviceSlot slot_;
    int step_ = 100;
    bool failed_ = false;
    int failCode_ = 0;
    bool watchdogArmed_ = false;
};

std::uint32_t Worker::Run() {
    const int port = p_.port;
    int expected = kIdle;
    // The record is reset only when the entry is still Idle. While the entry is Starting,
    // TakeOutcome yields and waits, so no one can take the outcome in the middle of these four
    // stores.
    if (g_outcomes[p_.device].compare_exchange_strong(expected, kStarting)) {
        StoreField(info_.iStatus, kPortRunning);
        StoreField(info_.iResult, 0);
        StoreField(info_.iErrorCode, 0);
        StoreField(info_.iFailItem, 0);
        g_outcomes[p_.device].store(kOpen);
    }
    TraceOut("######### - [%d]AP_INIState_Thread.SerialNum is %s\n", port, p_.AP_INIState_Thread.SerialNum);
    ComposeBurnedSerial(port, p_.AP_INIState_Thread, info_.sBurnedSerialNum);

    slot_.status = "Start";
    slot_.colour = forms::kColourRunning;
    slot_.progress = 0;
    // The serial number column is filled only when Download is selected.
    if (Selected(kDownload)) slot_.serialNumber = info_.sBurnedSerialNum;
    Show();
    if (p_.timers != nullptr) {
        // Any timer still running under this device's id is killed before the new one is set.
        const int id = g_DeviceTimerID[p_.device];
        p_.timers->KillTimer(id);
        watchdogArmed_ = p_.timers->SetTimer(id, WatchdogInterval(AP_INIState.TimeOut));
    }
    int checked = 1;
    // The checked count is read on the GUI thread. With no answer it is taken as 1, and a zero or
    // negative count also becomes 1, so the division never has zero as its divisor.
    if (p_.checkedItems) checked = forms::CallOnGuiFor(p_.checkedItems).value_or(1);
    step_ = 100 / (checked > 0 ? checked : 1);

    // Each stage runs only after the one before it succeeds. Any failure goes straight to End,
    // which still reports the outcome.
    if (Prepare() && EnterDiagnostic() && CheckInheritance()) {
        // The loader block is read only when a selected item needs it.
        const bool loaderBlocks = (Selected(kPreformat) && !SortMode()) || Selected(kDownload) || Selected(kUpload) ||
                                  (Selected(kEraseBlocks) && SortMode());
        bool found = true;
        if (loaderBlocks) {
            Status("Get Loader Block");
            ClearWork();
            found = Procs().VP_PROC_GetLoaderBlock(port, work_.data(), 0);
            if (!found) {
                Fail(kGetLoaderBlock);
                CopyDetail(kGetLoaderBlock);
            }
        }
        if (found) RunItems();
    }
    return End();
}

bool Worker::Prepare() {
    const int port = p_.port;
    // This failure sets `failed_` without a code, so End reports it under item row 0.
    if (!Procs().VP_EnableVendorCmd(port, 1)) {
        TraceOut("######### - 1 - [%d]Enable Vendor Cmd fail!\n", port);
        failed_ = true;
        return false;
    }
    Status("Initial");
    // The serial checks apply only with Download selected, in this order: length, maximum, mount
    // time. The length check therefore sees the number before the time is appended.
    if (!Selected(kDownload)) return true;
    if (const int code = CheckSerialLength(port, info_.sBurnedSerialNum)) {
        Fail(code);
        return false;
    }
    if (AP_INIState.EnMaxSN) {
        if (const int code = CheckMaxSerial(p_.AP_INIState_Thread)) {
            Fail(code);
            return false;
        }
    }
    if (AP_INIState.EnSNMountTime) {
        if (const int code = AppendMountTime(p_.AP_INIState_Thread, info_.sBurnedSerialNum)) {
            Fail(code);
            return false;
        }
        slot_.serialNumber = info_.sBurnedSerialNum;
        Show();
    }
    // The system data is kept only in MP mode (ToolMode 0).
    if (AP_INIState.ToolMode != 0) return true;
    return KeepSystemData();
}

// The system firmware's data kept before the drive is reformatted (Download in MP mode).
bool Worker::KeepSystemData() {
    const int port = p_.port;
    MpProcedures& procs = Procs();
    if (AP_INIState.EnKeepSmartInfo) {
        bool fail = false;
        bool tried = false;
        // The reply is read whole into a buffer of its size; the port keeps its first 512 bytes.
        std::vector<std::uint8_t> reply(kSmartLogReplyBytes, 0);
        std::uint8_t* smart = inst_.pSmartLogBuf;
        std::vector<std::uint8_t> spare;
        if (smart == nullptr) {
            spare.resize(kSmartLogBufSize);
            smart = spare.data();
        }
        std::memset(smart, 0, kSmartLogBufSize);
        // The copy is made even when the read fails, so the port's buffer then holds whatever the
        // reply buffer held (zeros when nothing was written).
        const auto readLog = [&] {
            const bool read = procs.VP_GetSmartLog(port, reply.data());
            std::memcpy(smart, reply.data(), kSmartLogBufSize);
            return read;
        };
        const int mode = procs.VP_GetCurrentMode(port);
        // In mode 4 the log is read at once. In mode 2 the worker first jumps to the system and
        // re-enables vendor commands. Any other mode fails the step.
        if (mode == 4) {
            tried = true;
            fail = !readLog();
        } else if (mode == 2) {
            ClearWork();
            if (!procs.VP_JumpToSystem(port, work_.data())) {
                TraceOut("######### - Get SMART info failed! Port %d VP_JumpToSystem error\n", port);
                fail = true;
            } else if (!procs.VP_EnableVendorCmd(port, 1)) {
                TraceOut("######### - Get SMART info failed! Port %d Enable Vendor Cmd fail\n", port);
                fail = true;
            } else {
                tried = true;
                fail = !readLog();
            }
        } else {
            TraceOut("######### - Get SMART info failed! Port %d is not in system mode.\n", port);
            fail = true;
        }
        // The raw dump is written only when a read was actually attempted.
        if (tried) DumpRawFile("SMART.raw", smart, kSmartLogBufSize);
        if (fail) {
            Fail(kSmartFail);
            return false;
        }
    }
    // A miss here is not fatal: `bEraseCountGot` stays 0, and EnterDiagnostic tries again with
    // argument 0 after the diagnostic firmware is loaded.
    if (AP_INIState.EnKeepEraseCount) {
        inst_.bEraseCountGot = 0;
        const int mode = procs.VP_GetCurrentMode(port);
        ClearWork();
        if (mode == 4) {
            inst_.bEraseCountGot = static_cast<std::uint8_t>(procs.VP_PROC_GetEraseCount(port, work_.data(), 1));
        } else if (mode == 2) {
            if (procs.VP_JumpToSystem(port, work_.data())) {
                ClearWork();
                inst_.bEraseCountGot = static_cast<std::uint8_t>(procs.VP_PROC_GetEraseCount(port, work_.data(), 1));
            }
        } else {
            TraceOut("######### - Get erase count failed! Port %d is not in system mode.\n", port);
            TraceOut("######### - Try Get erase count in GDP mode next.\n");
        }
    }
    // The same retry applies to the inherited serial number: if `bSerialNumGot` stays 0 here,
    // EnterDiagnostic asks again and fails the drive only then.
    if (AP_INIState.SNInputMode == 4) {
        inst_.bSerialNumGot = 0;
        ClearWork();
        if (procs.VP_GetCurrentMode(port) == 4) {
            inst_.bSerialNumGot = procs.VP_PROC_GetSerialNumber(port, work_.data(), 1) ? 1 : 0;
            std::memset(info_.sBurnedSerialNum, 0, sizeof info_.sBurnedSerialNum);
            std::memcpy(info_.sBurnedSerialNum, inst_.sInheritSerialNum,
                        strnlen(inst_.sInheritSerialNum, sizeof inst_.sInheritSerialNum));
        } else {
            TraceOut("######### - Get Serial Number failed! Port %d is not in system mode.\n", port);
            TraceOut("######### - Try Get Serial Number in GDP mode next.\n");
        }
    }
    return true;
}

bool Worker::EnterDiagnostic() {
    const int port = p_.port;
    MpProcedures& procs = Procs();
    if (!procs.VP_LoadGDPFromBuffer(port)) {
        TraceOut("######### - [%d]Load GDP fail!\n", port);
        failed_ = true;
        return false;
    }
    if (!procs.VP_EnableVendorCmd(port, 1)) {
        TraceOut("######### - 2 - [%d]Enable Vendor Cmd fail!\n", port);
        failed_ = true;
        return false;
    }
    ClearWork();
    if (!procs.VP_InitGDP(port, work_.data())) {
        TraceOut("######### - [%d]Initial GDP fail!\n", port);
        failed_ = true;
        return false;
    }
    // A return of 2 from the legacy switch fails the drive without a code.
    if (procs.VC_GDP_CmdSwitchToLegacy(port) == 2) {
        failed_ = true;
        return false;
    }
    forms::DelayWithMessages(1500);
    // The erase-count and serial-number retries apply only to Download in MP mode.
    if (!Selected(kDownload) || AP_INIState.ToolMode != 0) return true;
    if (AP_INIState.EnKeepEraseCount && inst_.bEraseCountGot == 0) {
        ClearWork();
        inst_.bEraseCountGot = static_cast<std::uint8_t>(procs.VP_PROC_GetEraseCount(port, work_.data(), 0));
        if (inst_.bEraseCountGot == 0) {
            Fail(kEraseCountFail);
            return false;
        }
    }
    if (AP_INIState.SNInputMode == 4 && inst_.bSerialNumGot == 0) {
        ClearWork();
        inst_.bSerialNumGot = procs.VP_PROC_GetSerialNumber(port, work_.data(), 0) ? 1 : 0;
        if (inst_.bSerialNumGot == 0) {
            Fail(kInheritSnFail);
            return false;
        }
        std::memset(info_.sBurnedSerialNum, 0, sizeof info_.sBurnedSerialNum);
        std::memcpy(info_.sBurnedSerialNum, inst_.sInheritSerialNum,
                    strnlen(inst_.sInheritSerialNum, sizeof inst_.sInheritSerialNum));
    }
    return true;
}

// The inheritance check of sorting results (Preformat in MP mode).
bool Worker::CheckInheritance() {
    if (!Selected(kPreformat) || AP_INIState.ToolMode != 0) return true;
    const int port = p_.port;
    // With `withCheck`, each die's block is also verified by CheckSortingResult. With both RDT and
    // Sorting inheritance, a non-zero block is enough. Otherwise there is nothing to check.
    const bool withCheck = (AP_INIState.EnInheritRDT && !AP_INIState.EnInheritSorting) || AP_INIState.EnAutoInherit;
    if (withCheck) {
        TraceOut("InheritRDT(%d-%d) or AutoInherit(%d)\n", AP_INIState.EnInheritRDT, AP_INIState.EnInheritSorting,
                 AP_INIState.EnAutoInherit);
    } else if (AP_INIState.EnInheritRDT && AP_INIState.EnInheritSorting) {
        TraceOut("InheritSorting(%d-%d)\n", AP_INIState.EnInheritRDT, AP_INIState.EnInheritSorting);
    } else {
        return true;
    }
    MpProcedures& procs = Procs();
    std::memset(sector_.data(), 0, sector_.size());
    // Both flags start at 1, and only failDie clears them. A failed sector read leaves them at 1.
    inst_.bRsltBlkFound = 1;
    inst_.bRsltBlkFromWorker = 1;
    ClearWork();
    if (!procs.VP_PROC_GetSortingResultBlock(port, sector_.data())) {
        TraceOut("[%d] - 1 - Check sorting result fail!\n", port);
        Fail(kSortingResultFail);
        return false;
    }
    // The sector holds an 8-by-8 grid of little-endian 16-bit block numbers at byte (c*8+b)*2.
    // Channel 1, bank 2 sits at bytes 20 and 21.
    for (int c = 0; c < 8; ++c)
        for (int b = 0; b < 8; ++b)
            TraceOut("wRsltBlk[%d][%d] = 0x %x\n", c, b, transport::GetLe16(&sector_[(c * 8 + b) * 2]));
    const int channels = std::min<int>(AP_INIState.MaxPhyChannel, 8);
    const int dies = AP_FlashSet.ucDiePerCE > 1 ? AP_FlashSet.ucDiePerCE : 1;
    // Banks are MaxPhyBank times the dies per CE, capped at 8: 4 banks with 2 dies give 8, and 4
    // with 4 also give 8.
    const int banks = std::min<int>(AP_INIState.MaxPhyBank * dies, 8);
    // Marker, channel and bank go into the first three bytes of the work buffer, which is then
    // logged under the sorting-result item whatever the fail code is.
    const auto failDie = [&](int code, std::uint8_t marker, int c, int b) {
        inst_.bRsltBlkFound = 0;
        inst_.bRsltBlkFromWorker = 0;
        Fail(code);
        work_[0] = marker;
        work_[1] = static_cast<std::uint8_t>(c);
        work_[2] = static_cast<std::uint8_t>(b);
        CopyDetail(kSortingResultFail);
        return false;
    };
    for (int c = 0; c < channels; ++c) {
        for (int b = 0; b < banks; ++b) {
            if (!procs.DiePresent(c, b)) continue;
            const std::uint16_t block = transport::GetLe16(&sector_[(c * 8 + b) * 2]);
            if (block == 0) {
                TraceOut("[%d] - 2 - CH %d, Bank %d, Check sorting result fail!\n", port, c, b);
                return failDie(kSortingResultFail, 0xE0, c, b);
            }
            TraceOut("Found BB C:%d,B:%d, BLK:0x%04X\n", c, b, block);
            if (!withCheck) continue;
            std::memset(second_.data(), 0, second_.size());
            const int result = procs.VP_PROC_CheckSortingResult(port, second_.data(), second_.size(), c, b, block);
            // Any result other than 1 becomes the drive's failure code itself.
            if (result != 1) return failDie(result, 0xE1, c, b);
        }
    }
    return true;
}

void Worker::RunItems() {
    // Progress advances for every selected item that runs or is skipped after a failure, but not
    // for unselected items.
    for (const Step& s : kSteps) {
        const bool runs = SortMode() ? s.sort : s.mp;
        if (!runs) {
            if (SortMode()) State(s.id, 0);  // MP-only items in SORT mode; SORT-only items in MP mode untouched
            continue;
        }
        if (!Selected(s.id)) {
            State(s.id, 0);
            continue;
        }
        State(s.id, 2);
        if (failed_) {
            State(s.id, -1);
            Advance();
            continue;
        }
        if (s.id == kSortConnection) {
            SortConnectionStep();
            Advance();
            continue;
        }
        slot_.status = g_MPItemTable[s.id].sItemName;
        Show();
        ClearWork();
        if (RunStep(s.id)) {
            // Check RDT FW sets its own state inside its step, so it is not overwritten here.
            if (s.id != kCheckRdtFw) State(s.id, 1);
        } else {
            Fail(s.id);
            CopyDetail(s.id);
            State(s.id, -1);
            // Items after the flash module keep the iItemState they had before this run.
            if (s.id == kFlashModule) return;  // ends the run at once: no progress, no marking
        }
        Advance();
    }
}

bool Worker::RunStep(int id) {
    const int port = p_.port;
    std::uint8_t* work = work_.data();
    MpProcedures& procs = Procs();
    // The flash-interface and DRAM tests start from sub-code 0, while the RW and table tests start
    // from the stored iSubCode. Every case that breaks out of the switch writes its sub-code back.
    int sub = 0;
    bool ok = false;
    switch (id) {
        case kFlashModule:
            return procs.VP_PROC_CheckFlashModule(port, work);
        case kBusInterface:
            StoreField(info_.iSubCode, 0);
            return procs.VP_PROC_BusInterfaceTest(port, work);
        case kFlashInterface:
            ok = procs.VP_PROC_FlashInterfaceTest(port, work, &sub);
            break;
        case kDramTest:
            ok = procs.VP_PROC_DramTest(port, work, &sub);
            break;
        case kPreformat: {
            std::memset(inst_.sLogSerialNum, 0, sizeof inst_.sLogSerialNum);
            // Up to 20 characters of the burned number are copied into the zeroed log serial.
            std::memcpy(inst_.sLogSerialNum, info_.sBurnedSerialNum, strnlen(info_.sBurnedSerialNum, 20));
            StoreField(info_.iSubCode, 0);
            // The first enabled flag wins, in this order: EraseSearch, FactoryBad, InheritFW,
            // InheritRDT. With none enabled the mode is 0.
            const int mode = AP_INIState.EnEraseSearch  ? 1
                             : AP_INIState.EnFactoryBad ? 8
                             : AP_INIState.EnInheritFW  ? 4
                             : AP_INIState.EnInheritRDT ? 32
                                                        : 0;
            return procs.VP_PROC_Preformat(port, work, mode);
        }
        case kEraseBlocks:
            return EraseStep();
        case kDownload:
            TraceOut("######### - VP_PROC_DownloadProgram - pPortDevInfo->sBurnedSerialNum is %s\n",
                     info_.sBurnedSerialNum);
            return procs.VP_PROC_DownloadProgram(port, work, info_.sBurnedSerialNum, info_.sSecondText);
        case kRWTest:
            sub = LoadField(info_.iSubCode);
            ok = procs.VP_PROC_RWTest(port, work, &sub);
            break;
        case kCheckTables:
            sub = LoadField(info_.iSubCode);
            ok = procs.VP_PROC_CheckTables(port, work, &sub);
            break;
        case kCheckRdtFw:
            return CheckRdtFwStep();
        default:
            return false;
    }
    StoreField(info_.iSubCode, sub);
    return ok;
}

bool Worker::EraseStep() {
    const int port = p_.port;
    MpProcedures& procs = Procs();
    bool ok = false;
    // With a non-zero EraseAllType, the drive's sorting-result grid is stored in wRsltBlk for the
    // port before everything is erased. Otherwise GDP program 1 runs in mode 1 and the call waits
    // for it to finish.
    if (AP_INIState.EraseAllType != 0) {
        std::memset(sector_.data(), 0, sector_.size());
        if (!procs.VP_PROC_GetSortingResultBlock(port, sector_.data())) {
            TraceOut("[%d] - 1 - Get sorting result fail!\n", port);
            return false;
        }
        std::uint16_t blocks[8][8];
        for (int c = 0; c < 8; ++c) {
            for (int b = 0; b < 8; ++b) {
                blocks[c][b] = transport::GetLe16(&sector_[(c * 8 + b) * 2]);
                if (!AP_RDTSet.DisDBG_SORT) {
                    TraceOut("Parse SortingResult RsltBlk[%d][%d] = 0x%X\n", c, b, blocks[c][b]);
                }
            }
        }
        std::memcpy(wRsltBlk[port], blocks, sizeof blocks);
        ok = procs.VP_PROC_EraseAllBlock(port);
    } else {
        std::uint8_t status = 0;
        ok = procs.VP_GDP_ExecProg(port, 1, 1, &status, true);
    }
    if (ok) TraceOut("Erase all pass \n");
    return ok;
}

// Check RDT FW: its own failure fails the drive; a missing or failed pattern only marks the item.
bool Worker::CheckRdtFwStep() {
    const int port = p_.port;
    MpProcedures& procs = Procs();
    if (!procs.CheckRDTFW(port, work_.data())) return false;
    // The wait of 4 seconds comes before vendor commands are re-enabled, and the result of that
    // enable is not checked.
    platform::Sleep(4000);
    procs.VP_EnableVendorCmd(port, 1);
    std::memset(sector_.data(), 0, sector_.size());
    // An unreadable status marks the item as passed. A sector without the "SORT" tag, or with byte
    // 4 equal to 7, marks it failed, but the drive still passes.
    if (!procs.VP_PROC_GetRDTStatus(port, sector_.data())) {
        State(kCheckRdtFw, 1);
        return true;
    }
    const std::uint8_t* s = sector_.data();
    TraceOut("%08X - %02X,%02X,%02X,%02X,%02X,%02X,%02X,%02X,%02X,%02X,%02X,%02X,%02X,%02X,%02X,%02X \n", 0, s[0], s[1],
             s[2], s[3], s[4], s[5], s[6], s[7], s[8], s[9], s[10], s[11], s[12], s[13], s[14], s[15]);
    if (std::memcmp(s, "SORT", 4) != 0) {
        TraceOut("VP PROC_SORT_STATUS return no log \n");
        State(kCheckRdtFw, -1);
    } else if (s[4] == 7) {
        TraceOut("Load pattern Fail!\n");
        State(kCheckRdtFw, -1);
    } else {
        TraceOut("Load pattern Pass!\n");
        State(kCheckRdtFw, 1);
    }
    return true;
}

void Worker::SortConnectionStep() {
    Status("Loading Sorting FW...");
    ClearWork();
    if (!Procs().VP_JumpToSorting(p_.port, work_.data())) {
        TraceOut("######### - VP_JumpToSorting!\n");
        State(kSortConnection, -1);
        return;
    }
    TraceOut("GO SortingSATALine \n");
    // An atomic_ref store is used because the global is a plain variable that other threads may
    // also access.
    std::atomic_ref(g_ucRdtStatus).store(1);
    Status("Sort Connection Mode");
    State(kSortConnection, 3);
}

std::uint32_t Worker::End() {
    // The timer is killed before the outcome is taken. The hook lets tests act between those two
    // steps.
    if (p_.timers != nullptr) p_.timers->KillTimer(g_DeviceTimerID[p_.device]);
    if (g_beforeOutcome) g_beforeOutcome(p_.device);
    // When the outcome is already taken, neither the record nor the slot is touched.
    if (!TakeOutcome(p_.device)) return kThreadExitTerminated;
    if (failed_) {
        StoreField(info_.iErrorCode, failCode_);
        StoreField(info_.iFailItem, failCode_);
        StoreField(info_.iStatus, kPortFail);
        StoreField(info_.iResult, -1);
        char text[96];
        // A code outside the item table uses row 0 for its text, and so does a failure that set no
        // code.
        const int row = failCode_ >= 0 && failCode_ < kMPItemCount ? failCode_ : 0;
        std::snprintf(text, sizeof text, "(%s) %s Fail", g_MPItemTable[row].sCode, g_MPItemTable[row].sItemName);
        slot_.status = text;
        slot_.colour = forms::kColourFail;
    } else {
        StoreField(info_.iStatus, kPortPass);
        StoreField(info_.iResult, 1);
        slot_.status = "Pass";
        slot_.colour = forms::kColourPass;
    }
    slot_.progress = 100;
    Show();
    return kThreadExitDone;
}

}  // namespace

std::uint32_t DeviceMPThread(ThreadParam& param) {
    // A port or device out of range returns "done" without touching any state.
    if (param.port < 0 || param.port >= 128 || param.device < 0 || param.device >= 16) return kThreadExitDone;
    Worker worker(param);
    return worker.Run();
}

void ResetOutcome(int device) {
    if (device >= 0 && device < 16) g_outcomes[device].store(kIdle);
}

bool TakeOutcome(int device) {
    if (device < 0 || device >= 16) return false;
    // The loop yields while Run is resetting the record. The weak exchange may fail spuriously,
    // and the loop simply retries it. Idle or Open becomes Taken, so only one caller gets true per
    // reset.
    for (;;) {
        int state = g_outcomes[device].load();
        if (state == kTaken) return false;
        if (state == kStarting) {
            std::this_thread::yield();
            continue;
        }
        if (g_outcomes[device].compare_exchange_weak(state, kTaken)) return true;
    }
}

void SetBeforeOutcomeHook(std::function<void(int device)> hook) {
    g_beforeOutcome = std::move(hook);
}

void SetWorkerCreationHook(std::function<bool(int device)> hook) {
    g_workerCreation = std::move(hook);
}

bool WorkerCreationAllowed(int device) {
    // With no hook installed, every device may have a worker.
    return !g_workerCreation || g_workerCreation(device);
}

void SetSlotObserver(std::function<void(int device, const DeviceSlot& slot)> observer) {
    g_slotObserver = std::move(observer);
}

}  // namespace app
