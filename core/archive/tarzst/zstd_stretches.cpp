#include "core/archive/tarzst/zstd_stretches.h"

#include "core/archive/codecs/fill_ahead.h"
#include "core/archive/codecs/sticky_failure.h"
#include "core/out_of_memory.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vantrel {
namespace {

// Stretches in existence at a time: the one the walk reads, the one it just
// finished (its bytes may still be looked at), and two being filled.
constexpr size_t ahead_stretches = 4;

struct ZstdStretch {
    std::vector<std::byte> bytes;  // its size is the stretch's room
    size_t len = 0;
    bool frame_end = false;  // the frame ends with these bytes, and passed its check
    bool checked = false;    // the bytes agree with those planning decoded
    std::optional<EngineError> failure;  // the decode after the bytes fails so
};

// Owns the frame reader on the fill's thread.
class StretchFill {
public:
    StretchFill(ZstdFrameReader frames, PlannedUnitChecks* checks, StretchChecks mode)
        : frames_(std::move(frames)), checks_(checks), mode_(mode), memory_stop_(out_of_memory(decode_to_do)) {}

    // Decodes the next stretch: up to its room, or to its frame's end. False
    // when nothing follows it: the last frame ended, or a failure.
    bool operator()(ZstdStretch& s, const std::atomic<bool>& stop) {
        try {
            return fill(s, stop);
        } catch (const std::bad_alloc&) {
            // Made before: an exception that left this thread would end the program.
            s.failure = std::move(memory_stop_);
            return false;
        }
    }

private:
    bool fill(ZstdStretch& s, const std::atomic<bool>& stop) {
        if (s.bytes.size() < zstd_stretch_size) {
            allocation_fault_point();
            s.bytes.resize(zstd_stretch_size);
        }
        s.len = 0;
        s.frame_end = false;
        s.checked = false;
        s.failure.reset();
        if (frames_.finished()) return false;
        const uint64_t unit = frames_.first_frame() + frames_.index();
        const bool own_checksum = frames_.frames()[frames_.index()].has_checksum;
        if (carry_) {
            s.bytes[0] = *carry_;
            carry_.reset();
            s.len = 1;
        }
        while (!s.frame_end) {
            if (stop.load(std::memory_order_relaxed)) return false;
            // A full stretch reads one byte ahead: a frame that ends right
            // after it ends with this stretch, not with an empty one.
            std::byte next{};
            const bool full = s.len == s.bytes.size();
            std::span<std::byte> room = full ? std::span(&next, 1) : std::span(s.bytes).subspan(s.len);
            Result<size_t> got = frames_.read_in_frame(room);
            if (!got) {
                s.failure = std::move(got).error();
                break;
            }
            if (*got == 0) {
                s.frame_end = true;
            } else if (full) {
                carry_ = next;
                break;
            } else {
                s.len += *got;
            }
        }
        check(s, unit, own_checksum);
        stretch_ = s.frame_end ? 0 : stretch_ + 1;
        return !s.failure && !frames_.finished();
    }

    // A stretch cut short by a failure is given as decoded, unchecked: the
    // failure follows its bytes, as it does from the frame reader.
    void check(ZstdStretch& s, uint64_t unit, bool own_checksum) {
        if (!checks_ || s.failure) return;
        const uint32_t crc = unit_crc32(0, s.bytes.data(), s.len);
        if (mode_ == StretchChecks::Record) {
            checks_->record_stretch(unit, stretch_, crc);
            return;
        }
        const std::optional<uint32_t> planned = checks_->stretch(unit, stretch_);
        if (!planned) return;
        if (*planned == crc) {
            s.checked = true;
            return;
        }
        // Its bytes are not the ones checked: none of them is given.
        s.len = 0;
        // Only a frame without a checksum of its own goes unnoticed by a next
        // run's planning; one with a checksum fails there as here.
        s.failure = unit_differs(own_checksum)
                        .add_context(fmt::format("decoding zstd frame {}; the archive is damaged", unit + 1));
    }

    ZstdFrameReader frames_;
    PlannedUnitChecks* checks_;
    StretchChecks mode_;
    uint64_t stretch_ = 0;         // of the current frame
    std::optional<std::byte> carry_;  // the first byte of the next stretch, read ahead
    EngineError memory_stop_;
};

class ZstdAhead final : public UnitDecompressor {
public:
    ZstdAhead(ZstdFrameReader frames, PlannedUnitChecks* checks, StretchChecks mode)
        : frames_(frames.frames()),
          first_frame_(frames.first_frame()),
          index_(frames.index()),
          compare_(checks && mode == StretchChecks::Compare),
          ahead_(std::vector<ZstdStretch>(ahead_stretches), StretchFill(std::move(frames), checks, mode)) {}

    Result<size_t> read(std::span<std::byte> out) override {
        std::span<const std::byte> bytes = VT_TRY(view(out));
        if (!bytes.empty() && bytes.data() != out.data()) std::memcpy(out.data(), bytes.data(), bytes.size());
        return bytes.size();
    }

    // A stretch's bytes are handed out where they lie.
    Result<std::span<const std::byte>> view(std::span<std::byte> scratch) override {
        point_ = false;
        if (scratch.empty()) return std::span<const std::byte>{};
        if (viewed_) {
            ahead_.recycle(std::move(*viewed_));
            viewed_.reset();
        }
        for (;;) {
            if (failure_.failed()) return failure_.take();
            if (!current_) {
                current_ = ahead_.take();
                pos_ = 0;
                if (!current_) return std::span<const std::byte>{};
            }
            ZstdStretch& s = *current_;
            const size_t n = std::min(scratch.size(), s.len - pos_);
            std::span<const std::byte> bytes(s.bytes.data() + pos_, n);
            pos_ += n;
            if (n > 0 && !s.checked) checked_ = false;
            if (pos_ == s.len) {
                if (s.frame_end && index_ < frames_.size()) {
                    // A frame's own check covers what its stretches' did not.
                    if (frames_[index_].has_checksum) checked_ = true;
                    ++index_;
                    point_ = index_ < frames_.size();
                }
                failure_.hold(std::move(s.failure));
                // Kept until the next call, for the caller to read.
                viewed_ = std::move(current_);
                current_.reset();
            }
            if (n > 0) return bytes;
            point_ = false;  // a frame of no data: on to the next, as the frame reader does
        }
    }

    bool at_resume_point() const override { return point_; }
    bool delivered_checked() const override { return compare_ && checked_; }
    std::optional<uint64_t> unit_start() const override {
        if (index_ >= frames_.size()) return std::nullopt;
        return frames_[index_].start;
    }
    uint64_t unit_number() const override { return first_frame_ + index_; }

private:
    std::vector<ZstdFrame> frames_;
    uint64_t first_frame_;
    uint64_t index_;  // the frame being read, or the next one between frames
    bool compare_;
    bool checked_ = true;  // every byte given so far passed a check
    bool point_ = false;
    FillAhead<ZstdStretch, StretchFill> ahead_;
    std::optional<ZstdStretch> current_;  // the stretch being read
    std::optional<ZstdStretch> viewed_;   // the last one read, until the next call
    size_t pos_ = 0;
    StickyFailure failure_;
};

}  // namespace

std::unique_ptr<UnitDecompressor> decode_zstd_ahead(ZstdFrameReader frames, PlannedUnitChecks* checks,
                                                    StretchChecks mode) {
    return std::make_unique<ZstdAhead>(std::move(frames), checks, mode);
}

}  // namespace vantrel
