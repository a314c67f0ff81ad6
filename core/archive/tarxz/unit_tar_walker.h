// The tar walk over a decompressor that decodes its stream in independent
// units (xz blocks, zstd frames): a resume point is the start of a unit, and
// the walk may resume at any unit that follows a finished one.
#pragma once

#include "core/archive/tar/tar_walk.h"
#include "core/archive/tar_stream.h"
#include "core/journal/resume_record.h"
#include "core/result.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace vantrel {

class UnitDecompressor : public TarDecompressor {
public:
    // Archive offset of the unit being decoded, or of the next one between
    // units; none once every unit is done.
    virtual std::optional<uint64_t> unit_start() const = 0;
    // The number of that unit over the whole stream, counted from 0.
    virtual uint64_t unit_number() const = 0;
};

class UnitTarWalker final : public TarWalker {
public:
    // `no_point` is the refusal of resume_point where no unit can follow.
    UnitTarWalker(std::unique_ptr<UnitDecompressor> source, TarWalk walk, StreamKind kind, std::string_view no_point)
        : source_(std::move(source)), walk_(std::move(walk)), kind_(kind), no_point_(no_point) {}

    Result<TarEvent> next_event(uint64_t max) override;
    // Only right after a Point: elsewhere decoded bytes of the unit in
    // progress may be delivered already, and a point at the unit's start would
    // pair them with a later tar position.
    Result<TarResumePoint> resume_point() const override;
    // The start of the unit in progress or next: a resume never needs bytes before it.
    std::optional<uint64_t> resume_offset() const override { return source_->unit_start(); }
    bool delivered_checked() const override { return source_->delivered_checked(); }

private:
    std::unique_ptr<UnitDecompressor> source_;
    TarWalk walk_;
    StreamKind kind_;
    std::string_view no_point_;
    bool at_point_ = false;
};

}  // namespace vantrel
