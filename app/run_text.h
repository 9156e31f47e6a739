// Texts of the run that need no window: the elapsed time and what a file the run could not write says.
#pragma once

#include <cstdint>
#include <string>

namespace app {

// "<h> Hour <m> Min <s> Sec", each part only when it is not 0 ("" for 0 seconds).
std::string ElapsedText(std::uint64_t seconds);

// "<what> cannot be written: <path> (<reason of errno `error`>)." - the reason left out for 0; for
// EMLINK (a file with more than one name, which no save replaces) why, and that a symbolic link shares it.
std::string CannotWriteText(const std::string& what, const std::string& path, int error);
// As above, but when `refusal` is set (the write was refused for the file's text, which would
// otherwise be read differently at the next start): "<what> cannot be written: <path>: <refusal>.",
// that nothing was written to it, and what to do; for ENOLCK (its lock was not taken within its
// bound, platform/file_lock.h) the refusal and that nothing was written to it.
std::string CannotWriteText(const std::string& what, const std::string& path, int error, const std::string& refusal);

}  // namespace app
