/*
 * Keeps one process-wide multiset of marked paths under a single mutex. Each RunDrives records its
 * own marks and, when destroyed, erases one matching entry per mark, so a path marked by two runs
 * stays until both have ended.
 */
#include "app/run_drives.h"

#include <mutex>
#include <set>

namespace app {

namespace {

std::mutex g_lock;
std::multiset<std::string, std::less<>> g_paths;  // one entry per mark

}  // namespace

RunDrives::~RunDrives() {
    const std::lock_guard lock(g_lock);
    for (const std::string& path : paths_) {
        if (const auto it = g_paths.find(path); it != g_paths.end()) g_paths.erase(it);
    }
}

void RunDrives::Mark(std::string_view path) {
    if (path.empty()) return;
    const std::lock_guard lock(g_lock);
    paths_.emplace_back(path);
    g_paths.emplace(path);
}

bool InThisProgramsRun(std::string_view path) {
    if (path.empty()) return false;
    const std::lock_guard lock(g_lock);
    return g_paths.find(path) != g_paths.end();
}

}  // namespace app
