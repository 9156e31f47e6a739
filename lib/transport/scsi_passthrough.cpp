/*
 * Turns each command block into one platform pass-through call. The read and write forms both go
 * through Carry, which pads a 1-byte transfer to 2 bytes, checks the drive's claim, sends the
 * block and reports failures through CheckResult's trace lines. ScsiCdbPassThrough adds the port
 * layer: it looks up the port's device path, takes the port's lock, and maps the form's 1/0 result
 * to 1, -1 or -2. The claim is checked inside Carry for every command block, so a block sent
 * straight through the path-taking forms is checked too, not only one sent through a port.
 */
#include "transport/scsi_passthrough.h"

#include <cerrno>
#include <cstring>
#include <span>
#include <string>

#include "platform/scsi.h"
#include "transport/command_claim.h"
#include "transport/port_guard.h"
#include "transport/port_instance.h"
#include "transport/trace.h"

namespace {

// Traces why a pass-through failed, as the read or write form names itself; true on success.
bool CheckResult(const platform::PassThroughResult& r, const char* form, const char* path) {
    using Stage = platform::PassThroughResult::Stage;
    // An Open stage means the device could not be opened, so there is no error number or SCSI
    // status to report; only the path is traced.
    if (r.stage == Stage::Open) {
        TraceOut("%s(INVALID_HANDLE_VALUE) = %s\r\n", form, path);
        return false;
    }
    // Any other stage short of Done, such as a request refused before sending or a failed
    // delivery, traces the error number and the platform's description of the result.
    if (r.stage != Stage::Done) {
        TraceOut("LastError(%s)[1] = %d\r\n", form, r.error);
        TraceOut("######### - %s: %s\n", form, platform::DescribeResult(r).c_str());
        return false;
    }
    // The command was delivered; a status other than GOOD traces the sense key and the additional
    // sense codes taken from the result.
    if (r.scsiStatus != platform::kScsiGood) {
        TraceOut("SCSI Status Fail = %d\n", r.scsiStatus);
        TraceOut("######### - Sense Key = 0x%X, ASC = 0x%02X, ASCQ = 0x%02X\n", r.SenseKey(), r.Asc(), r.Ascq());
        return false;
    }
    // Even with GOOD status the result's own Ok decides, so a finished stage alone is not taken as
    // success.
    return r.Ok();
}

// Returns 1 or 0 as the public forms do; `form` only names the caller in trace lines.
int Carry(const char* form, const char* path, const std::uint8_t* cdb, std::uint8_t cdbLength,
          platform::DataDirection direction, std::uint8_t* buffer, std::uint32_t byteCount,
          std::uint32_t* returnedLength, unsigned timeoutSeconds) {
    // Cleared first, so every early return (refused claim, failure) reports 0 bytes moved.
    if (returnedLength != nullptr) *returnedLength = 0;
    if (path == nullptr) path = "";
    // A 1-byte transfer is carried as 2 bytes through a local buffer (second byte 0 on the way out).
    std::uint8_t two[2] = {0, 0};
    std::uint8_t* data = buffer;
    std::uint32_t length = byteCount;
    // Example: 1 byte out with buffer[0] = 0x5A sends {0x5A, 0}; 1 byte in is received into `two`,
    // and two[0] is copied back to the caller once the command succeeds.
    if (byteCount == 1 && buffer != nullptr) {
        if (direction == platform::DataDirection::Out) two[0] = buffer[0];
        data = two;
        length = 2;
    }
    // A zero length, including byteCount 0, sends no data phase, whatever direction the caller
    // asked for.
    if (length == 0) direction = platform::DataDirection::None;
    const std::span<const std::uint8_t> block(cdb, cdb == nullptr ? 0 : cdbLength);
    const std::span<std::uint8_t> span(data, data == nullptr ? 0 : length);
    platform::PassThroughResult r;
    // A command block reaches a drive only under its claim; the command it belongs to may hold it.
    const transport::CommandClaim claim(path);
    // A refused claim returns 0 without tracing here and without opening the device;
    // returnedLength stays 0.
    if (!claim.Allowed()) return 0;
    // A non-zero transfer with a null buffer fails as a bad request and is never sent; CheckResult
    // traces it like a failed delivery.
    if (data == nullptr && length > 0) {
        r.stage = platform::PassThroughResult::Stage::BadRequest;
        r.error = EINVAL;
    } else {
        r = platform::PassThrough(path, block, direction, span, timeoutSeconds);
    }
    if (!CheckResult(r, form, path)) return 0;
    // Clamped to byteCount, so the padded 1-byte case reports 1 even when 2 bytes moved.
    const std::uint32_t moved = r.transferred < byteCount ? r.transferred : byteCount;
    if (byteCount == 1 && direction == platform::DataDirection::In) buffer[0] = two[0];
    if (returnedLength != nullptr) *returnedLength = moved;
    return 1;
}

}  // namespace

int ReadSCSICommandWithTimeOutValue(const char* path, const std::uint8_t* cdb, std::uint8_t cdbLength, void* buffer,
                                    std::uint32_t byteCount, std::uint32_t* returnedLength, unsigned timeoutSeconds) {
    return Carry("ReadSCSICommandWithTimeOutValue", path, cdb, cdbLength, platform::DataDirection::In,
                 static_cast<std::uint8_t*>(buffer), byteCount, returnedLength, timeoutSeconds);
}

int WriteSCSICommandWithTimeOutValue(const char* path, const std::uint8_t* cdb, std::uint8_t cdbLength,
                                     const void* buffer, std::uint32_t byteCount, std::uint32_t* returnedLength,
                                     unsigned timeoutSeconds) {
    // The pass-through only reads a data-out buffer.
    auto* data = const_cast<std::uint8_t*>(static_cast<const std::uint8_t*>(buffer));
    return Carry("WriteSCSICommandWithTimeOutValue", path, cdb, cdbLength, platform::DataDirection::Out, data,
                 byteCount, returnedLength, timeoutSeconds);
}

int ScsiCdbPassThrough(int port, bool dataIn, const std::uint8_t* cdb, std::uint8_t cdbLength, void* buffer,
                       std::uint32_t byteCount) {
    // A port number outside 0..kPortCount-1 is treated as a port with no path, so AP_Instance is
    // never indexed out of range.
    const char* path = port >= 0 && port < kPortCount ? AP_Instance[port].pDevicePath : nullptr;
    if (path == nullptr || path[0] == '\0') {
        TraceOut("ScsiCdbPassThrough 0 \r\n");
        return -1;
    }
    // A command block never slips between the phases of a command another thread runs on this port.
    auto lock = transport::LockPort(port);
    // Both forms run under the port lock with the 10-second time-out; the count of bytes actually
    // moved is not asked for.
    const int ok =
        dataIn
            ? ReadSCSICommandWithTimeOutValue(path, cdb, cdbLength, buffer, byteCount, nullptr, kScsiTimeoutSeconds)
            : WriteSCSICommandWithTimeOutValue(path, cdb, cdbLength, buffer, byteCount, nullptr, kScsiTimeoutSeconds);
    // A refused claim also ends here as -2, since the forms return 0 for it too.
    if (ok == 0) {
        TraceOut("ScsiCdbPassThrough -2 \r\n");
        return -2;
    }
    return 1;
}
