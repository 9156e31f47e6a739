// Vellumin's TMyThread (vellumin::TMyThread; Kestrane's panel thread of that name is in
// app/panel_thread.h), the drive's report thread: the bad-block statistics, the UART log and, in
// save-all mode, their report sections. It starts when created; the refresh keeps one per device
// index. Destroying it asks it to stop and waits (serving events on the GUI thread): a thread stopped
// early still finishes its bad-block report, leaves the UART reading at its next pass and runs its
// last steps.
//
// Reports: the two paths are the reports' pending names (report_files.h). Once the UART reading has
// ended the thread gives both their final names; a UART report cut short by a stop (or by a "not
// ready" after EndAtNotReady) is removed instead, as it would not hold the drive's whole log. A report
// one of whose writes failed (a full disk) is removed too, and a message names it and the reason.
//
// Threads: the thread gets the two report paths and the save-all switch when it is made and reads
// none of those globals (device_state.h says what else it touches). Its last step, a synchronised
// call, ends save-all mode on the GUI thread (g_nSaveAllMode := 0) before it shows the UART log.
// The memos, the gauge and the messages change only inside its synchronised calls.
// Claims: the refresh hands the thread its hold on the drive's claim; the thread lets it go once it has
// sent its last command (the UART log's end).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "transport/drive_claims.h"

namespace forms {
class WorkerThread;
}

namespace vellumin {

class TMainForm;

class TMyThread {
  public:
    // `systemInfoPath` (null: none) and `uartLogPath` are the save-all refresh's two reports;
    // `saveAllMode` is g_nSaveAllMode when the thread is made (1: write the report sections).
    // `claim` holds the drive's claim until the thread is done with the drive.
    TMyThread(TMainForm* form, const char* systemInfoPath, std::string uartLogPath, std::int32_t saveAllMode,
              std::uint8_t device, transport::ClaimHold claim = {});
    virtual ~TMyThread();
    TMyThread(const TMyThread&) = delete;
    TMyThread& operator=(const TMyThread&) = delete;

    bool Finished() const;
    // Save-all mode: the thread writes reports until its end.
    bool SavesReports() const { return saveAll_; }
    // The program is closing: the UART log is still read to its end while the drive answers chunks,
    // but a "not ready" ends the reading (nobody waits for a drive that may never be ready). Any thread.
    void EndAtNotReady() { endAtNotReady_ = true; }
    const std::string& SummaryText() const { return summary_; }
    const std::string& DetailText() const { return detail_; }
    const std::string& UartText() const { return uart_; }

  private:
    void Execute();
    void GetBadBlockReport();
    void ShowBadBlockSummary();
    void ShowBadBlockDetail();
    void ShowUartLog();
    void ParseUartLogInfo();
    void WriteUartLogToFile(const char* chunk);
    // Save-all mode: the reports take their final names (an unfinished UART report is removed).
    void FinishReports();

    TMainForm* form_;
    std::uint8_t device_;
    std::string summary_, detail_, uart_;
    std::string systemInfoPath_;
    std::string uartLogPath_;
    bool saveAll_;
    bool uartWhole_ = false;  // the UART reading ended at the drive's end marker or a failure, not cut short
    std::atomic<bool> endAtNotReady_{false};
    transport::ClaimHold claim_;
    std::unique_ptr<forms::WorkerThread> worker_;
};

}  // namespace vellumin
