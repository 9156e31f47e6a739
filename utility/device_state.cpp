/*
 * Holds the global device state and the per-port records. It also manages one mapped block that
 * every port's table buffers and bad-unit map are carved from. AllocInfoPortBuffers maps the block
 * once and hands each record fixed slices of it. HoldPortDrive wipes a port's slices when another
 * drive takes over the index. SetPortPath keeps the path's storage inside the record, so
 * AP_Instance can point into it. FreeInfoPortBuffers nulls every slice pointer and unmaps the
 * block through the same memory object that mapped it.
 */
#include "utility/device_state.h"

#include <cstring>

namespace vellumin {

std::uint8_t g_bInstance = 0;
std::int32_t g_nDeviceCount = 0;
std::int32_t g_nSaveAllMode = 0;
const char* g_pSystemInfoPath = nullptr;
std::string g_sUartLogPath;
std::array<DeviceInfoRecord, kMaxDevices> g_DeviceInfo{};
std::array<InfoPortRecord, kPortCount> g_InfoPort{};

namespace {

// One record is 4 × 256 KiB of tables plus a 512 KiB map, which is 1,572,864 bytes.
constexpr std::size_t kRecordBytes = 4 * kTableBufferBytes + kBadUnitMapBytes;

// The memory object that mapped the block is kept so that it can also unmap it.
transport::PortMemory* g_memory = nullptr;
void* g_block = nullptr;

}  // namespace

std::uint16_t BadUnitMark(const InfoPortRecord& record, int channel, int bank, int unit) {
    if (record.pBadUnitMap == nullptr || channel < 0 || channel >= kMapChannels || bank < 0 || bank >= kMapBanks ||
        unit < 0 || unit >= kMapUnits) {
        return 0;
    }
    // The map is laid out channel, then bank, then unit. For example, channel 1, bank 2, unit 3 is
    // entry (1·8+2)·4096+3 = 40963.
    return record.pBadUnitMap[(std::size_t(channel) * kMapBanks + std::size_t(bank)) * kMapUnits + std::size_t(unit)];
}

void SetPortPath(int port, const char* path) {
    // Out-of-range ports are ignored.
    if (port < 0 || port >= kPortCount) return;
    InfoPortRecord& r = g_InfoPort[static_cast<std::size_t>(port)];
    if (path == nullptr) {
        r.devicePath.clear();
        AP_Instance[port].pDevicePath = nullptr;
        return;
    }
    r.devicePath = path;
    // The pointer stays valid only until this record's path is set again or cleared.
    AP_Instance[port].pDevicePath = r.devicePath.c_str();
}

void HoldPortDrive(int port, const std::string& drive) {
    if (port < 0 || port >= kPortCount) return;
    InfoPortRecord& r = g_InfoPort[static_cast<std::size_t>(port)];
    // The same drive again keeps everything it filled.
    if (r.heldDrive == drive) return;
    const bool heldAnother = !r.heldDrive.empty();
    r.heldDrive = drive;
    // The first drive of an index is only recorded; nothing is wiped.
    if (!heldAnother) return;  // a pool never filled holds zeroes
    for (std::uint8_t* table : {r.pDefectTableBuf, r.pEarlyTableBuf, r.pRemapTableBuf, r.pVirtualRemapTableBuf}) {
        if (table != nullptr) std::memset(table, 0, kTableBufferBytes);
    }
    if (r.pBadUnitMap != nullptr) std::memset(r.pBadUnitMap, 0, kBadUnitMapBytes);
    std::memset(AP_Instance[port].aLoaderBlockNo, 0, sizeof AP_Instance[port].aLoaderBlockNo);
    AP_Instance[port].ucLoaderBlockNum = 0;
    // Only the first kMaxDevices ports have a device record with a UART-log chunk.
    if (port < kMaxDevices) {
        std::memset(g_DeviceInfo[static_cast<std::size_t>(port)].sUartLogChunk, 0, kUartLogChunkBytes);
    }
}

std::size_t InfoPoolBytes() {
    return kRecordBytes * kPortCount;
}

bool AllocInfoPortBuffers(transport::PortMemory& memory) {
    // A second call leaves the existing pool and its memory object in place.
    if (g_block != nullptr) return true;
    void* block = memory.Map(InfoPoolBytes());
    // On a failed map, no global and no record pointer has changed.
    if (block == nullptr) return false;
    g_block = block;
    g_memory = &memory;
    auto* bytes = static_cast<std::uint8_t*>(block);
    for (std::size_t port = 0; port < kPortCount; ++port) {
        std::uint8_t* base = bytes + port * kRecordBytes;
        InfoPortRecord& r = g_InfoPort[port];
        r.pDefectTableBuf = base;
        r.pEarlyTableBuf = base + kTableBufferBytes;
        r.pRemapTableBuf = base + 2 * kTableBufferBytes;
        r.pVirtualRemapTableBuf = base + 3 * kTableBufferBytes;
        r.pBadUnitMap = reinterpret_cast<std::uint16_t*>(base + 4 * kTableBufferBytes);  // page-aligned
    }
    return true;
}

bool AllocInfoPortBuffers() {
    return AllocInfoPortBuffers(transport::PageMappedMemory());
}

void ClearInfoPortBuffers() {
    for (InfoPortRecord& r : g_InfoPort) {
        for (std::uint8_t* p : {r.pDefectTableBuf, r.pEarlyTableBuf, r.pRemapTableBuf, r.pVirtualRemapTableBuf,
                                reinterpret_cast<std::uint8_t*>(r.pBadUnitMap)}) {
            // Only the first 4 bytes of each buffer are zeroed; the rest keeps its contents.
            if (p != nullptr) std::memset(p, 0, 4);
        }
    }
}

void FreeInfoPortBuffers() {
    if (g_block == nullptr) return;
    for (InfoPortRecord& r : g_InfoPort) {
        // Pointers are nulled before the unmap, so no record points into released memory.
        r.pDefectTableBuf = r.pEarlyTableBuf = r.pRemapTableBuf = r.pVirtualRemapTableBuf = nullptr;
        r.pBadUnitMap = nullptr;
    }
    g_memory->Unmap(g_block, InfoPoolBytes());
    g_block = nullptr;
    g_memory = nullptr;
}

}  // namespace vellumin
