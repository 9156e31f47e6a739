/*
 * Runs one drive's report work on a worker thread started in the constructor: bad-block
 * statistics, then the UART log, then, in save-all mode, the completion of the reports. Drive
 * reads and file writes happen on the worker, while every memo, gauge and message change is handed
 * to Synchronize calls on the GUI thread, which read summary_, detail_ and uart_ after the worker
 * filled them. The claim on the drive is released after the last UART read and before the reports
 * are finished. The destructor requests termination and waits, so the object outlives its thread.
 */
#include "utility/report_thread.h"

#include <QPlainTextEdit>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "commands/command_sets.h"
#include "forms/controls.h"
#include "forms/ui_port.h"
#include "forms/worker_thread.h"
#include "platform/clock.h"
#include "settings/records.h"
#include "transport/trace.h"
#include "utility/bad_block_info.h"
#include "utility/device_state.h"
#include "utility/main_form.h"
#include "utility/report_files.h"
#include "utility/uart_log.h"

namespace vellumin {

TMyThread::TMyThread(TMainForm* form, const char* systemInfoPath, std::string uartLogPath, std::int32_t saveAllMode,
                     std::uint8_t device, transport::ClaimHold claim)
    : form_(form),
      device_(device),
      systemInfoPath_(systemInfoPath != nullptr ? systemInfoPath : ""),
      uartLogPath_(std::move(uartLogPath)),
      saveAll_(saveAllMode == 1),
      claim_(std::move(claim)) {
    // The lambda captures this; the worker is made in the body, after every field Execute reads
    // has been initialised.
    worker_ = std::make_unique<forms::WorkerThread>([this](forms::WorkerThread&) -> std::uint32_t {
        Execute();
        return 0;
    });
    worker_->Start();
}

TMyThread::~TMyThread() {
    // Asked to stop, never cancelled: the thread runs its last steps before the object goes.
    worker_->RequestTerminate();
    worker_->Wait();
}

bool TMyThread::Finished() const {
    return worker_->Finished();
}

void TMyThread::Execute() {
    GetBadBlockReport();
    worker_->Synchronize([this] { ShowBadBlockSummary(); });
    worker_->Synchronize([this] { ShowBadBlockDetail(); });
    ParseUartLogInfo();
    claim_.Release();  // the drive hears nothing more from this thread
    FinishReports();
    // The mode is cleared on the GUI thread, where the refresh and the save loop read it;
    // SaveDriveEnded ends the whole save when this device is the one the save waits for.
    worker_->Synchronize([this] {
        // The drive's save-all refresh ends with its thread (the next drive's waits for it).
        g_nSaveAllMode = 0;
        ShowUartLog();
        if (saveAll_) form_->SaveDriveEnded(device_);
    });
}

void TMyThread::GetBadBlockReport() {
    const BadBlockShape shape = CurrentBadBlockShape();
    BadBlockCounters counters{};
    BadBlockTotals totals{};
    std::vector<char> detail(kDetailTextBytes, 0);
    std::vector<std::uint8_t> scratch(kTableBufferBytes, 0);
    // Only a return of 1 counts as success; on failure the summary is still built from the zeroed
    // counters with ok false, the detail stays empty and nothing is appended.
    const bool ok = VP_GetBadBlockInfo(device_, scratch.data(), counters, totals, detail.data()) == 1;
    summary_ = BadBlockSummaryText(shape, ok, counters, totals);
    // BoundedStrLen stops at the buffer's end even when the reply holds no zero byte.
    detail_ = ok ? std::string(detail.data(), BoundedStrLen(detail.data(), detail.size())) : std::string();
    if (ok && saveAll_ && !systemInfoPath_.empty()) {
        AppendReportSection(systemInfoPath_.c_str(), "Bad Block Info", summary_ + "\r\n" + detail_);
    }
}

namespace {

// On the GUI thread, which writes g_nDeviceCount.
int ThreadGaugeStep(bool saveAll) {
    // In save-all mode each bad-block step adds 10 divided among the drives: with 3 drives it adds
    // 3, and with more than 10 drives it adds 0.
    return saveAll && g_nDeviceCount > 0 ? 10 / g_nDeviceCount : 10;
}

}  // namespace

void TMyThread::ShowBadBlockSummary() {
    form_->BadBlockSummaryMemo->setPlainText(QString::fromStdString(summary_));
    form_->CGauge1->SetProgress(form_->CGauge1->Progress() + ThreadGaugeStep(saveAll_));
}

void TMyThread::ShowBadBlockDetail() {
    form_->DetailedBadBlockInfoMemo->setPlainText(QString::fromStdString(detail_));
    form_->CGauge1->SetProgress(form_->CGauge1->Progress() + ThreadGaugeStep(saveAll_));
}

void TMyThread::ShowUartLog() {
    form_->UartLogMemo->setPlainText(QString::fromStdString(uart_));
    form_->CGauge1->SetProgress(form_->CGauge1->Progress() + 20);
    form_->SetGaugeColour(kGaugeLime);
    // The gauge hides only when the sum lands exactly on 100.
    if (form_->CGauge1->Progress() == 100) form_->CGauge1->hide();
}

void TMyThread::ParseUartLogInfo() {
    UartLogIo io;
    io.read = [this](std::uint8_t* reply, std::uint32_t sectors, std::uint16_t index) {
        return VC_SYS_GetUartLog(device_, reply, sectors, index);
    };
    // Either ends the reading at once: the log read is then not the drive's whole log.
    bool cutShort = false;
    // Each assignment stores the value its check returns, so cutShort tells FinishReports whether
    // a stop ended the reading; the reference to the local is used only while ReadUartLog runs.
    io.stopRequested = [this, &cutShort] { return cutShort = worker_->Terminated(); };
    io.notReadyEnds = [this, &cutShort] { return cutShort = endAtNotReady_.load(); };
    io.show = [this](const char* message) {
        const std::string text(message);
        worker_->Synchronize([&text] { forms::Ui().ShowMessage(text); });
    };
    // Outside save-all mode chunk stays unset and no UART text reaches a file.
    if (saveAll_) io.chunk = [this](const char* chunk) { WriteUartLogToFile(chunk); };
    io.sleep = [](unsigned ms) { platform::Sleep(ms); };
    uart_ = ReadUartLog(UartReadSectors(AP_FlashSet.wPageSize, AP_FlashSet.ucPlanes), io);
    // The placeholder is only for the memo; the report holds just the chunks passed to io.chunk.
    if (uart_.empty()) uart_ = "NO UART LOG INFO!";
    uartWhole_ = !cutShort;
}

void TMyThread::FinishReports() {
    if (!saveAll_) return;
    // The SystemInfo report's last section, the bad blocks, is written; the UART report is whole
    // unless the reading was cut short.
    if (!uartWhole_) DiscardReport(uartLogPath_);
    const std::string failures =
        uartWhole_ ? CompleteReports({systemInfoPath_, uartLogPath_}) : CompleteReports({systemInfoPath_});
    // Runs after every rename or removal, so the folder goes only when none of its reports remain.
    RemoveEmptyReportFolder(systemInfoPath_);
    if (!failures.empty()) worker_->Synchronize([this, &failures] { form_->ReportSaveFailures(failures); });
}

void TMyThread::WriteUartLogToFile(const char* chunk) {
    // Keeps a copy of the latest chunk for the device, cut to one byte under the buffer and
    // zero-terminated by the memset; the whole chunk still goes to the report.
    if (device_ < g_DeviceInfo.size()) {
        char* kept = g_DeviceInfo[device_].sUartLogChunk;
        std::memset(kept, 0, kUartLogChunkBytes);
        std::strncpy(kept, chunk, kUartLogChunkBytes - 1);
    }
    AppendReportText(uartLogPath_, chunk);
}

}  // namespace vellumin
