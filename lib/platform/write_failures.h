// What the file writes of one operation met: the first write that failed (its file and the system's
// reason) and how many failed. The writers of one operation (a result parse's reports and dumps, a
// fetch's analysis files on every drive's worker, a save's reports) note their failures here, and the
// operation then shows one box with Message(). Any thread may note; the record is locked.
#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>

namespace platform {

// "Cannot write the file "<path>": <the system's reason>." (errno 0 is taken as EIO).
std::string WriteFailureText(const std::string& path, int error);

class WriteFailures {
  public:
    void Note(const std::string& path, int error);
    bool Any() const;
    // "" when every write held; else WriteFailureText of the first failure, followed (when more
    // failed) by "\n<n> more files could not be written either."
    std::string Message() const;

  private:
    struct Failure {
        std::string path;
        int error = 0;
    };
    mutable std::mutex mutex_;
    std::optional<Failure> first_;
    std::size_t count_ = 0;
};

}  // namespace platform
