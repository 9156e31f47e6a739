/*
 * Holds the process-wide table of device backends and the default answers of DeviceBackend's
 * optional operations, each of which says "not supported" or lists nothing. Every change to the
 * table happens under g_mutex and bumps g_generation. Each thread keeps its own copy of the table
 * and copies it again only when the generation has moved, so lookups take no lock. A lookup picks
 * the backend of the longest prefix the path begins with, and otherwise the system backend, which
 * is made as a LinuxBackend on first use. ScopedBackends saves the whole table and puts it back
 * when it ends.
 */
#include "platform/backend.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>

#include "platform/files.h"
#include "platform/linux/linux_backend.h"

namespace platform {

// The optional operations of a backend: "not supported" in one place.
std::optional<std::vector<UsbDisk>> DeviceBackend::ListUsbDisks() {
    // An empty vector, not nullopt: the listing worked and found no disks, rather than the listing
    // failing.
    return std::vector<UsbDisk>{};
}

DiskNumberResult DeviceBackend::DiskNumber(std::string_view) {
    DiskNumberResult r;
    r.error = ENOTSUP;
    return r;
}

std::vector<DiskEntry> DeviceBackend::ListDisks() {
    return {};
}

RescanResult DeviceBackend::RescanDisks() {
    RescanResult r;
    r.error = ENOTSUP;
    return r;
}

std::vector<HubInterface> DeviceBackend::ListHubs() {
    return {};
}

std::unique_ptr<UsbHub> DeviceBackend::OpenHub(std::string_view, int* error) {
    if (error != nullptr) *error = ENOTSUP;
    return nullptr;
}

std::vector<UsbDeviceNode> DeviceBackend::ListUsbDeviceNodes() {
    return {};
}

std::vector<Volume> DeviceBackend::ListVolumes() {
    return {};
}

// With no way to tell, every disk counts as the system disk.
bool DeviceBackend::IsSystemDisk(std::uint32_t, const std::filesystem::path&) {
    return true;
}

std::optional<std::string> DeviceBackend::FormatRefusal(std::uint32_t, const std::filesystem::path&) {
    return "formatting is not supported here";
}

int DeviceBackend::StartElevated(std::string_view, std::string_view, const std::filesystem::path&) {
    return kStartFailed;
}

// The key holds this process id and this object's address, so no other process or backend object
// makes the same key. For pid 4321 and path "emu:2" it is "devices of 4321/<address>: emu:2",
// which fits the 64 bytes of place.
std::string DeviceBackend::ClaimKey(std::string_view path) {
    char place[64];
    std::snprintf(place, sizeof place, "devices of %ld/%p: ", static_cast<long>(::getpid()),
                  static_cast<const void*>(this));
    return place + std::string(path);
}

void DeviceBackend::ClaimBegins(std::string_view) {}

void DeviceBackend::ClaimEnds(std::string_view) {}

std::vector<std::string> DeviceBackend::ListHidDevices() {
    return {};
}

std::unique_ptr<HidDevice> DeviceBackend::OpenHid(std::string_view, int* error) {
    if (error != nullptr) *error = ENOTSUP;
    return nullptr;
}

std::unique_ptr<HotPlugMonitor> DeviceBackend::OpenHotPlugMonitor() {
    return nullptr;
}

namespace {

struct Registry {
    std::shared_ptr<DeviceBackend> system;  // null until first use
    std::map<std::string, std::shared_ptr<DeviceBackend>, std::less<>> byPrefix;
    std::shared_ptr<DeviceBackend> listing;  // null: the system backend
};

std::mutex g_mutex;
Registry g_registry;
// Bumped under g_mutex by every change, so a thread's copy of the registry knows it is stale.
std::atomic<std::uint64_t> g_generation{1};

// The registry as the calling thread last saw it. Command blocks look their backend up here,
// without the lock and without touching shared counts, so drives on different threads never
// wait for each other in the registry; the copy is refreshed after any change.
struct ThreadView {
    // Starts at 0, and g_generation starts at 1 and only grows, so a thread's first lookup always
    // takes a copy.
    std::uint64_t generation = 0;
    Registry registry;
};
thread_local ThreadView t_view;

// To be called with g_mutex held, after every change to g_registry.
void ChangedLocked() {
    g_generation.fetch_add(1, std::memory_order_release);
}

std::shared_ptr<DeviceBackend> SystemLocked() {
    // Making the system backend counts as a change, so views copied while it was still null are
    // refreshed.
    if (!g_registry.system) {
        g_registry.system = std::make_shared<linuxos::LinuxBackend>();
        ChangedLocked();
    }
    return g_registry.system;
}

// The longest matching prefix wins. With "emu:" and "emu:a" installed, "emu:a1" goes to "emu:a" (5
// characters beat 4). With no match it falls to the system backend. The reference points into the
// caller's registry.
const std::shared_ptr<DeviceBackend>& Lookup(const Registry& r, std::string_view path) {
    const std::shared_ptr<DeviceBackend>* best = &r.system;
    std::size_t bestLength = 0;
    for (const auto& [prefix, backend] : r.byPrefix) {
        if (prefix.size() > bestLength && path.substr(0, prefix.size()) == prefix) {
            best = &backend;
            bestLength = prefix.size();
        }
    }
    return *best;
}

const Registry& ThreadRegistry() {
    if (t_view.generation != g_generation.load(std::memory_order_acquire)) {
        std::lock_guard lock(g_mutex);
        // Makes sure the copy taken next holds the system backend.
        SystemLocked();
        t_view.registry = g_registry;
        // Every bump happens under g_mutex, so the value read here matches the registry just
        // copied.
        t_view.generation = g_generation.load(std::memory_order_relaxed);
    }
    return t_view.registry;
}

}  // namespace

std::shared_ptr<DeviceBackend> SystemBackend() {
    std::lock_guard lock(g_mutex);
    return SystemLocked();
}

std::shared_ptr<DeviceBackend> BackendFor(std::string_view path) {
    return Lookup(ThreadRegistry(), path);
}

DeviceBackend& BackendForCall(std::string_view path) {
    return *Lookup(ThreadRegistry(), path);
}

std::string DeviceClaimKey(std::string_view path) {
    return BackendFor(path)->ClaimKey(path);
}

std::shared_ptr<DeviceBackend> ListingBackend() {
    std::lock_guard lock(g_mutex);
    return g_registry.listing ? g_registry.listing : SystemLocked();
}

void InstallBackend(const std::string& prefix, std::shared_ptr<DeviceBackend> backend, bool lists) {
    // An empty prefix or a null backend is ignored without a word.
    if (prefix.empty() || !backend) return;
    std::lock_guard lock(g_mutex);
    // Installing the same prefix again replaces the earlier backend.
    g_registry.byPrefix[prefix] = backend;
    if (lists) g_registry.listing = std::move(backend);
    ChangedLocked();
}

void ReplaceSystemBackend(std::shared_ptr<DeviceBackend> backend) {
    std::lock_guard lock(g_mutex);
    g_registry.system = std::move(backend);
    ChangedLocked();
}

void ResetBackends() {
    std::lock_guard lock(g_mutex);
    // Drops a replaced system backend too, so the next use makes a fresh Linux one.
    g_registry = Registry{};
    ChangedLocked();
}

struct ScopedBackends::Saved {
    Registry registry;
};

ScopedBackends::ScopedBackends() : saved_(std::make_unique<Saved>()) {
    std::lock_guard lock(g_mutex);
    saved_->registry = g_registry;
}

ScopedBackends::~ScopedBackends() {
    std::lock_guard lock(g_mutex);
    // Putting the table back bumps the generation, so threads let go of the views they copied
    // during the scope.
    g_registry = std::move(saved_->registry);
    ChangedLocked();
}

}  // namespace platform
