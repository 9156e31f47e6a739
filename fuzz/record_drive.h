// A drive of the fuzz targets that answers from page records (page_records.h): its n-th data-in
// transfer of `pageBytes` bytes gets the page of key n (n < 128), its n-th other data-in transfer
// (status replies, tables) the page of key 128 + n (n < 127; key 255 is no transfer's, a target may
// give it a meaning of its own). Without a record a page reads zeros and another
// transfer the emulated diagnostic firmware's idle status ("done" 0x55, result 1: success), so a
// short input still gets through the status checks to the pages. The data-in transfer numbered
// `failing` (counting both kinds) fails with a check condition. Data-out is taken.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "page_records.h"
#include "platform/backend.h"

namespace fuzz {

class RecordDrive : public platform::DeviceBackend {
  public:
    std::vector<PageRecord> records;
    std::size_t pageBytes = 0;
    unsigned failing = ~0u;

    void Start(std::vector<PageRecord> r, std::size_t page, unsigned fail) {
        records = std::move(r);
        pageBytes = page;
        failing = fail;
        calls_ = pages_ = others_ = 0;
    }

    platform::PassThroughResult PassThrough(std::string_view, std::span<const std::uint8_t>,
                                            platform::DataDirection direction, std::span<std::uint8_t> data,
                                            unsigned) override {
        platform::PassThroughResult r;
        r.stage = platform::PassThroughResult::Stage::Done;
        if (direction == platform::DataDirection::In) {
            if (calls_++ == failing) {
                r.scsiStatus = platform::kScsiCheckCondition;
                return r;
            }
            const bool page = data.size() == pageBytes;
            const unsigned n = page ? pages_++ : others_++;
            const auto key = static_cast<std::uint8_t>(page ? n : 128 + n);
            if (n < (page ? 128u : 127u) && HasPage(records, key)) {
                FillPage(data, records, key);
            } else {
                std::fill(data.begin(), data.end(), std::uint8_t{0});
                if (!page && data.size() >= 2) {
                    data[0] = 0x55;
                    data[1] = 0x01;
                }
            }
        }
        r.transferred = static_cast<std::uint32_t>(data.size());
        return r;
    }

  private:
    unsigned calls_ = 0, pages_ = 0, others_ = 0;
};

}  // namespace fuzz
