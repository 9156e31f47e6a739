/*
 * Carries out the format program's disk operations directly on an emulated drive's NVMe namespace,
 * and keeps the volumes that assign registers. BayDiskOperations looks each disk up in the bay,
 * runs the step on the namespace under the drive's lock through OnNamespace, and records the last
 * disk touched. The steps build on one another. ConvertGpt and CreatePrimaryPartition write a
 * protective MBR and a GPT with WriteGpt. FormatNtfsQuick finds the first partition with
 * FirstGptPartition and writes NTFS boot sectors. Assign registers a volume only when such a boot
 * sector is present.
 */
#include "emu/format_disk.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#include "emu/bay.h"
#include "emu/namespace_store.h"
#include "emu/nvme_controller.h"
#include "emu/wire_bytes.h"
#include "platform/files.h"

namespace emu {

namespace {

constexpr std::uint64_t kSector = NamespaceStore::kSectorBytes;
constexpr std::uint64_t kMiBSectors = 2048;
constexpr std::uint64_t kEntries = 128;
constexpr std::uint64_t kEntryBytes = 128;
// 128 entries of 128 bytes fill 16384 bytes, which is 32 sectors of 512 bytes.
constexpr std::uint64_t kEntrySectors = kEntries * kEntryBytes / kSector;  // 32
// This is 1 MiB into the namespace, the same 2048 sectors as kMiBSectors.
constexpr std::uint64_t kFirstPartitionLba = 2048;
// The basic-data type as it lies in an entry (the first three fields little-endian).
constexpr std::array<std::uint8_t, 16> kBasicData = {0xA2, 0xA0, 0xD0, 0xEB, 0xE5, 0xB9, 0x33, 0x44,
                                                     0x87, 0xC0, 0x68, 0xB6, 0xB7, 0x26, 0x99, 0xC7};

// This is the standard reflected CRC-32 that GPT headers and entry arrays carry. The mask 0u -
// (crc & 1u) is all ones when the low bit is set, so the polynomial is applied without a branch.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t length) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Two little-endian 32-bit halves, with the low half first.
std::uint64_t GetLe64(const std::uint8_t* p) {
    return std::uint64_t(wire::GetLe32(p)) | (std::uint64_t(wire::GetLe32(p + 4)) << 32);
}

// A GUID of our own, different per drive and use.
void FillGuid(std::uint8_t* out, std::uint32_t seed, std::uint8_t use) {
    // The bytes depend only on seed and use, and only the low byte of each sum is kept. The same
    // disk and use therefore always give the same GUID, which is why both GPT headers get one disk
    // GUID.
    for (int i = 0; i < 16; ++i) out[i] = static_cast<std::uint8_t>((seed * 131u + use * 29u + i * 17u) & 0xFF);
    out[7] = static_cast<std::uint8_t>(0x40 | (out[7] & 0x0F));  // version 4
    out[8] = static_cast<std::uint8_t>(0x80 | (out[8] & 0x3F));  // variant
}

// Reads count sectors, starting at lba, into a fresh buffer.
std::vector<std::uint8_t> Sectors(const NamespaceStore& ns, std::uint64_t lba, std::uint64_t count) {
    std::vector<std::uint8_t> bytes(count * kSector);
    ns.Read(lba, bytes);
    return bytes;
}

std::optional<std::uint64_t> Number(std::string_view text) {
    std::uint64_t v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    // The whole text must be digits: "12ms", "+5" and " 5" fail, as do values beyond 64 bits.
    if (text.empty() || r.ec != std::errc{} || r.ptr != text.data() + text.size()) return std::nullopt;
    return v;
}

}  // namespace

std::optional<FormatSetup> ReadFormatSetup(const DriveConfig& drive, std::string* error) {
    FormatSetup setup;
    // Fills error, when given, as "[drive] key=value is not what", and makes the caller return
    // nullopt.
    auto fail = [&](const char* key, const std::string& value, const char* what) -> std::optional<FormatSetup> {
        if (error != nullptr) *error = "[" + drive.name + "] " + key + "=" + value + " is not " + what;
        return std::nullopt;
    };
    // A missing key keeps the default. The cap of 86400000 ms is 24 hours.
    if (const auto v = drive.section.Get("FormatMs")) {
        const auto n = Number(*v);
        if (!n || *n > 86400000) return fail("FormatMs", *v, "a number of milliseconds up to 86400000");
        setup.formatMs = *n;
    }
    // Only the exact texts "0" and "1" are accepted for both flags; a missing key keeps the
    // default false.
    for (auto [key, flag] : {std::pair{"SystemDisk", &setup.systemDisk}, std::pair{"FormatFail", &setup.formatFail}}) {
        if (const auto v = drive.section.Get(key)) {
            if (*v != "0" && *v != "1") return fail(key, *v, "0 or 1");
            *flag = *v == "1";
        }
    }
    return setup;
}

void BayVolumes::Add(platform::Volume volume) {
    // Each method holds the mutex for its whole body; List hands back a copy taken under it.
    std::lock_guard lock(mutex_);
    volumes_.push_back(std::move(volume));
}

void BayVolumes::DropDisk(std::uint32_t disk) {
    std::lock_guard lock(mutex_);
    std::erase_if(volumes_, [disk](const platform::Volume& v) { return v.disk == disk; });
}

// Both disk and mount point must match, so another disk's volume on the same path stays.
void BayVolumes::DropMount(std::uint32_t disk, const std::string& mountPoint) {
    std::lock_guard lock(mutex_);
    std::erase_if(volumes_, [&](const platform::Volume& v) { return v.disk == disk && v.mountPoint == mountPoint; });
}

std::vector<platform::Volume> BayVolumes::List() const {
    std::lock_guard lock(mutex_);
    return volumes_;
}

bool WriteGpt(NamespaceStore& ns, bool withPartition, std::uint32_t seed, std::string& error) {
    const std::uint64_t n = ns.Sectors();
    // At least 2048 + 2 × 2048 = 6144 sectors are required.
    if (n < kFirstPartitionLba + 2 * kMiBSectors) {
        error = "the namespace is too small for a partition";
        return false;
    }
    // The backup entries take the 32 sectors before the backup header at n - 1, so the last usable
    // LBA is n - 34. For n = 6144 it is 6110, and the backup entries lie at 6111 to 6142.
    const std::uint64_t lastUsable = n - 2 - kEntrySectors;
    // This is a protective MBR: one partition record at byte 446, of type 0xEE, starting at LBA 1
    // and spanning the rest of the namespace.
    std::vector<std::uint8_t> mbr(kSector, 0);
    mbr[446 + 1] = 0x00;
    mbr[446 + 2] = 0x02;
    mbr[446 + 4] = 0xEE;
    mbr[446 + 5] = mbr[446 + 6] = mbr[446 + 7] = 0xFF;
    wire::PutLe32(&mbr[446 + 8], 1);
    // A namespace over 2^32 sectors records 0xFFFFFFFF as its size.
    wire::PutLe32(&mbr[446 + 12], static_cast<std::uint32_t>(std::min<std::uint64_t>(n - 1, 0xFFFFFFFFu)));
    mbr[510] = 0x55;
    mbr[511] = 0xAA;
    ns.Write(0, mbr);

    // The entry array stays all zeros for an empty GPT; with a partition, only entry 0 is filled.
    std::vector<std::uint8_t> entries(kEntrySectors * kSector, 0);
    if (withPartition) {
        std::copy(kBasicData.begin(), kBasicData.end(), entries.begin());
        FillGuid(&entries[16], seed, 1);
        wire::PutLe64(&entries[32], kFirstPartitionLba);
        wire::PutLe64(&entries[40], lastUsable);
        const char* name = "Basic data partition";
        // The name is UTF-16LE: each ASCII character goes in the low byte and the high byte stays
        // zero.
        for (std::size_t i = 0; name[i] != '\0'; ++i) entries[56 + 2 * i] = static_cast<std::uint8_t>(name[i]);
    }
    // The CRC is computed once over the full 32-sector array and shared by both headers, which
    // describe the same entries.
    const std::uint32_t entriesCrc = Crc32(entries.data(), entries.size());
    // Builds a 92-byte header in a zeroed sector; self, other and entriesLba differ between
    // primary and backup. The header CRC is computed last, while its field at 16 is still zero, as
    // GPT requires.
    auto header = [&](std::uint64_t self, std::uint64_t other, std::uint64_t entriesLba) {
        std::vector<std::uint8_t> h(kSector, 0);
        std::memcpy(h.data(), "EFI PART", 8);
        wire::PutLe32(&h[8], 0x00010000);
        wire::PutLe32(&h[12], 92);
        wire::PutLe64(&h[24], self);
        wire::PutLe64(&h[32], other);
        // The first usable LBA is 34, right after the primary entries at 2 to 33.
        wire::PutLe64(&h[40], 2 + kEntrySectors);
        wire::PutLe64(&h[48], lastUsable);
        FillGuid(&h[56], seed, 0);
        wire::PutLe64(&h[72], entriesLba);
        wire::PutLe32(&h[80], kEntries);
        wire::PutLe32(&h[84], kEntryBytes);
        wire::PutLe32(&h[88], entriesCrc);
        wire::PutLe32(&h[16], Crc32(h.data(), 92));
        return h;
    };
    // The primary header at LBA 1 points to the backup at n - 1 and its entries at 2. The backup
    // mirrors it, with its own entries copy at n - 33.
    ns.Write(1, header(1, n - 1, 2));
    ns.Write(2, entries);
    ns.Write(n - 1 - kEntrySectors, entries);
    ns.Write(n - 1, header(n - 1, 1, n - 1 - kEntrySectors));
    return true;
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> FirstGptPartition(const NamespaceStore& ns) {
    // Three sectors cover the MBR, the header and one sector of entries.
    if (ns.Sectors() < 3) return std::nullopt;
    const auto header = Sectors(ns, 1, 1);
    if (std::memcmp(header.data(), "EFI PART", 8) != 0) return std::nullopt;
    // The entries' location comes from the primary header; only its signature is compared.
    const std::uint64_t entriesLba = GetLe64(&header[72]);
    if (!ns.Contains(entriesLba, 1)) return std::nullopt;
    const auto entry = Sectors(ns, entriesLba, 1);
    // An all-zero type GUID marks an unused entry, so the GPT that convert gpt writes gives
    // nullopt.
    if (std::all_of(entry.begin(), entry.begin() + 16, [](std::uint8_t b) { return b == 0; })) return std::nullopt;
    const std::uint64_t first = GetLe64(&entry[32]), last = GetLe64(&entry[40]);
    // The check last < first comes before the size last - first + 1 is formed, and the whole range
    // must lie in the namespace.
    if (last < first || !ns.Contains(first, last - first + 1)) return std::nullopt;
    return std::make_pair(first, last);
}

void WriteNtfsBootSectors(NamespaceStore& ns, std::uint64_t first, std::uint64_t last, std::uint32_t seed) {
    // Only the two boot sectors are written; Assign checks just the "NTFS    " signature at byte
    // 3.
    std::vector<std::uint8_t> boot(kSector, 0);
    const std::uint8_t jump[3] = {0xEB, 0x52, 0x90};
    std::copy(std::begin(jump), std::end(jump), boot.begin());
    std::memcpy(&boot[3], "NTFS    ", 8);
    wire::PutLe16(&boot[11], 512);  // bytes per sector
    boot[13] = 8;                   // sectors per cluster
    boot[21] = 0xF8;                // fixed disk
    // 63 sectors per track and 255 heads.
    wire::PutLe16(&boot[24], 63);
    wire::PutLe16(&boot[26], 255);
    wire::PutLe32(&boot[28], static_cast<std::uint32_t>(first));  // hidden sectors
    // Drive number 0x80, and 0x80 again at byte 38.
    boot[36] = 0x80;
    boot[38] = 0x80;
    // Example: a partition from 2048 to 4095 gives total 2047, leaving sector 4095 for the copy
    // written below.
    const std::uint64_t total = last - first;  // the last sector keeps the copy
    wire::PutLe64(&boot[40], total);
    wire::PutLe64(&boot[48], 4);              // the MFT's cluster
    // This is half the cluster count. For 2047 sectors, 2047 / 8 = 255 clusters, halved to 127.
    wire::PutLe64(&boot[56], total / 8 / 2);  // its mirror's
    boot[64] = 0xF6;                          // 1,024-byte records
    boot[68] = 1;                             // one cluster per index record
    // The seed, which is the disk number, fills the low 32 bits, so serials differ per disk.
    wire::PutLe64(&boot[72], 0x5EED000000000000ull | seed);
    boot[510] = 0x55;
    boot[511] = 0xAA;
    ns.Write(first, boot);
    ns.Write(last, boot);
}

template <class Step>
bool BayDiskOperations::OnNamespace(std::uint32_t disk, std::string& error, Step step) {
    // Recorded before the lookup, so a failed step still sets the disk LastDisk reports.
    last_ = disk;
    Drive* drive = bay_.DriveAt(disk);
    // A missing drive, or one whose controller is not an NvmeController, counts as having no
    // namespace.
    auto* controller = drive != nullptr ? dynamic_cast<NvmeController*>(drive->GetBridge().GetController()) : nullptr;
    if (controller == nullptr) {
        error = "disk " + std::to_string(disk) + " has no namespace";
        return false;
    }
    bool ok = false;
    // The step's result comes back through ok; the drive's lock is held only while the step runs.
    drive->Locked([&] { ok = step(controller->Namespace()); });
    return ok;
}

std::optional<platform::DiskOwner> BayDiskOperations::Owner(std::uint32_t disk) {
    // Gives nullopt for a missing or unplugged drive; otherwise gives the drive's instance id and
    // USB serial from the bay.
    last_ = disk;
    Drive* drive = bay_.DriveAt(disk);
    if (drive == nullptr || !drive->Plugged()) return std::nullopt;
    return platform::DiskOwner{bay_.InstanceIdOf(*drive), bay_.UsbSerialOf(*drive)};
}

// Nullopt lets the operation go ahead. A missing or unplugged drive, or one set as SystemDisk=1,
// is refused with a message.
std::optional<std::string> BayDiskOperations::Refusal(std::uint32_t disk) {
    Drive* drive = bay_.DriveAt(disk);
    if (drive == nullptr || !drive->Plugged()) return "no disk " + std::to_string(disk);
    if (bay_.FormatSetupOf(disk).systemDisk) return drive->Path() + " is the system disk";
    return std::nullopt;
}

bool BayDiskOperations::Clean(std::uint32_t disk, std::string& error) {
    // Volumes are dropped before the namespace lookup, so they go even when the step fails.
    bay_.Volumes().DropDisk(disk);
    return OnNamespace(disk, error, [](NamespaceStore& ns) {
        const std::uint64_t n = ns.Sectors();
        // Under 2048 sectors, both writes cover the whole namespace. Otherwise the first and last
        // 2048 sectors are zeroed, which takes out the MBR, the primary GPT and the backup GPT.
        const std::uint64_t head = std::min(n, kMiBSectors);
        const std::vector<std::uint8_t> zeros(head * kSector, 0);
        ns.Write(0, zeros);
        ns.Write(n - head, zeros);
        return true;
    });
}

bool BayDiskOperations::ConvertGpt(std::uint32_t disk, std::string& error) {
    // The disk number seeds the GUIDs, so each disk gets its own.
    return OnNamespace(disk, error, [&](NamespaceStore& ns) { return WriteGpt(ns, false, disk, error); });
}

bool BayDiskOperations::CreatePrimaryPartition(std::uint32_t disk, std::string& error) {
    return OnNamespace(disk, error, [&](NamespaceStore& ns) {
        // The step goes on when a GPT partition is found or LBA 1 holds a GPT header; anything
        // else needs convert gpt first. Either way, WriteGpt rewrites the whole table with this
        // one partition.
        if (!FirstGptPartition(ns) && ns.Sectors() >= 2) {
            const auto header = Sectors(ns, 1, 1);
            if (std::memcmp(header.data(), "EFI PART", 8) != 0) {
                error = "the disk is not a GPT disk";
                return false;
            }
        }
        return WriteGpt(ns, true, disk, error);
    });
}

bool BayDiskOperations::FormatNtfsQuick(std::uint32_t disk, std::string& error) {
    // This check comes before OnNamespace, so last_ is set here by hand.
    if (bay_.DriveAt(disk) != nullptr && bay_.FormatSetupOf(disk).formatFail) {
        last_ = disk;
        error = "the format failed (FormatFail)";
        return false;
    }
    return OnNamespace(disk, error, [&](NamespaceStore& ns) {
        const auto partition = FirstGptPartition(ns);
        if (!partition) {
            error = "no partition";
            return false;
        }
        // The disk number seeds the volume serial.
        WriteNtfsBootSectors(ns, partition->first, partition->second, disk);
        return true;
    });
}

bool BayDiskOperations::Assign(std::uint32_t disk, const std::filesystem::path& mountPoint, std::string& error) {
    // The check runs under the drive's lock; the volume is registered after the lock is released.
    const bool ntfs = OnNamespace(disk, error, [&](NamespaceStore& ns) {
        const auto partition = FirstGptPartition(ns);
        if (!partition) {
            error = "no partition";
            return false;
        }
        const auto boot = Sectors(ns, partition->first, 1);
        if (std::memcmp(&boot[3], "NTFS    ", 8) != 0) {
            error = "no file system on the partition";
            return false;
        }
        return true;
    });
    if (!ntfs) return false;
    // Non-null here, since OnNamespace succeeds only for a drive it found.
    Drive* drive = bay_.DriveAt(disk);
    platform::Volume v;
    // Recorded as the kernel's mount table shows it: the path resolved (a held folder's descriptor is
    // its present path, links are followed).
    v.mountPoint = platform::CanonicalPath(mountPoint).string();
    // The source is partition 1's device path: the drive path with "p1" appended.
    v.source = drive->Path() + "p1";
    v.fsType = "ntfs";
    v.diskName = drive->Path();
    v.disk = disk;
    v.partition = 1;
    // Earlier volumes of this disk are dropped first, so assigning leaves exactly one volume for
    // the disk.
    bay_.Volumes().DropDisk(disk);
    bay_.Volumes().Add(std::move(v));
    return true;
}

bool BayDiskOperations::Unmount(std::uint32_t disk, const std::filesystem::path& mountPoint, std::string& error) {
    last_ = disk;
    // Only mount points under the program folder are accepted.
    if (!platform::UnderMountFolders(folder_, mountPoint)) {
        error = mountPoint.string() + " is not a mount of the station";
        return false;
    }
    // The path is resolved as in Assign, so it matches the stored one. The call returns true even
    // when nothing matched.
    bay_.Volumes().DropMount(disk, platform::CanonicalPath(mountPoint).string());
    return true;
}

}  // namespace emu
