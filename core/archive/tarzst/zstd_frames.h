// The frame layout of Zstandard data, found without decompressing: each
// frame's header and block headers tell where it ends, which window it needs
// and whether it carries a checksum. Skippable frames are stepped over.
#pragma once

#include "core/archive/storage/volume_reader.h"
#include "core/archive/storage/volume_set.h"
#include "core/journal/resume_record.h"
#include "core/result.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vantrel {

struct ZstdFrame {
    bool has_dictionary = false;  // a dictionary ID other than 0
    uint32_t dictionary_id = 0;
    uint64_t start = 0;  // offset of the frame magic
    uint64_t end = 0;    // just after the frame, its checksum included
    uint64_t window = 0; // declared window; a single-segment frame's content size
    bool has_checksum = false;
    bool operator==(const ZstdFrame&) const = default;
};

struct ZstdFrames {
    std::vector<ZstdFrame> frames;  // from the scan start on
    uint64_t first_frame = 0;       // frames before the scan start
};

// Largest window a frame may need here.
inline constexpr uint64_t zstd_window_limit = uint64_t{1} << 30;

// Exactly buf.size() bytes at `pos`; every failure but an interrupted read is
// "the archive is shorter than its zstd frame says; it is damaged: {}".
Status read_zstd_bytes_at(VolumeReader& reader, uint64_t pos, std::span<std::byte> buf);

// The frames from the archive's start, or from the journal's resume point
// (whose bytes before may already be released). Structure errors carry the
// context "reading the zstd stream's structure"; frames needing a dictionary
// or a window beyond the limit are refused as Unsupported.
Result<ZstdFrames> scan_zstd_frames(const VolumeSet& set, const std::optional<Resume>& resume);

}  // namespace vantrel
