// Loading and saving the whole settings file through the INI engine and every section.
#pragma once

#include <string>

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

// Sets on `path`, as the file is at that moment, only the keys whose values in the engine's main text
// differ from `before`, in one atomic replace: a key another writer put into the file meanwhile stays,
// and every line with no changed key is kept. A missing file is created with the changed keys. True
// when the file holds them (nothing to write included); on false the file is untouched (also when it
// exists but cannot be read) and the main text goes back to `before`, so the changes stay pending, and errno tells why.
// No settings file is ever written whole from a text loaded earlier.
[[nodiscard]] bool SaveChangedKeys(const char* path, const std::string& before);
