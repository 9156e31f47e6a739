// Loading and saving the whole settings file through the INI engine and every section.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Runs every section reader with `path` on the engine's text, in the load order: Setting, TestItems,
// DeviceSetting, FlashSetting, FwSetting, RDSetting, RDT.
void ReadIniSections(const char* path);

// Runs every section writer with `path` on the engine's text, in the save order: Setting, TestItems,
// DeviceSetting, FlashSetting, FwSetting, RDT (RDSetting has none).
void WriteIniSections(const char* path);

// Loads `path` into the engine's main text, then runs every section reader. A missing file leaves every
// record at its defaults.
void ReadIniAll(const char* path);

// Runs every section writer on the main text, then SaveChangedKeys(path, the main text as it stood
// before): the file as last loaded, plus every set since, is what the writers' values are compared with.
[[nodiscard]] bool WriteIniAll(const char* path);

// Each section and key the section writers put into a text (the keys the records hold), found by
// running them on an empty main text; the main text is put back.
std::vector<std::pair<std::string, std::string>> RecordKeys();

// Why the settings file at `path` is not to be taken, or nothing: it is larger than a settings file
// may hold (settings::ini::kMaxFileBytes; its size and the bound), it has more than one name (a hard
// link, which no save keeps: platform::WriteFileAtomic), it cannot be read (the system's
// reason), or it would be read otherwise than a person reads it (settings::ini::ProblemOfText), or a
// section or key differs only in case from one of RecordKeys or `alsoRead` (the caller's own keys).
// A missing file has no problem.
std::optional<std::string> SettingsFileProblem(const char* path,
                                               std::vector<std::pair<std::string, std::string>> alsoRead = {});

// Sets on `path`, as the file is at that moment, the keys whose values in the engine's main text
// differ from `before`, and every key of the main text the file lacks, in one atomic replace: a key
// another writer put into the file meanwhile stays, and every line with no such key is kept. A missing
// file is so created whole. True when the file holds them (nothing to write included); on false the
// file is untouched and the main text goes back to `before`, so the changes stay pending, and errno
// tells why: also when the file exists but cannot be read (EFBIG: larger than a settings file may
// be), EILSEQ, with the reason in `refused`, when it is not to be written with the keys set or
// added (settings::ini::ProblemOfWrite: a key it holds in another case only among them), and ENOLCK,
// with the reason in `refused`, when its lock is not taken within platform::kFileLockWaitMs.
// On a file that is there the serial-number counter ([DeviceSetting] SerialNum) is neither set, added
// nor emptied: its one writer is START's step (app/main_form.h TMainForm::StepSerialCounter). The
// main text keeps the counter `before` has (or none).
// No settings file is ever written whole from a text loaded earlier. The file is read, changed and
// written back under its lock (platform/file_lock.h FileLockHold), as by SetKeysOnFile and a
// counter's reservation (ini_counter.h).
[[nodiscard]] bool SaveChangedKeys(const char* path, const std::string& before, std::string* refused = nullptr);

// Sets `values` (key, value) of `section` on `path` as the file is at that moment, and every key of
// the engine's main text the file lacks (a missing file is so created whole), in one atomic replace;
// on a file that is there, never the serial-number counter (as SaveChangedKeys). False, with the file
// untouched and errno (and `refused`) telling why, as for SaveChangedKeys. The main text is not changed.
[[nodiscard]] bool SetKeysOnFile(const char* path, std::string_view section,
                                 const std::vector<std::pair<std::string, std::string>>& values,
                                 std::string* refused = nullptr);
