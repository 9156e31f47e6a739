/*
 * Runs whole-file writes on one worker thread that the first Write starts. Write queues jobs and
 * Loop writes them in order. Finish and the destructor wait on the one condition variable, which
 * every change to the queue or to busy_ signals.
 */
#include "sorting/file_writer.h"

#include <cerrno>

#include "platform/files.h"
#include "transport/trace.h"

namespace sorting {

BackgroundFileWriter::~BackgroundFileWriter() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void BackgroundFileWriter::Write(std::string path, std::span<const std::uint8_t> data) {
    std::unique_lock lock(mutex_);
    // The worker starts lazily, so a writer that never writes never owns a thread.
    if (!thread_.joinable()) thread_ = std::thread([this] { Loop(); });
    changed_.wait(lock, [this] { return jobs_.size() < kQueueMax; });
    jobs_.push_back({std::move(path), std::vector<std::uint8_t>(data.begin(), data.end())});
    changed_.notify_all();
}

void BackgroundFileWriter::Finish() {
    std::unique_lock lock(mutex_);
    // busy_ covers the job Loop has popped but not yet written; an empty queue alone would let
    // Finish return too early.
    changed_.wait(lock, [this] { return jobs_.empty() && !busy_; });
}

void BackgroundFileWriter::Loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
        // Reached only with stop_ set, so the destructor's join still waits for every queued file.
        if (jobs_.empty()) return;  // stopping with nothing left
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        busy_ = true;
        changed_.notify_all();
        // The mutex is released during the disk write so Write can keep queueing.
        lock.unlock();
        if (!WriteRawFile(job.path.c_str(), job.data.data(), job.data.size())) {
            const int error = errno;
            failures_.Note(platform::InProgramFolder(job.path).string(), error);
        }
        lock.lock();
        busy_ = false;
        changed_.notify_all();
    }
}

}  // namespace sorting
