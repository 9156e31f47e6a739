/*
 * Formats texts the run shows: the elapsed time, and the box for a file that cannot be saved,
 * which picks its explanation from the errno value and the refusal text.
 */
#include "app/run_text.h"

#include <cerrno>
#include <cstring>

namespace app {

// Units that are zero are left out: 3725 seconds gives "1 Hour 2 Min 5 Sec", 3600 gives "1 Hour "
// with a trailing space, and 0 gives an empty string.
std::string ElapsedText(std::uint64_t seconds) {
    const std::uint64_t hours = seconds / 3600;
    const std::uint64_t minutes = seconds / 60 % 60;
    const std::uint64_t rest = seconds % 60;
    std::string text;
    if (hours != 0) text += std::to_string(hours) + " Hour ";
    if (minutes != 0) text += std::to_string(minutes) + " Min ";
    if (rest != 0) text += std::to_string(rest) + " Sec";
    return text;
}

std::string CannotWriteText(const std::string& what, const std::string& path, int error) {
    std::string text = what + " cannot be written: " + path;
    // EMLINK gets its own explanation; any other nonzero error is shown through strerror, and 0
    // adds nothing.
    if (error == EMLINK) {
        return text +
               ": it has more than one name (a hard link), and a save would replace it under this name only: the "
               "other names would keep the old file. Nothing was written to it. To share one file, link it by a "
               "symbolic link (ln -s).";
    }
    if (error != 0) text += std::string(" (") + std::strerror(error) + ")";
    return text + ".";
}

std::string CannotWriteText(const std::string& what, const std::string& path, int error, const std::string& refusal) {
    // An empty refusal falls back to the errno wording; otherwise the refusal is shown, and only
    // ENOLCK skips the request to correct the file.
    if (refusal.empty()) return CannotWriteText(what, path, error);
    // The file's lock, held past its bound (platform/file_lock.h FileLockHold): the file is fine.
    if (error == ENOLCK) return what + " cannot be written: " + path + ": " + refusal + ".\nNothing was written to it.";
    return what + " cannot be written: " + path + ": " + refusal +
           ".\nNothing was written to it. Correct the file as said: each section and key spelled once, as the "
           "program reads it.";
}

}  // namespace app
