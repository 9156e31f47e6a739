#include "settings/ini_all.h"

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "platform/files.h"
#include "settings/ini_engine.h"
#include "settings/ini_sections.h"
#include "settings/ini_text.h"
#include "transport/trace.h"

namespace {

// The file's text as it is now (carriage returns dropped): empty when there is no file, nothing when
// something that is not a readable regular file stands at its name.
std::optional<std::string> CurrentText(const char* path) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (status.type() == std::filesystem::file_type::not_found) return std::string();
    if (!std::filesystem::is_regular_file(status)) return std::nullopt;
    const auto bytes = platform::ReadWholeFile(path);
    if (!bytes) return std::nullopt;
    return settings::ini::DropCarriageReturns(*bytes);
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

bool SaveChangedKeys(const char* path, const std::string& before) {
    const std::string after = IniMainText();
    bool changed = false;
    std::optional<std::string> file = path != nullptr && *path != '\0' ? CurrentText(path) : std::nullopt;
    for (const auto& [section, key] : settings::ini::SectionKeys(after)) {
        const auto value = settings::ini::FindValue(after, section, key);
        if (!value || settings::ini::FindValue(before, section, key) == value) continue;
        changed = true;
        if (file) settings::ini::SetValue(*file, section, key, *value);
    }
    if (!changed) return true;
    if (!file || !platform::WriteFileAtomic(path, settings::ini::ToCrLf(*file))) {
        const int error = errno != 0 ? errno : EIO;
        TraceOut("######### - WriteIniAll %s fail!\n", path != nullptr ? path : "");
        IniUseMainText(before);  // what did not reach the file is still to be saved
        errno = error;
        return false;
    }
    return true;
}
