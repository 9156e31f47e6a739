/*
 * Collects the file-write failures of one operation under one mutex: Note keeps the first failure
 * and counts them all, and Message turns that record into one text.
 */
#include "platform/write_failures.h"

#include <cerrno>
#include <cstring>

namespace platform {

std::string WriteFailureText(const std::string& path, int error) {
    return "Cannot write the file \"" + path + "\": " + std::strerror(error != 0 ? error : EIO) + ".";
}

void WriteFailures::Note(const std::string& path, int error) {
    const std::lock_guard lock(mutex_);
    // Only the first failure is kept; errno 0 is stored as EIO, so Message never shows a zero
    // reason.
    if (!first_) first_ = Failure{path, error != 0 ? error : EIO};
    ++count_;
}

bool WriteFailures::Any() const {
    const std::lock_guard lock(mutex_);
    return count_ != 0;
}

std::string WriteFailures::Message() const {
    const std::lock_guard lock(mutex_);
    if (!first_) return "";
    std::string text = WriteFailureText(first_->path, first_->error);
    if (count_ > 1) text += "\n" + std::to_string(count_ - 1) + " more files could not be written either.";
    return text;
}

}  // namespace platform
