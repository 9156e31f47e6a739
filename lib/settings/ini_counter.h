// A number kept in a settings file, taken from the file as it is when it is used: read, advanced and
// written back in one step under the file's lock (platform/file_lock.h), the lock every writer of the
// settings file takes (ini_all.h SaveChangedKeys and SetKeysOnFile, forms/ini_file.h IniFile). Two
// programs that share the file (one loaded the other's, or reaches it through a link), two threads, or
// an edit made by hand while a program runs, never get one value twice.
// The key is found and set as every reader and writer of the settings file finds and sets it
// (ini_text.h FindValue, SetValue): its line becomes key=value, every other line is kept, and, as
// every writer of the settings file does (ini_all.h SetKeysOnFile), every key of the engine's main
// text the file lacks is added, so a missing file is written whole; line ends are written CR LF. A
// text the rule would read otherwise than a person reads it, or that holds a name it would set or
// add in another case only (ini_text.h ProblemOfWrite), is not written (NotTaken, EILSEQ, `why` says
// it). The file is replaced at once (platform/files.h WriteFileAtomic) and read back: the value
// counts as written only when the file then holds it.
// Bounds: a file over ini::kMaxFileBytes is not read (NotTaken, EFBIG). The lock is waited for at
// most platform::kFileLockWaitMs (NotTaken, ENOLCK, `why` says it); nothing is served meanwhile.
// Threads: any thread; the caller's `advance` runs under the lock and must not wait for anything.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "settings/ini_text.h"

namespace settings {

enum class CounterTaking {
    Written,   // the file holds the advanced value
    Refused,   // `advance` refused the value read; the file is untouched
    NotTaken,  // the lock, the read or the write failed; the file is untouched
};

struct CounterResult {
    CounterTaking taking = CounterTaking::NotTaken;
    std::string read;     // the value the file held (or `missing`), once it was read
    bool inFile = false;  // the file held the key (else `read` is `missing`)
    std::string written;  // Written: the value the file holds now
    int error = 0;        // NotTaken over the file: the errno of the failed read or write
    std::string why;      // NotTaken over the lock or the file's text (EILSEQ): why, in words
};

// Under the lock of `file`: reads [section] key from the file as it is now (`missing` when the file,
// the section or the key is not there), asks `advance(read, next)` for the value to leave in its place
// (false refuses: nothing is written), writes it and reads it back. Values hold no line break (one that
// does is not written: NotTaken, EINVAL).
CounterResult AdvanceIniCounter(const std::filesystem::path& file, std::string_view section, std::string_view key,
                                std::string_view missing,
                                const std::function<bool(const std::string& read, std::string& next)>& advance);

// The value of [section] key in the file as it is now, by the same rule; nothing when the file cannot
// be read, is a text AdvanceIniCounter refuses (EILSEQ), or does not hold the key.
std::optional<std::string> ReadIniCounter(const std::filesystem::path& file, std::string_view section,
                                          std::string_view key);

}  // namespace settings
