#include "settings/ini_all.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/file_lock.h"
#include "platform/files.h"
#include "settings/ini_engine.h"
#include "settings/ini_sections.h"
#include "settings/ini_text.h"
#include "transport/trace.h"

namespace {

// The size of the file at `path` when it is more than a settings file may hold, else nothing.
std::optional<std::uintmax_t> TooLarge(const char* path) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size <= settings::ini::kMaxFileBytes) return std::nullopt;
    return size;
}

// The file's text as it is now (carriage returns dropped): empty when there is no file, nothing when
// something that is not a readable regular file of at most kMaxFileBytes stands at its name (errno
// tells why: EFBIG for a larger one).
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
    if (TooLarge(path)) {
        errno = EFBIG;
        return std::nullopt;
    }
    errno = 0;
    const auto bytes = platform::ReadWholeFile(path);
    if (!bytes || bytes->size() > settings::ini::kMaxFileBytes) {
        if (errno == 0) errno = bytes ? EFBIG : EIO;
        return std::nullopt;
    }
    return settings::ini::DropCarriageReturns(*bytes);
}

// `updated` onto `path` when it differs from `current`, the file's text as it is under its lock, with
// the names (section, key) set or added: false (errno) when the write fails, and false (EILSEQ, the
// reason in `refused`) when `current` is not to be written with those names (ProblemOfWrite), so no
// write leaves a file the next reader refuses.
bool Replace(const char* path, const std::string& current, const std::string& updated,
             const std::vector<std::pair<std::string, std::string>>& names, std::string* refused) {
    if (updated == current) return true;
    if (auto problem = settings::ini::ProblemOfWrite(current, names)) {
        TraceOut("######### - %s is not written: %s\n", path, problem->c_str());
        if (refused != nullptr) *refused = std::move(*problem);
        errno = EILSEQ;
        return false;
    }
    return platform::WriteFileAtomic(path, settings::ini::ToCrLf(updated));
}

constexpr const char* kCounterSection = "DeviceSetting";
constexpr const char* kCounterKey = "SerialNum";

// The serial-number counter, which on a settings file that is there has one writer: START's step
// under the file's lock (app/main_form_serial.cpp TMainForm::StepSerialCounter).
bool IsCounterKey(std::string_view section, std::string_view key) {
    return section == kCounterSection && key == kCounterKey;
}

bool FileThere(const char* path) {
    std::error_code ec;
    return std::filesystem::status(path, ec).type() != std::filesystem::file_type::not_found;
}

// The lock of `path` taken within its bound; when it is not, false with errno ENOLCK and the reason in
// `refused`.
bool LockTaken(std::optional<platform::FileLockHold>& lock, const char* path, std::string* refused) {
    if (path == nullptr || *path == '\0') return true;  // CurrentText refuses it
    if (lock.emplace(path).Held()) return true;
    TraceOut("######### - %s is not written: %s\n", path, lock->Why().c_str());
    if (refused != nullptr) *refused = lock->Why();
    errno = ENOLCK;
    return false;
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
    if (path != nullptr && *path != '\0') {
        if (const auto size = TooLarge(path)) {
            return "it is too large for a settings file: " + std::to_string(*size) + " bytes, more than the " +
                   std::string(settings::ini::kMaxFileSizeText) + " a settings file may hold";
        }
        // No write replaces such a file (platform::WriteFileAtomic): it would part the names.
        std::error_code ec;
        const std::uintmax_t names = std::filesystem::hard_link_count(path, ec);
        if (!ec && names > 1) {
            return "it has " + std::to_string(names) +
                   " names (hard links): a save replaces the file under one name only and the other names keep the "
                   "old one, so the stations that share it would each go on with a settings file and a serial "
                   "number counter of their own. To share one settings file, link it by a symbolic link (ln -s)";
        }
    }
    errno = 0;
    const auto text = CurrentText(path);
    if (!text) return std::string("it cannot be read (") + std::strerror(errno != 0 ? errno : EIO) + ")";
    if (auto problem = settings::ini::ProblemOfText(*text)) return problem;
    std::vector<std::pair<std::string, std::string>> names = RecordKeys();
    names.insert(names.end(), alsoRead.begin(), alsoRead.end());
    return settings::ini::NameNearMiss(*text, names);
}

