// Texts of the run that need no window: the elapsed time and what a file the run could not write says.
#pragma once

#include <cstdint>
#include <string>

namespace app {

// "<h> Hour <m> Min <s> Sec", each part only when it is not 0 ("" for 0 seconds).
std::string ElapsedText(std::uint64_t seconds);

// "<what> cannot be written: <path> (<reason of errno `error`>)." - the reason left out for 0.
std::string CannotWriteText(const std::string& what, const std::string& path, int error);

}  // namespace app
