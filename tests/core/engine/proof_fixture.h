// Plans over the fake format for the read-only operations (test and password
// proof): no volumes, only parts and the streams their entries decode to.
#pragma once

#include "core/engine/archive_plan.h"
#include "core/error.h"

#include <cerrno>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "support/fake_format.h"

namespace vantrel::testing {

inline constexpr uint64_t MiB = uint64_t{1} << 20;

inline ArchivePlan fake_plan(FakeArchive archive) {
    ArchivePlan plan;
    plan.parts = archive.parts;
    plan.format = archive.format;
    plan.reader = std::make_unique<FakeFormat>(std::move(archive));
    return plan;
}

// `length` bytes, then the failure that `fail` makes.
inline FakeStream failing_stream(uint64_t length, std::function<EngineError()> fail) {
    return FakeStream{.length = length, .fail_at = length, .fail = std::move(fail)};
}

inline EngineError crc_mismatch() { return damaged(error_msg_static("CRC mismatch")); }
inline EngineError data_error() { return library_error("invalid distance too far back"); }
inline EngineError read_failure() { return io_error_context_static(EIO, "reading volume 1"); }

}  // namespace vantrel::testing