bool SaveChangedKeys(const char* path, const std::string& before, std::string* refused) {
    const std::string after = IniMainText();
    std::optional<platform::FileLockHold> lock;
    if (!LockTaken(lock, path, refused)) {
        IniUseMainText(before);  // what did not reach the file is still to be saved
        errno = ENOLCK;
        return false;
    }
    errno = 0;
    const std::optional<std::string> file = CurrentText(path);
    int error = errno;
    const bool there = file && FileThere(path);
    bool changed = false;
    std::string updated = file.value_or(std::string());
    // Every key of the main text is set, or added (AddMissingKeys) when the file lacks it; on a file
    // that is there, never the counter.
    const std::vector<std::pair<std::string, std::string>> names = settings::ini::SectionKeys(after);
    // One lookup per key, not a walk through the text per key: a large file is saved in time.
    const settings::ini::ValueIndex afterValues(after);
    const settings::ini::ValueIndex beforeValues(before);
    for (const auto& [section, key] : names) {
        const auto value = afterValues.Find(section, key);
        const auto known = beforeValues.Find(section, key);
        if (!value || known == value || (there && IsCounterKey(section, key))) continue;
        changed = true;
        settings::ini::SetValue(updated, section, key, *value);
    }
    if (there) {
        // The text keeps the counter as the file was last known to hold it.
        std::string text = IniMainText();
        if (const auto known = settings::ini::FindValue(before, kCounterSection, kCounterKey)) {
            settings::ini::SetValue(text, kCounterSection, kCounterKey, *known);
        } else {
            settings::ini::EraseKey(text, kCounterSection, kCounterKey);
        }
        IniUseMainText(text);
    }
    if (!file && !changed) return true;  // nothing to write where nothing can be read
    if (file) {
        std::string adding = after;
        if (there) settings::ini::EraseKey(adding, kCounterSection, kCounterKey);
        settings::ini::AddMissingKeys(updated, adding);
        errno = 0;
        if (Replace(path, *file, updated, names, refused)) return true;
        error = errno;
    }
    TraceOut("######### - WriteIniAll %s fail!\n", path != nullptr ? path : "");
    IniUseMainText(before);  // what did not reach the file is still to be saved
    errno = error != 0 ? error : EIO;
    return false;
}

bool SetKeysOnFile(const char* path, std::string_view section,
                   const std::vector<std::pair<std::string, std::string>>& values, std::string* refused) {
    const auto oneLine = [](std::string_view s) { return s.find_first_of("\r\n") == std::string_view::npos; };
    for (const auto& [key, value] : values) {
        if (!oneLine(section) || !settings::ini::IsUsableKey(key) || !oneLine(value)) {
            errno = EINVAL;
            return false;
        }
    }
    const std::string mainText = IniMainText();
    std::vector<std::pair<std::string, std::string>> names = settings::ini::SectionKeys(mainText);
    for (const auto& [key, value] : values) names.emplace_back(section, key);
    std::optional<platform::FileLockHold> lock;
    if (!LockTaken(lock, path, refused)) return false;
    errno = 0;
    const std::optional<std::string> file = CurrentText(path);
    int error = errno;
    if (file) {
        const bool there = FileThere(path);
        std::string updated = *file;
        std::string adding = mainText;
        // On a file that is there the counter is neither set nor added (it has one writer).
        if (there) settings::ini::EraseKey(adding, kCounterSection, kCounterKey);
        for (const auto& [key, value] : values) {
            if (!(there && IsCounterKey(section, key))) settings::ini::SetValue(updated, section, key, value);
        }
        settings::ini::AddMissingKeys(updated, adding);
        errno = 0;
        if (Replace(path, *file, updated, names, refused)) return true;
        error = errno;
    }
    errno = error != 0 ? error : EIO;
    return false;
}
