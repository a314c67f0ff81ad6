#include "core/archive/tarxz/ahead_unit_source.h"

#include <tbb/task_arena.h>

#include <algorithm>
#include <cstring>

namespace vantrel {
namespace {

class AheadUnitSource final : public UnitDecompressor {
public:
    explicit AheadUnitSource(AheadUnits units)
        : units_(std::move(units)), ahead_(units_.count, units_.decode, units_.size), point_(units_.count > 0) {}

    Result<size_t> read(std::span<std::byte> out) override;
    // A decoded unit's bytes are handed out where they lie.
    Result<std::span<const std::byte>> view(std::span<std::byte> scratch) override;
    // Like the sequential decoders: true right after a read that ended a unit
    // another one follows.
    bool at_resume_point() const override { return point_; }
    std::optional<uint64_t> unit_start() const override {
        if (sequential_) return sequential_->unit_start();
        if (current_ >= units_.count) return std::nullopt;
        return units_.start(current_);
    }
    uint64_t unit_number() const override {
        return sequential_ ? sequential_->unit_number() : units_.first_number + current_;
    }

private:
    Result<size_t> read_sequential(std::span<std::byte> out);
    // The next unit's output from the pool, skipping those the sequential
    // decoder went through; none when the pool could not decode it.
    std::optional<std::vector<std::byte>> take_current();

    AheadUnits units_;
    DecodeAhead ahead_;
    std::unique_ptr<UnitDecompressor> sequential_;
    std::vector<std::byte> unit_;    // the output of unit current_
    std::vector<std::byte> viewed_;  // a finished unit whose last bytes the caller may still look at
    size_t unit_pos_ = 0;
    bool unit_loaded_ = false;
    uint64_t current_ = 0;  // the unit being read, or the next one between units
    uint64_t taken_ = 0;    // units taken from the pool
    bool point_ = false;
};

std::optional<std::vector<std::byte>> AheadUnitSource::take_current() {
    std::optional<std::vector<std::byte>> output;
    while (taken_ <= current_) {
        output = ahead_.take();
        ++taken_;
    }
    return output;
}

Result<size_t> AheadUnitSource::read_sequential(std::span<std::byte> out) {
    Result<size_t> got = sequential_->read(out);
    if (!got) return got;
    point_ = sequential_->at_resume_point();
    std::optional<uint64_t> start = sequential_->unit_start();
    if (!start || point_) {
        // Between units again (or past the last): the pool takes over.
        current_ = start ? sequential_->unit_number() - units_.first_number : units_.count;
        sequential_.reset();
    }
    return got;
}

Result<size_t> AheadUnitSource::read(std::span<std::byte> out) {
    std::span<const std::byte> bytes = VT_TRY(view(out));
    if (!bytes.empty() && bytes.data() != out.data()) std::memcpy(out.data(), bytes.data(), bytes.size());
    return bytes.size();
}

Result<std::span<const std::byte>> AheadUnitSource::view(std::span<std::byte> scratch) {
    if (scratch.empty()) return std::span<const std::byte>{};
    if (viewed_.capacity() > 0) {
        ahead_.recycle(std::move(viewed_));
        viewed_ = {};
    }
    for (;;) {
        if (sequential_) {
            size_t got = VT_TRY(read_sequential(scratch));
            return std::span<const std::byte>(scratch.first(got));
        }
        if (unit_loaded_) {
            size_t n = std::min(scratch.size(), unit_.size() - unit_pos_);
            std::span<const std::byte> bytes(unit_.data() + unit_pos_, n);
            unit_pos_ += n;
            point_ = false;
            if (unit_pos_ == unit_.size()) {
                unit_loaded_ = false;
                // Moving keeps the bytes where they are, for the caller to read.
                viewed_ = std::move(unit_);
                unit_ = {};
                ++current_;
                point_ = current_ < units_.count;
            }
            if (n > 0) return bytes;
            continue;  // a unit of no data: on to the next, as the sequential decoders do
        }
        if (current_ >= units_.count) {
            point_ = false;
            return std::span<const std::byte>{};
        }
        std::optional<std::vector<std::byte>> output = take_current();
        if (!output) {
            sequential_ = units_.sequential(current_);
            continue;
        }
        unit_ = std::move(*output);
        unit_pos_ = 0;
        unit_loaded_ = true;
    }
}

}  // namespace

bool worth_decoding_ahead(uint64_t units) { return units >= 2 && tbb::this_task_arena::max_concurrency() > 1; }

std::unique_ptr<UnitDecompressor> decode_units_ahead(AheadUnits units) {
    return std::make_unique<AheadUnitSource>(std::move(units));
}

}  // namespace vantrel
