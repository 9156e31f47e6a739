// Writes whole files on a thread of its own, so that creating many small files (the parse's page
// dumps) overlaps the drive's reads instead of adding to them. Files are written in the order given;
// Finish and the destructor wait until every one is written. A file that cannot be written is removed
// and noted in the failures the writer was given; the files after it are still written.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/write_failures.h"

namespace sorting {

class BackgroundFileWriter {
  public:
    explicit BackgroundFileWriter(platform::WriteFailures& failures) : failures_(failures) {}
    ~BackgroundFileWriter();
    BackgroundFileWriter(const BackgroundFileWriter&) = delete;
    BackgroundFileWriter& operator=(const BackgroundFileWriter&) = delete;

    // Queues `data` for `path` (created or replaced). Waits while many files are queued.
    void Write(std::string path, std::span<const std::uint8_t> data);
    // Returns once every queued file is written.
    void Finish();

  private:
    struct Job {
        std::string path;
        std::vector<std::uint8_t> data;
    };
    void Loop();

    // Write waits while this many files are queued.
    static constexpr std::size_t kQueueMax = 64;
    platform::WriteFailures& failures_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> jobs_;
    bool busy_ = false;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace sorting
