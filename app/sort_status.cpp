/*
 * Turns a drive's sorting-status reply into what the main window does. SortStatusOfReply takes the
 * status byte after a "SORT" tag, and SortStatusActionFor maps that code to the panel text,
 * colour, port status, fixture code, timer and lock choice. TraceSortStatusReply writes the
 * reply's first 16 bytes as one hex line.
 */
#include "app/sort_status.h"

#include <cstring>

#include "app/run_state.h"
#include "transport/trace.h"

namespace app {

// Code 3 and any code above 4 take the default: the same failure outcome as code 2, but with its
// own trace line.
SortStatusAction SortStatusActionFor(std::uint8_t code) {
    switch (code) {
        case 0:
            // In preparation leaves the lock as it is, while running turns it on; only the fail
            // and pass outcomes stop the timer and release the lock.
            return {"(RDT-In Preparation)",
                    forms::kColourRunning,
                    kPortSorting,
                    1,
                    14,
                    false,
                    SortLock::Keep,
                    "PROC_SORT_STATUS SORT FW In Preparation \n"};
        case 1:
            return {"(RDT-Running)", forms::kColourRunning, kPortSorting, 1, 14, false, SortLock::On, ""};
        case 2:
            return {"(RDT-Fail)", forms::kColourFail, kPortPass, 2, 16, true, SortLock::Off, "SORT_RESULT_FAIL \n"};
        case 4:
            return {"(RDT-Done)", forms::kColourPass, kPortPass, 4, 15, true, SortLock::Off, "SORT_RESULT_PASS \n"};
        default:
            return {"(RDT-Fail)",
                    forms::kColourFail,
                    kPortPass,
                    2,
                    16,
                    true,
                    SortLock::Off,
                    "PROC_SORT_STATUS  not SORT ongoing string \n"};
    }
}

std::optional<std::uint8_t> SortStatusOfReply(const std::uint8_t* reply) {
    // The reply needs at least five readable bytes: four for the tag and the code in reply[4]
    // right after it.
    if (std::memcmp(reply, "SORT", 4) != 0) return std::nullopt;
    return reply[4];
}

void TraceSortStatusReply(const std::uint8_t* r) {
    // The offset is always 0 because only the first row of 16 bytes is traced.
    TraceOut("%08X - %02X,%02X,%02X,%02X,%02X,%02X,%02X,%02X,%02X,%02X,%02X,%02X,%02X,%02X,%02X,%02X \n", 0u, r[0],
             r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8], r[9], r[10], r[11], r[12], r[13], r[14], r[15]);
}

}  // namespace app
