// The pages a drive hands over, as the fuzz targets that read result and table pages take them: a
// page of many kilobytes is mostly zeros, so an input gives only its non-zero bytes. After a
// target's own header an input is a list of records
//   key (1 byte), offset (u16 little-endian), length (1 byte), that many bytes
// and a page is zeros with the bytes of every record of its key written at their offsets (clipped
// at the page's end). What a key names is the target's choice (a page index, the n-th transfer).
// The seed tool writes the emulator's pages in this form (AppendPageRecords).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace fuzz {

struct PageRecord {
    std::uint8_t key = 0;
    std::uint16_t offset = 0;
    std::span<const std::uint8_t> bytes;
};

// The records of `input`; a record cut short by the end is left out.
inline std::vector<PageRecord> PageRecords(std::span<const std::uint8_t> input) {
    std::vector<PageRecord> out;
    std::size_t at = 0;
    while (input.size() - at >= 4) {
        PageRecord r;
        r.key = input[at];
        r.offset = static_cast<std::uint16_t>(input[at + 1] | (input[at + 2] << 8));
        const std::size_t length = input[at + 3];
        at += 4;
        if (input.size() - at < length) break;
        r.bytes = input.subspan(at, length);
        at += length;
        out.push_back(r);
    }
    return out;
}

// True when some record has key `key`.
inline bool HasPage(const std::vector<PageRecord>& records, std::uint8_t key) {
    return std::any_of(records.begin(), records.end(), [key](const PageRecord& r) { return r.key == key; });
}

// Writes the records of key `key` into `page`, over what it holds.
inline void WritePage(std::span<std::uint8_t> page, const std::vector<PageRecord>& records, std::uint8_t key) {
    for (const PageRecord& r : records) {
        if (r.key != key || r.offset >= page.size()) continue;
        const std::size_t n = std::min(r.bytes.size(), page.size() - r.offset);
        if (n != 0) std::memcpy(page.data() + r.offset, r.bytes.data(), n);
    }
}

// Zeros `page`, then writes the records of key `key` into it.
inline void FillPage(std::span<std::uint8_t> page, const std::vector<PageRecord>& records, std::uint8_t key) {
    std::fill(page.begin(), page.end(), std::uint8_t{0});
    WritePage(page, records, key);
}

// Appends records of key `key` that give `page`'s non-zero bytes (runs split at 255 bytes; offsets
// past 65,535 are not reached by any page these targets read).
inline void AppendPageRecords(std::vector<std::uint8_t>& out, std::uint8_t key, std::span<const std::uint8_t> page) {
    const std::size_t end = std::min<std::size_t>(page.size(), 0x10000);
    std::size_t i = 0;
    while (i < end) {
        if (page[i] == 0) {
            ++i;
            continue;
        }
        // A run goes on over short gaps of zeros (fewer records), up to 255 bytes.
        std::size_t j = i;
        std::size_t last = i;
        while (j < end && j - i < 255) {
            if (page[j] != 0) {
                last = j;
            } else if (j - last > 4) {
                break;
            }
            ++j;
        }
        const std::size_t length = last + 1 - i;
        out.push_back(key);
        out.push_back(static_cast<std::uint8_t>(i));
        out.push_back(static_cast<std::uint8_t>(i >> 8));
        out.push_back(static_cast<std::uint8_t>(length));
        out.insert(out.end(), page.begin() + static_cast<std::ptrdiff_t>(i),
                   page.begin() + static_cast<std::ptrdiff_t>(i + length));
        i += length;
    }
}

}  // namespace fuzz
