/*
 * Keeps sectors sparsely: Write and Read map sector s to chunk s / kChunkSectors at byte offset (s
 * % kChunkSectors) * kSectorBytes, and a sector whose chunk was never made reads as zeros.
 * HeldChunks and RestoreChunks copy the chunk map out in index order and back in. Writes, erases
 * and restores each add one to the change count, whatever they touch.
 */
#include "emu/namespace_store.h"

#include <algorithm>
#include <cstring>

namespace emu {

void NamespaceStore::Write(std::uint64_t lba, std::span<const std::uint8_t> bytes) {
    ++changes_;
    // Whole sectors only: a trailing partial sector is not copied. For example, lba 13 lands in
    // chunk 1 at byte 5 * 512 = 2560.
    const std::size_t count = bytes.size() / kSectorBytes;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t s = lba + i;
        auto& chunk = chunks_[s / kChunkSectors];
        // Chunk{} is zero-filled, so the chunk's other seven sectors still read as zero.
        if (!chunk) chunk = std::make_unique<Chunk>(Chunk{});
        std::memcpy(chunk->data() + (s % kChunkSectors) * kSectorBytes, bytes.data() + i * kSectorBytes, kSectorBytes);
    }
}

void NamespaceStore::Read(std::uint64_t lba, std::span<std::uint8_t> out) const {
    const std::size_t count = out.size() / kSectorBytes;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t s = lba + i;
        std::uint8_t* dst = out.data() + i * kSectorBytes;
        const auto it = chunks_.find(s / kChunkSectors);
        if (it == chunks_.end()) {
            std::memset(dst, 0, kSectorBytes);
        } else {
            std::memcpy(dst, it->second->data() + (s % kChunkSectors) * kSectorBytes, kSectorBytes);
        }
    }
}

std::vector<NamespaceStore::HeldChunk> NamespaceStore::HeldChunks() const {
    std::vector<HeldChunk> out;
    out.reserve(chunks_.size());
    for (const auto& [index, chunk] : chunks_)
        out.emplace_back(index, std::vector<std::uint8_t>(chunk->begin(), chunk->end()));
    // The map's iteration order is unspecified; sorting by index gives the same output for the
    // same contents.
    std::sort(out.begin(), out.end(), [](const HeldChunk& a, const HeldChunk& b) { return a.first < b.first; });
    return out;
}

void NamespaceStore::RestoreChunks(const std::vector<HeldChunk>& chunks) {
    ++changes_;
    chunks_.clear();
    for (const auto& [index, bytes] : chunks) {
        auto chunk = std::make_unique<Chunk>(Chunk{});
        // Shorter input leaves the chunk's tail zero; longer input is cut at the chunk's size.
        std::memcpy(chunk->data(), bytes.data(), std::min(bytes.size(), chunk->size()));
        chunks_[index] = std::move(chunk);
    }
}

}  // namespace emu
