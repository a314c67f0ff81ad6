// The index of a split ZIP (.z01, .z02, ... and last .zip), read from its end
// records: every number they give is checked against the parts that are
// there, and entries are placed in the joined byte stream of the set.
#pragma once

#include "core/archive/storage/volume_reader.h"
#include "core/archive/storage/volume_set.h"
#include "core/result.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace vantrel {

struct CentralRecordSpan {
    uint64_t local_header = 0;  // absolute position in the joined stream
    uint64_t start = 0;         // record's first byte within central_directory
    uint64_t end = 0;           // just past the record's comment
};

struct SplitZipIndex {
    std::vector<std::byte> central_directory;
    std::vector<CentralRecordSpan> records;
    std::vector<std::byte> comment;
    uint64_t cd_start = 0;  // absolute position of the central directory
    bool zip64 = false;     // a ZIP64 end record was found and accepted
};

// Reads exactly `length` bytes of the joined stream at `position`.
using ZipRangeReader = std::function<Result<std::vector<std::byte>>(uint64_t position, uint64_t length)>;

// The refusal of a split ZIP index that does not add up, naming the reason.
EngineError split_zip_damaged(std::string_view reason);

// `lower` is the first position `read_at` can serve; `volumes` holds at least
// one volume, the last holding the end record.
Result<SplitZipIndex> read_zip_end_records(const ZipRangeReader& read_at, uint64_t lower,
                                           const VolumeList& volumes);

// `index` is the 0-based part number the end records give to the last part.
Status check_split_part_count(const VolumeList& volumes, uint64_t index);

// Range readers for read_zip_end_records: over the volumes, and over the
// saved tail, which refuses any range it does not wholly hold.
ZipRangeReader volume_range_reader(VolumeReader& reader);
ZipRangeReader saved_tail_range_reader(const SavedTail& tail);

}  // namespace vantrel
