#include "settings/ini_all.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

#include "platform/file_lock.h"
#include "platform/files.h"
#include "settings/ini_engine.h"
#include "settings/ini_sections.h"
#include "settings/ini_text.h"
#include "transport/trace.h"

namespace {

// The file's text as it is now (carriage returns dropped): empty when there is no file, nothing when
// something that is not a readable regular file stands at its name (errno tells why).
std::optional<std::string> CurrentText(const char* path) {
    if (path == nullptr || *path == '\0') {
        errno = ENOENT;
        return std::nullopt;
    }
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (status.type() == std::filesystem::file_type::not_found) return std::string();
    if (!std::filesystem::is_regular_file(status)) {
        errno = std::filesystem::is_directory(status) ? EISDIR : ec ? ec.value() : EINVAL;
        return std::nullopt;
    }
    errno = 0;
    const auto bytes = platform::ReadWholeFile(path);
    if (!bytes) {
        if (errno == 0) errno = EIO;
        return std::nullopt;
    }
    return settings::ini::DropCarriageReturns(*bytes);
}

// The file's text for a writer: as CurrentText, and nothing (EILSEQ) when the text has a problem.
std::optional<std::string> TextToWrite(const char* path) {
    auto text = CurrentText(path);
    if (text && settings::ini::ProblemOfText(*text)) {
        errno = EILSEQ;
        return std::nullopt;
    }
    return text;
}

// The lock of the file at `path` while the object lives (none for no path): every read, change and
// write back of the settings file is made under it, and so is a counter's (ini_counter.h), so a number
// another program reserved meanwhile is never put back.
class HeldFileLock {
  public:
    explicit HeldFileLock(const char* path) {
        if (path != nullptr && *path != '\0') held_ = std::unique_lock(lock_.emplace(platform::FileLock(path)));
    }

  private:
    std::optional<platform::NamedLock> lock_;
    std::unique_lock<platform::NamedLock> held_;
};

// `updated` onto `path` when it differs from `current`; false (errno) when the write fails.
bool Replace(const char* path, const std::string& current, const std::string& updated) {
    return updated == current || platform::WriteFileAtomic(path, settings::ini::ToCrLf(updated));
}

constexpr const char* kCounterSection = "DeviceSetting";

// The keys START advances under the file's lock (ini_counter.h): written otherwise only over the value
// they were last known to hold.
bool IsCounterKey(std::string_view section, std::string_view key) {
    return section == kCounterSection && key == "SerialNum";
}

}  // namespace

void ReadIniSections(const char* path) {
    ReadIniSetting(path);
    ReadIniTestItems(path);
    ReadIniDeviceSetting(path);
    ReadIniFlashSetting(path);
    ReadIniFwSetting(path);
    ReadIniRDSetting(path);
    ReadIniRDT(path);
}

void WriteIniSections(const char* path) {
    WriteIniSetting(path);
    WriteIniTestItems(path);
    WriteIniDeviceSetting(path);
    WriteIniFlashSetting(path);
    WriteIniFwSetting(path);
    WriteIniRDT(path);
}

void ReadIniAll(const char* path) {
    IniLoadFile(path);
    ReadIniSections(path);
}

bool WriteIniAll(const char* path) {
    const std::string before = IniMainText();
    WriteIniSections(path);
    return SaveChangedKeys(path, before);
}

std::vector<std::pair<std::string, std::string>> RecordKeys() {
    const std::string saved = IniMainText();
    IniUseMainText("");
    WriteIniSections("");
    auto keys = settings::ini::SectionKeys(IniMainText());
    IniUseMainText(saved);
    return keys;
}

std::optional<std::string> SettingsFileProblem(const char* path,
                                               std::vector<std::pair<std::string, std::string>> alsoRead) {
    errno = 0;
    const auto text = CurrentText(path);
    if (!text) return std::string("it cannot be read (") + std::strerror(errno != 0 ? errno : EIO) + ")";
    if (auto problem = settings::ini::ProblemOfText(*text)) return problem;
    std::vector<std::pair<std::string, std::string>> names = RecordKeys();
    names.insert(names.end(), alsoRead.begin(), alsoRead.end());
    return settings::ini::NameNearMiss(*text, names);
}

bool SaveChangedKeys(const char* path, const std::string& before) {
    const std::string after = IniMainText();
    const HeldFileLock lock(path);
    errno = 0;
    const std::optional<std::string> file = TextToWrite(path);
    int error = errno;
    bool changed = false;
    std::string updated = file.value_or(std::string());
    std::vector<std::pair<std::string, std::string>> counterKept;  // the counter's value last known
    for (const auto& [section, key] : settings::ini::SectionKeys(after)) {
        const auto value = settings::ini::FindValue(after, section, key);
        const auto known = settings::ini::FindValue(before, section, key);
        if (!value || known == value) continue;
        // The serial-number counter moves from the value the file still holds only: a number another
        // program's START took since it was last read or written is never put back.
        if (file && IsCounterKey(section, key)) {
            const auto inFile = settings::ini::FindValue(*file, section, key);
            if (inFile && known && *inFile != *known) {
                TraceOut("######### - %s=%.*s kept in %s: it moved from %.*s since it was read\n", key.c_str(),
                         static_cast<int>(inFile->size()), inFile->data(), path, static_cast<int>(known->size()),
                         known->data());
                counterKept.emplace_back(key, std::string(*known));
                continue;
            }
        }
        changed = true;
        settings::ini::SetValue(updated, section, key, *value);
    }
    // The text keeps the value last known for a counter not written: it is still to be saved, and is
    // kept again while the file holds another.
    for (const auto& [key, known] : counterKept) IniSetString(kCounterSection, key.c_str(), known.c_str(), path);
    if (!file && !changed) return true;  // nothing to write where nothing can be read
    if (file) {
        settings::ini::AddMissingKeys(updated, after);
        errno = 0;
        if (Replace(path, *file, updated)) return true;
        error = errno;
    }
    TraceOut("######### - WriteIniAll %s fail!\n", path != nullptr ? path : "");
    IniUseMainText(before);  // what did not reach the file is still to be saved
    errno = error != 0 ? error : EIO;
    return false;
}

bool SetKeysOnFile(const char* path, std::string_view section,
                   const std::vector<std::pair<std::string, std::string>>& values) {
    const auto oneLine = [](std::string_view s) { return s.find_first_of("\r\n") == std::string_view::npos; };
    for (const auto& [key, value] : values) {
        if (!oneLine(section) || !settings::ini::IsUsableKey(key) || !oneLine(value)) {
            errno = EINVAL;
            return false;
        }
    }
    const HeldFileLock lock(path);
    errno = 0;
    const std::optional<std::string> file = TextToWrite(path);
    int error = errno;
    if (file) {
        std::string updated = *file;
        for (const auto& [key, value] : values) settings::ini::SetValue(updated, section, key, value);
        settings::ini::AddMissingKeys(updated, IniMainText());
        errno = 0;
        if (Replace(path, *file, updated)) return true;
        error = errno;
    }
    errno = error != 0 ? error : EIO;
    return false;
}
