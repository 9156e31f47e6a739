/*
 * Builds the emulated bay from a parsed configuration and serves it as a device backend. The
 * constructor creates one Drive per drive section, wiring in the tunnel and controller that
 * DriveParts gives. It also creates one FixtureBoard with its FixtureProtocol per board, and sets
 * each slotted drive's plugged state from its slot. Lookups match a section name with letter case
 * ignored, or a path exactly. PassThrough and the disk listings first call FollowBoards, so
 * changes other processes make on shared boards are seen. While a board is shared, a thread of the
 * bay's own follows the boards and takes re-seats every kFollowMs, until LetGoOfBoards stops it.
 */
#include "emu/bay.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "emu/bay_state.h"
#include "emu/fixture_protocol.h"
#include "emu/nvme_drive_parts.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/format_script.h"

namespace emu {

namespace {

// Compares byte by byte through tolower, after a cast to unsigned char so that bytes above 127
// never reach tolower as negative values; different lengths fail at once.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// "emu:drive3" and "Drive3" both name the section Drive3.
bool Names(std::string_view wanted, const std::string& section, const std::string& path) {
    // The section name is compared with letter case ignored, the path only exactly, so
    // "EMU:drive3" matches nothing unless a section is named that way.
    return SameName(wanted, section) || wanted == path;
}

}  // namespace

DriveParts DefaultDriveParts() {
    return NvmeDriveParts();
}

// tree_ is built from config_ after config_ holds the moved-in configuration, which relies on
// config_ being declared before tree_.
Bay::Bay(BayConfig config, const DriveParts& parts, std::filesystem::path folder)
    : folder_(std::move(folder)), config_(std::move(config)), tree_(config_) {
    if (folder_.empty()) {
        // Only this bay object has these drives: no other process or bay may share its claims.
        char place[64];
        // The process id and this object's address make the key differ from any other process and
        // from any other bay alive in this process.
        std::snprintf(place, sizeof place, "bay in memory %ld/%p", static_cast<long>(::getpid()),
                      static_cast<const void*>(this));
        claimPlace_ = place;
    } else {
        // What the folder is, not how this program spells it: a bind mount is the same folder.
        struct stat st {};
        // The device and inode come from stat; if stat fails, the canonical path is the key
        // instead, so two spellings of a folder that cannot be stat-ed still meet.
        if (::stat(folder_.c_str(), &st) == 0) {
            claimPlace_ = "bay folder " + std::to_string(static_cast<unsigned long long>(st.st_dev)) + ":" +
                          std::to_string(static_cast<unsigned long long>(st.st_ino));
        } else {
            claimPlace_ = platform::CanonicalPath(folder_).string();
        }
    }
    for (std::size_t i = 0; i < config_.drives.size(); ++i) {
        // The loop index becomes the drive's index, which is also its disk number and its position
        // in formatSetups_ and drivePaths_.
        auto drive = std::make_unique<Drive>(config_.drives[i], static_cast<int>(i));
        if (parts.makeTunnel) drive->GetBridge().SetTunnel(parts.makeTunnel(config_.drives[i]));
        if (parts.makeController) drive->GetBridge().SetController(parts.makeController(config_.drives[i]));
        Drive* raw = drive.get();
        if (Controller* controller = drive->GetBridge().GetController()) {
            // The sink holds a raw pointer to the drive, which drives_ owns for the bay's
            // lifetime.
            controller->SetEventSink([raw](std::string_view event) { raw->OnControllerEvent(event); });
        }
        // A drive that asks to be unplugged goes through Unplug by its path, so the Removal
        // hot-plug event is raised just as for an outside unplug.
        raw->SetUnplugHandler([this, raw] { Unplug(raw->Path()); });
        drivePaths_.emplace_back(drive->Path(), drive.get());
        drives_.push_back(std::move(drive));
        // Errors are ignored here and fall back to a default FormatSetup; Load has already refused
        // a drive whose setup does not read, but a bay made through Create gets the defaults
        // silently.
        formatSetups_.push_back(ReadFormatSetup(config_.drives[i], nullptr).value_or(FormatSetup{}));
    }
    for (const BoardConfig& b : config_.boards) {
        auto board = std::make_shared<FixtureBoard>(b);
        auto protocol = std::make_shared<FixtureProtocol>(*this, b);
        board->SetEndpoint(protocol);
        // A drive in a slot is off the USB tree until its slot is powered.
        for (int n = 0; n < kBoardSlots; ++n) {
            const std::string& name = b.slotDrive[n];
            // The slot's drive, found by section name with case ignored, starts plugged only if
            // the protocol says it shows up, which overrides its own Plugged key.
            if (Drive* d = name.empty() ? nullptr : FindDrive(name)) d->SetPlugged(protocol->DriveShowsUp(n));
        }
        // fixtures_ and boards_ are filled in the same order, so index i of one belongs to index i
        // of the other; FindFixture relies on this.
        fixtures_.push_back(std::move(protocol));
        boards_.push_back(std::move(board));
    }
    bool shared = false;
    for (const auto& fixture : fixtures_) shared = shared || fixture->Shared();
    if (!shared) return;
    // The thread starts only when at least one fixture reports Shared; otherwise follower_ stays
    // unjoinable and LetGoOfBoards skips the join.
    follower_ = std::thread([this] {
        std::unique_lock lock(followMutex_);
        // wait_for with a predicate returns true only once followStop_ is set and false on each
        // timeout, so the body runs every kFollowMs until the stop. The lock is released during
        // the work so that LetGoOfBoards can set the stop without waiting for a whole pass.
        while (!followWake_.wait_for(lock, std::chrono::milliseconds(kFollowMs), [this] { return followStop_; })) {
            lock.unlock();
            FollowBoards();
            for (const auto& fixture : fixtures_) fixture->TakeReseat();
            lock.lock();
        }
    });
}

Bay::~Bay() {
    // The thread captures this, so it is joined here before any member it uses is destroyed.
    LetGoOfBoards();
}

void Bay::LetGoOfBoards() {
    if (follower_.joinable()) {
        {
            // The flag is set under the mutex so the thread cannot check the predicate, miss the
            // change and then sleep a full period.
            std::lock_guard lock(followMutex_);
            followStop_ = true;
        }
        followWake_.notify_all();
        follower_.join();
    }
    // A board that outlives the bay (a handle still open) is no longer shared: this bay stops using it.
    for (const auto& fixture : fixtures_) fixture->LetGo();
}

void Bay::FollowBoards() {
    for (const auto& fixture : fixtures_) fixture->Follow();
}

std::shared_ptr<Bay> Bay::Create(BayConfig config, const DriveParts& parts, std::filesystem::path folder) {
    // The constructor is private, so Create uses new rather than make_shared; the bay must live in
    // a shared_ptr because OpenHub calls shared_from_this.
    return std::shared_ptr<Bay>(new Bay(std::move(config), parts, std::move(folder)));
}

std::shared_ptr<Bay> Bay::Load(const std::filesystem::path& folder, std::string* error, const DriveParts& parts) {
    auto config = LoadBayConfig(folder, error);
    if (!config) return nullptr;
    for (const DriveConfig& d : config->drives) {
        // Every drive is checked before anything is built, so a bad drive fails the whole load and
        // leaves error set.
        if (!CheckDriveTimingAndFaults(d, error) || !CheckDriveFiles(d, error) || !ReadFormatSetup(d, error)) {
            return nullptr;
        }
    }
    const auto keep = ReadKeepState(*config, error);
    if (!keep) return nullptr;
    auto bay = Create(std::move(*config), parts, folder);
    bay->keepState_ = *keep;
    // Drive state files are read only when the configuration keeps state.
    if (bay->keepState_) bay->KeepState();
    return bay;
}

Drive* Bay::FindDrive(std::string_view nameOrPath) const {
    for (const auto& d : drives_) {
        if (Names(nameOrPath, d->Config().name, d->Path())) return d.get();
    }
    return nullptr;
}

// E.g. a bay folder on device 2049, inode 131 and the path "emu:drive3" of section Drive3 give
// "bay folder 2049:131 [drive3]". A path that names no drive is lowered and used as it stands.
std::string Bay::ClaimKey(std::string_view path) {
    std::string section(path);
    if (const Drive* d = FindDrive(path)) section = d->Config().name;
    for (char& c : section) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return claimPlace_ + " [" + section + "]";
}

Drive* Bay::DriveAt(std::uint32_t n) const {
    return n < drives_.size() ? drives_[n].get() : nullptr;
}

std::string Bay::InstanceIdOf(const Drive& drive) const {
    const TreeNode* node = tree_.DriveNode(drive.Index());
    // The tree node's id wins; the configured Id is the fallback when the tree has no node for the
    // drive.
    return node != nullptr ? node->id : drive.Config().id;
}

std::string Bay::UsbSerialOf(const Drive& drive) const {
    if (auto serial = drive.Config().section.Get("UsbSerial")) return *serial;
    return drive.Config().section.Get("Serial").value_or("");
}

FixtureBoard* Bay::FindBoard(std::string_view nameOrPath) const {
    for (const auto& b : boards_) {
        if (Names(nameOrPath, b->Config().name, b->Path())) return b.get();
    }
    return nullptr;
}

bool Bay::Plug(std::string_view name) {
    Drive* d = FindDrive(name);
    // Plugging a plugged drive changes nothing and raises no event.
    if (d == nullptr || d->Plugged()) return false;
    d->SetPlugged(true);
    hotplug_.Raise({platform::HotPlugEvent::Kind::Arrival, d->Path(), d->Config().id});
    return true;
}

bool Bay::PowerOn(std::string_view name, bool loaderRequest) {
    Drive* d = FindDrive(name);
    if (d == nullptr) return false;
    // Only the controller is powered; the drive's plugged state is untouched.
    d->PowerOn(loaderRequest);
    return true;
}

bool Bay::Unplug(std::string_view name) {
    Drive* d = FindDrive(name);
    if (d == nullptr || !d->Plugged()) return false;
    d->SetPlugged(false);
    hotplug_.Raise({platform::HotPlugEvent::Kind::Removal, d->Path(), d->Config().id});
    return true;
}

bool Bay::ScheduleFault(std::string_view drive, std::string_view faultAt, std::string* error) {
    Drive* d = FindDrive(drive);
    if (d == nullptr) {
        if (error != nullptr) *error = "no drive " + std::string(drive);
        return false;
    }
    auto faults = ParseFaultAt(faultAt, error);
    // On a parse failure the drive is left without new faults.
    if (!faults) return false;
    d->ScheduleFaults(std::move(*faults));
    return true;
}

FixtureProtocol* Bay::FindFixture(std::string_view nameOrPath) const {
    // Matches the board by index and returns the protocol at the same index in fixtures_.
    for (std::size_t i = 0; i < boards_.size(); ++i) {
        if (Names(nameOrPath, boards_[i]->Config().name, boards_[i]->Path())) return fixtures_[i].get();
    }
    return nullptr;
}

bool Bay::PlugBoard(std::string_view name, bool plugged) {
    FixtureBoard* b = FindBoard(name);
    if (b == nullptr || b->Plugged() == plugged) return false;
    b->SetPlugged(plugged);
    return true;
}

platform::PassThroughResult Bay::PassThrough(std::string_view path, std::span<const std::uint8_t> cdb,
                                             platform::DataDirection direction, std::span<std::uint8_t> data,
                                             unsigned timeoutSeconds) {
    FollowBoards();  // a drive another program switched off answers here no more
    // The search is over drivePaths_ with an exact path match, with no letter case ignored, unlike
    // FindDrive.
    for (const auto& [drivePath, drive] : drivePaths_) {
        if (drivePath == path) return drive->Execute(cdb, direction, data, timeoutSeconds);
    }
    platform::PassThroughResult r;
    r.stage = platform::PassThroughResult::Stage::Open;
    // An unknown path fails at the open stage with ENOENT, as a device that cannot be opened
    // would.
    r.error = ENOENT;
    return r;
}

std::optional<std::vector<platform::UsbDisk>> Bay::ListUsbDisks() {
    FollowBoards();
    RefreshState();
    std::vector<platform::UsbDisk> disks;
    for (const auto& d : drives_) {
        if (!d->Plugged()) continue;
        const DriveConfig& c = d->Config();
        const TreeNode* node = tree_.DriveNode(d->Index());
        platform::UsbDisk disk;
        disk.path = d->Path();
        disk.instanceId = node != nullptr ? node->id : c.id;
        disk.serial = UsbSerialOf(*d);
        disk.vendorId = c.usbVendor;
        disk.productId = c.usbProduct;
        // Disk nodes count from 1, so drive index 0 gets node 1.
        disk.devNode = static_cast<std::uint32_t>(d->Index() + 1);
        // E.g. bus 2, address 5 gives 0x20005; without a tree node the parent stays at its
        // default.
        if (node != nullptr) disk.parentDevNode = (node->bus << 16) | node->address;
        disks.push_back(std::move(disk));
    }
    return disks;
}

std::vector<platform::DiskEntry> Bay::ListDisks() {
    FollowBoards();
    RefreshState();
    std::vector<platform::DiskEntry> disks;
    for (const auto& d : drives_) {
        if (!d->Plugged()) continue;
        // A missing Transport key counts as usb-storage, so only "uas", case ignored, gives the
        // "scsi" bus.
        const bool uas = EqualNoCase(d->Config().section.GetOr("Transport", "usb-storage"), "uas");
        disks.push_back({d->Path(), uas ? "scsi" : "usb"});
    }
    return disks;
}

platform::RescanResult Bay::RescanDisks() {
    platform::RescanResult r;
    r.ok = true;
    return r;
}

platform::DiskNumberResult Bay::DiskNumber(std::string_view path) {
    platform::DiskNumberResult r;
    Drive* d = nullptr;
    // The search does not stop at the first match, so if two drives had one path the last one
    // would win.
    for (const auto& drive : drives_) {
        if (drive->Path() == path) d = drive.get();
    }
    // An unplugged drive answers like a missing one: opened stays false and the error is ENOENT.
    if (d == nullptr || !d->Plugged()) {
        r.error = ENOENT;
        return r;
    }
    r.opened = true;
    r.ok = true;
    r.number = static_cast<std::uint32_t>(d->Index());
    return r;
}

std::vector<platform::HubInterface> Bay::ListHubs() {
    return tree_.Hubs();
}

std::unique_ptr<platform::UsbHub> Bay::OpenHub(std::string_view path, int* error) {
    return tree_.OpenHub(path, shared_from_this(), error);
}

std::vector<platform::UsbDeviceNode> Bay::ListUsbDeviceNodes() {
    return tree_.DeviceNodes(*this);
}

std::vector<std::string> Bay::ListHidDevices() {
    std::vector<std::string> paths;
    for (const auto& b : boards_) {
        if (b->Plugged()) paths.push_back(b->Path());
    }
    return paths;
}

std::unique_ptr<platform::HidDevice> Bay::OpenHid(std::string_view path, int* error) {
    for (const auto& b : boards_) {
        if (b->Path() == path) return b->Open(error);
    }
    if (error != nullptr) *error = ENOENT;
    return nullptr;
}

std::unique_ptr<platform::HotPlugMonitor> Bay::OpenHotPlugMonitor() {
    return hotplug_.Open();
}

std::vector<platform::Volume> Bay::ListVolumes() {
    return volumes_.List();
}

bool Bay::IsSystemDisk(std::uint32_t disk, const std::filesystem::path&) {
    // A disk number past the drives is never a system disk.
    return disk < formatSetups_.size() && formatSetups_[disk].systemDisk;
}

std::optional<std::string> Bay::FormatRefusal(std::uint32_t disk, const std::filesystem::path& programFolder) {
    return BayDiskOperations(*this, programFolder).Refusal(disk);
}

int Bay::StartElevated(std::string_view program, std::string_view parameters, const std::filesystem::path& folder) {
    // Any other program name is reported not found and nothing runs.
    if (program != "qv-format") return platform::kStartNotFound;
    const platform::FormatJob job = platform::ReadFormatJob(folder, parameters);
    BayDiskOperations ops(*this, folder);
    platform::RunFormatScript(ops, job);
    std::uint64_t ms = FormatSetup{}.formatMs;
    // The wait before cleanup is the format time of the last disk the script touched; if none was
    // touched or the number is out of range, the default FormatSetup time is used.
    if (const auto disk = ops.LastDisk(); disk && *disk < formatSetups_.size()) ms = formatSetups_[*disk].formatMs;
    // The job is captured by value, so the cleanup does not depend on this stack frame.
    platform::CallAt(platform::TickCount() + ms, [job] { platform::FinishFormatJob(job); });
    return platform::kStarted;
}

bool Bay::Present(const TreeNode& node) const {
    switch (node.type) {
        case TreeNode::Type::Drive:
            // node.item is used as an index into drives_ or boards_ without a check; hubs and
            // other nodes always count as present.
            return drives_[static_cast<std::size_t>(node.item)]->Plugged();
        case TreeNode::Type::Board:
            return boards_[static_cast<std::size_t>(node.item)]->Plugged();
        default:
            return true;
    }
}

std::string Bay::PathOf(const TreeNode& node) const {
    switch (node.type) {
        case TreeNode::Type::Drive:
            return drives_[static_cast<std::size_t>(node.item)]->Path();
        case TreeNode::Type::Board:
            return boards_[static_cast<std::size_t>(node.item)]->Path();
        default:
            return UsbTree::HubPath(node);
    }
}

std::shared_ptr<Bay> InstallBay(const std::filesystem::path& folder, std::string* error) {
    auto bay = Bay::Load(folder, error);
    if (bay) platform::InstallBackend("emu:", bay, true);
    return bay;
}

std::shared_ptr<Bay> InstallBayFromEnvironment(std::string* error) {
    // Clearing first means a null result with an empty error says the variable is unset, not that
    // a load failed.
    if (error != nullptr) error->clear();
    const char* folder = std::getenv("KESTRANE_BAY");
    if (folder == nullptr || *folder == '\0') return nullptr;
    return InstallBay(folder, error);
}

}  // namespace emu
