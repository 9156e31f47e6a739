// The bay's kept drive state (bay.h, bay_state.h, drive_state.h).
#include "emu/bay_state.h"

#include <cstdio>
#include <system_error>
#include <thread>
#include <vector>

#include "emu/bay.h"
#include "emu/uart_log.h"
#include "platform/files.h"
#include "platform/trace_sink.h"

namespace emu {

std::optional<bool> ReadKeepState(const BayConfig& config, std::string* error) {
    for (const IniSection& s : config.others) {
        if (!EqualNoCase(s.name, "Bay")) continue;
        const std::string keep = s.GetOr("KeepState", "0");
        if (keep != "0" && keep != "1") {
            if (error != nullptr) *error = "[Bay] KeepState=" + keep + " is not 0 or 1";
            return std::nullopt;
        }
        return keep == "1";
    }
    return false;
}

bool CheckDriveFiles(const DriveConfig& drive, std::string* error) {
    const auto uart = ReadUartSetup(drive, error);
    return uart && ReadUartLogFile(*uart, drive.bayFolder, error).has_value();
}

std::filesystem::path Bay::StateFile(const std::filesystem::path& folder, const Drive& drive) {
    // The path is "emu:" and the section name in lower case.
    return folder / "state" / (drive.Path().substr(4) + ".bin");
}

bool Bay::SaveState(std::string* error) {
    return WriteState(true, error);
}

bool Bay::WriteState(bool always, std::string* error, std::vector<std::string>* lost) {
    bool ok = true;
    auto fail = [&](const std::string& why) {
        if (ok && error != nullptr) *error = why;
        ok = false;
    };
    std::error_code ec;
    std::filesystem::create_directories(folder_ / "state", ec);
    if (ec) {
        fail("cannot create " + (folder_ / "state").string() + ": " + ec.message());
        if (lost != nullptr) {
            for (const auto& d : drives_) lost->push_back(d->Config().name);
        }
        return false;
    }
    for (const auto& d : drives_) {
        std::string why;
        if (d->SaveKeptState(always, &why)) continue;
        fail(why);
        if (lost != nullptr) lost->push_back(d->Config().name);
    }
    return ok;
}

void Bay::Release() {
    if (!keepState_) return;
    std::string error;
    std::vector<std::string> lost;
    if (WriteState(false, &error, &lost)) return;
    // What this program did to those drives is gone once it ends: the operator is told, traces on or off.
    std::string drives;
    for (const std::string& name : lost) drives += (drives.empty() ? "" : ", ") + name;
    const std::string line = "emu: the state of the drives of the bay " + folder_.string() +
                             " is not kept, what this program did to " + (drives.empty() ? "them" : drives) +
                             " is lost: " + error + "\n";
    std::fputs(line.c_str(), stderr);
}

void Bay::ClaimBegins(std::string_view path) {
    if (!keepState_) return;
    if (Drive* d = FindDrive(path)) d->RefreshKeptState();
}

void Bay::ClaimEnds(std::string_view path) {
    if (!keepState_) return;
    Drive* d = FindDrive(path);
    std::string error;
    if (d == nullptr || d->SaveKeptState(false, &error)) return;
    // The work stays this program's: its end writes it again, or says it is lost.
    platform::WriteTrace("emu: " + error + "; " + d->Config().name + " keeps this program's work until its end\n");
}

void Bay::KeepState() {
    for (const auto& d : drives_) d->KeepStateIn(StateFile(folder_, *d));
    RefreshState();
}

void Bay::RefreshState() {
    if (!keepState_) return;
    // Each drive powers on from its state as a drive does when the bay is switched on: all at once. A
    // drive that was left in the sorting firmware runs its whole test again at power-on, so one drive
    // after the other would keep the program from starting for many seconds.
    std::vector<std::thread> loads;
    for (const auto& d : drives_) {
        if (d->KeptStateChanged()) loads.emplace_back([drive = d.get()] { drive->RefreshKeptState(); });
    }
    for (std::thread& t : loads) t.join();
}

}  // namespace emu
