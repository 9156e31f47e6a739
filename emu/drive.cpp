/*
 * Runs command blocks on one emulated drive. Execute rejects an unplugged drive or a malformed
 * request first, and then, holding the drive's mutex, it does four things in order: it lets the
 * kept state file catch up, charges the bridge latency, runs the block through the fault mode or
 * the bridge, and notes any change in the kept state. Faults that come due, whether from the count
 * of answered blocks or from controller events raised during the run, collect in due_ and are
 * applied only after the lock is released. PowerOn, the kept state methods, SaveState and
 * LoadState take the same mutex, so they run only between command blocks.
 */
#include "emu/drive.h"

#include <cctype>
#include <cerrno>

#include "platform/clock.h"

namespace emu {

namespace {

// The host status reported when a drive that does not answer lets the host's time-out pass.
constexpr std::uint16_t kHostTimeOut = 0x03;

// "Drive3" gives "emu:drive3".
std::string PathOf(const std::string& name) {
    std::string path = "emu:";
    for (char c : name) path += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return path;
}

// A good reply passes on its status and count. A check condition builds 18 bytes of fixed-format
// sense: the key at byte 2, the additional length 10 (18 minus 8) at byte 7, and ASC and ASCQ at
// bytes 12 and 13. No data counts as transferred.
platform::PassThroughResult FromReply(const ScsiReply& reply) {
    platform::PassThroughResult r;
    r.stage = platform::PassThroughResult::Stage::Done;
    r.scsiStatus = reply.status;
    r.transferred = reply.transferred;
    if (reply.status == platform::kScsiCheckCondition) {
        r.senseLength = 18;
        r.sense[0] = 0x70;  // fixed format, current error
        r.sense[2] = reply.senseKey;
        r.sense[7] = 10;
        r.sense[12] = reply.asc;
        r.sense[13] = reply.ascq;
        r.driverStatus = 0x08;  // sense data present
        r.transferred = 0;
    }
    return r;
}

}  // namespace

Drive::Drive(DriveConfig config, int index)
    : config_(std::move(config)),
      path_(PathOf(config_.name)),
      index_(index),
      plugged_(config_.plugged),
      fault_(config_.fault),
      bridge_(config_) {
    // Checked when the bay was read (DriveTimingAndFaults); a drive made by hand ignores what is not sound.
    std::string error;
    // The same error string is reused and ignored, so an unsound key simply leaves no schedule or
    // a latency of zero.
    if (const auto faults = ParseFaultAt(config_.section.GetOr("FaultAt", ""), &error)) ScheduleFaults(*faults);
    if (const auto us = ParseCommandLatencyUs(config_, &error)) commandLatencyUs_.store(*us);
}

std::optional<std::uint64_t> ParseCommandLatencyUs(const DriveConfig& config, std::string* error) {
    const std::string text = config.section.GetOr("CommandLatencyUs", "0");
    std::uint64_t us = 0;
    // At most nine digits keeps the value at 999999999 or less, so the sum cannot overflow. Signs,
    // spaces and an empty value are rejected.
    if (text.empty() || text.size() > 9) {
        if (error != nullptr) *error = config.name + ": CommandLatencyUs=" + text + " is not 0 to 999999999";
        return std::nullopt;
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            if (error != nullptr) *error = config.name + ": CommandLatencyUs=" + text + " is not 0 to 999999999";
            return std::nullopt;
        }
        us = us * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return us;
}

bool CheckDriveTimingAndFaults(const DriveConfig& config, std::string* error) {
    if (!ParseCommandLatencyUs(config, error)) return false;
    std::string why;
    // The latency error already names the drive; the FaultAt reason is given the drive name here.
    if (!ParseFaultAt(config.section.GetOr("FaultAt", ""), &why)) {
        if (error != nullptr) *error = config.name + ": " + why;
        return false;
    }
    return true;
}

platform::PassThroughResult Drive::Execute(std::span<const std::uint8_t> cdb, platform::DataDirection direction,
                                           std::span<std::uint8_t> data, unsigned timeoutSeconds) {
    platform::PassThroughResult r;
    // Checked before the lock, so a refused command is neither counted nor charged.
    if (!plugged_.load()) {
        r.stage = platform::PassThroughResult::Stage::Open;
        r.error = ENOENT;
        return r;
    }
    if (cdb.empty() || cdb.size() > platform::kMaxCdbLength ||
        (direction == platform::DataDirection::None && !data.empty())) {
        r.stage = platform::PassThroughResult::Stage::BadRequest;
        r.error = EINVAL;
        return r;
    }
    std::unique_lock lock(mutex_);
    // Reads the kept state again when another process wrote it, before the command sees the
    // controller.
    BeforeUse();
    // Counted before the run, so a command that times out still counts.
    ++commands_;
    // The bridge's time, before the command takes effect: a host stopped meanwhile leaves the drive
    // as if the command had not arrived.
    latency_.Charge(commandLatencyUs_.load());
    platform::PassThroughResult result = Run(cdb, direction, data, timeoutSeconds);
    Used();
    // The count includes this block. These faults join any that OnControllerEvent queued during
    // Run.
    for (auto& f : schedule_.Answered(++answered_)) due_.push_back(std::move(f));
    std::vector<std::string> due;
    // Emptied under the lock, so the next command block starts with no queued faults.
    due.swap(due_);
    lock.unlock();
    // Applied after the result is final, so a fault takes effect from the next command block on.
    for (const std::string& fault : due) Apply(fault);
    return result;
}

void Drive::PowerOn(bool loaderRequest) {
    std::lock_guard lock(mutex_);
    BeforeUse();
    if (Controller* controller = bridge_.GetController()) controller->PowerOn(loaderRequest);
    Used();
}

void Drive::KeepStateIn(const std::filesystem::path& file) {
    std::lock_guard lock(mutex_);
    if (Controller* controller = bridge_.GetController()) {
        // Without a controller kept_ stays null, so the other kept state calls do nothing and
        // SaveKeptState returns true.
        kept_ = std::make_unique<KeptStateFile>(file, config_.name, *controller);
    }
}

bool Drive::KeptStateChanged() {
    std::lock_guard lock(mutex_);
    return kept_ && kept_->Changed();
}

void Drive::RefreshKeptState() {
    std::lock_guard lock(mutex_);
    if (kept_) kept_->Refresh(*bridge_.GetController());
}

bool Drive::SaveKeptState(bool always, std::string* error) {
    std::lock_guard lock(mutex_);
    return !kept_ || kept_->Save(*bridge_.GetController(), always, error);
}

void Drive::BeforeUse() {
    if (kept_) kept_->BeforeUse(*bridge_.GetController());
}

void Drive::Used() {
    if (kept_) kept_->Used(*bridge_.GetController());
}

std::optional<std::string> Drive::SaveState() {
    std::lock_guard lock(mutex_);
    Controller* controller = bridge_.GetController();
    return controller != nullptr ? controller->SaveState() : std::nullopt;
}

bool Drive::LoadState(std::string_view bytes, std::string* why) {
    std::lock_guard lock(mutex_);
    Controller* controller = bridge_.GetController();
    if (controller == nullptr) {
        if (why != nullptr) *why = "no controller behind the bridge";
        return false;
    }
    // Returns before PowerOn when loading fails, so the controller is left as it was.
    if (!controller->LoadState(bytes, why)) return false;
    controller->PowerOn(false);
    return true;
}

// Takes no lock: it runs during Run, while Execute already holds mutex_, which guards due_.
void Drive::OnControllerEvent(std::string_view event) {
    for (auto& f : schedule_.Event(event)) due_.push_back(std::move(f));
}

void Drive::Apply(const std::string& fault) {
    // Without a handler the drive is only marked unplugged, so the next Execute fails at the open
    // stage.
    if (fault == "unplug") {
        if (unplug_) {
            unplug_();
        } else {
            plugged_.store(false);
        }
    } else if (fault == "noanswer") {
        fault_.store(DriveFault::NoAnswer);
    } else if (Controller* controller = bridge_.GetController()) {
        controller->ApplyFault(fault);
    }
}

platform::PassThroughResult Drive::Run(std::span<const std::uint8_t> cdb, platform::DataDirection direction,
                                       std::span<std::uint8_t> data, unsigned timeoutSeconds) {
    platform::PassThroughResult r;
    switch (fault_.load()) {
        case DriveFault::NoAnswer:
            // Holds the drive's lock for the whole time-out, so other commands on this drive wait.
            // A time-out of 30 sleeps 30000 ms, and 0 sleeps one second.
            platform::Sleep((timeoutSeconds == 0 ? 1 : timeoutSeconds) * 1000U);
            r.stage = platform::PassThroughResult::Stage::Transfer;
            r.error = ETIMEDOUT;
            r.hostStatus = kHostTimeOut;
            return r;
        case DriveFault::Fail:
            // Answers without reaching the bridge, so the controller never sees the command.
            return FromReply(ScsiReply::Check(kSenseHardwareError, kAscInternalTargetFailure));
        case DriveFault::None:
            break;
    }
    return FromReply(bridge_.Handle({cdb, direction, data}));
}

}  // namespace emu
