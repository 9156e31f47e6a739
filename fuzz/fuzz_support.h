// Shared pieces of the libFuzzer targets: a quiet trace, a virtual clock (every wait returns at
// once) and a scratch folder of the process's own under /dev/shm (or the temporary folder), never
// left behind.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/trace_sink.h"
#include "transport/drive_claims.h"

namespace fuzz {

// Call at the top of every input: silences the trace and installs the virtual clock once.
inline void Quiet() {
    static const bool done = [] {
        platform::TraceToNothing();
        static platform::VirtualClock clock;
        static platform::ScopedClock scoped(clock);
        return true;
    }();
    (void)done;
}

// Removes the scratch folders whose process has ended ("qv_fuzz_<tag>_<pid>" under `base`): a
// target that aborts or crashes (a finding) runs no exit handler, so the next start clears up.
inline void RemoveStaleScratch(const std::filesystem::path& base) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(base, ec)) {
        const std::string name = entry.path().filename().string();
        const std::size_t cut = name.rfind('_');
        if (name.rfind("qv_fuzz_", 0) != 0 || cut == std::string::npos || cut + 1 == name.size()) continue;
        const std::string pid = name.substr(cut + 1);
        if (pid.find_first_not_of("0123456789") != std::string::npos || pid.size() > 9) continue;
        const auto id = static_cast<pid_t>(std::stol(pid));
        if (id == ::getpid() || ::kill(id, 0) == 0 || errno != ESRCH) continue;
        std::error_code e;
        std::filesystem::remove_all(entry.path(), e);
    }
}

// A scratch folder of this process, created once; removed when the process exits, and by the next
// start when it does not (see RemoveStaleScratch).
inline const std::filesystem::path& Scratch(std::string_view tag) {
    static const std::filesystem::path folder = [tag] {
        std::error_code ec;
        std::filesystem::path base = "/dev/shm";
        if (!std::filesystem::is_directory(base, ec)) base = std::filesystem::temp_directory_path();
        RemoveStaleScratch(base);
        auto p = base / ("qv_fuzz_" + std::string(tag) + "_" + std::to_string(::getpid()));
        std::filesystem::create_directories(p, ec);
        static const std::filesystem::path removeAtExit = p;
        std::atexit([] {
            std::error_code e;
            std::filesystem::remove_all(removeAtExit, e);
        });
        return p;
    }();
    return folder;
}

inline std::string_view Text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Aborts with `what` when a checked property does not hold (libFuzzer reports the input).
inline void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "property failed: %s\n", what);
        std::abort();
    }
}

// Holds the claim of the drive reached by `path` for the target's life, as a run holds its drives:
// each command to it then passes the check where commands leave without a lock-file operation.
inline void HoldDriveClaim(std::string_view path) {
    static std::vector<transport::ClaimHold> holds;
    platform::LockAttempt attempt;
    holds.push_back(transport::ClaimHold::Take(path, &attempt));
    Check(holds.back().Held(), "the fuzzed drive's claim");
}

}  // namespace fuzz
