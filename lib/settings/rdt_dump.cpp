/*
 * Writes the sorting reader's raw dump only when [RDT] DumpRAWFile is non-zero; otherwise reports
 * success.
 */
#include "settings/rdt_dump.h"

#include "settings/records.h"
#include "transport/trace.h"

bool DumpRdtRawFile(const char* path, const void* data, std::size_t length) {
    if (AP_RDTSet.DumpRAWFile == 0) return true;
    return WriteRawFile(path, data, length);
}
