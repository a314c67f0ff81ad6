// Decodes Zstandard frames one after another, each with its own
// decompression context limited to the window the frame declares. One byte
// is read ahead, so a frame's end (and its checksum) is normally known in the
// read that delivers its last content byte.
#pragma once

#include "core/archive/storage/volume_reader.h"
#include "core/archive/storage/volume_set.h"
#include "core/archive/tarxz/planned_unit_checks.h"
#include "core/archive/tarzst/zstd_frames.h"
#include "core/result.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace vantrel {

class ZstdFrameReader {
public:
    // `first_frame` frames precede frames[0] in the stream (for messages).
    // A frame without a checksum is compared with `checks` at its end, where
    // given.
    ZstdFrameReader(std::vector<ZstdFrame> frames, uint64_t first_frame, const VolumeSet& set,
                    PlannedUnitChecks* checks = nullptr);
    ~ZstdFrameReader();
    ZstdFrameReader(ZstdFrameReader&&) noexcept;
    ZstdFrameReader& operator=(ZstdFrameReader&&) noexcept;

    // Decoded bytes; 0 once every frame is done.
    Result<size_t> read(std::span<std::byte> out);
    // Decoded bytes of the current frame only, without reading ahead; 0 once
    // that frame is decoded and checked, and closed: the next call begins the
    // next frame. Not mixed with read().
    Result<size_t> read_in_frame(std::span<std::byte> out);

    // The frame being decoded, or the next one between frames, within the list.
    uint64_t index() const { return index_; }
    uint64_t first_frame() const { return first_frame_; }
    bool decoding() const { return decoder_ != nullptr; }
    bool finished() const { return finished_; }
    const std::vector<ZstdFrame>& frames() const { return frames_; }

private:
    struct Decoder;

    Status open_frame();
    Result<size_t> decode(std::span<std::byte> out);
    Result<size_t> decoded_or_why(Result<size_t> decoded) const;
    Status close_frame();
    uint64_t number() const { return first_frame_ + index_ + 1; }

    std::vector<ZstdFrame> frames_;
    uint64_t first_frame_ = 0;
    VolumeReader reader_;
    PlannedUnitChecks* checks_ = nullptr;
    std::unique_ptr<Decoder> decoder_;
    uint64_t index_ = 0;
    bool held_ = false;
    std::byte held_byte_{};
    bool finished_ = false;
};

}  // namespace vantrel
