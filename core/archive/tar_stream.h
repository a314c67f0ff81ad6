// The interfaces through which the engine and the planner walk a compressed
// tar archive: an opener over the scanned stream, the walker that yields the
// tar entries as events and offers resume points inside the compressed data,
// and a byte reader over the current file's data.
#pragma once

#include "core/archive/format.h"
#include "core/engine/plan_types.h"
#include "core/journal/resume_record.h"
#include "core/result.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace vantrel {

// Size of a walker's chunk buffer: the most one decompressor read yields.
inline constexpr size_t tar_chunk_size = 1 << 20;

// One step of a tar walk.
struct TarEvent {
    // A tar entry begins. `written` is not 0 only for the first event of a
    // walk opened at a resume point inside a file.
    struct Header {
        PlanEntry entry;
        std::optional<std::vector<std::byte>> link_target;  // a symbolic link's raw target
        uint64_t written = 0;
    };
    // A run of the current file's data, valid until the next call on the walker.
    struct Data {
        std::span<const std::byte> bytes;
    };
    // The current file's data is complete.
    struct EntryEnd {};
    // Everything decompressed so far is consumed, no header is half read, and
    // resume_point succeeds here.
    struct Point {};
    // The tar archive is complete; later calls give End again.
    struct End {};

    std::variant<Header, Data, EntryEnd, Point, End> value;

    template <typename T>
    bool is() const { return std::holds_alternative<T>(value); }
};

// The disk-space figures of a whole compressed tar.
struct StreamSpace {
    // Largest, over the Point events, of space written minus compressed bytes
    // that could be released there; never below 0.
    __int128 peak = 0;
    uint64_t total = 0;         // files, each rounded up to 4096
    uint64_t links = 0;         // entries that are not files, each rounded up to 4096
    uint64_t largest_step = 0;  // most space written between two Points (or the ends)
    bool operator==(const StreamSpace&) const = default;
};

// Where a tar walk stands; the in-memory form of the journal's TarAt.
struct TarWalkState {
    // Header records of the next entry gathered so far (empty at a boundary).
    struct Collecting {
        std::vector<std::byte> bytes;
    };
    struct InFile {
        PlanEntry entry;
        uint64_t data_start = 0;  // tar offset of the file's first data byte
        uint64_t remaining = 0;   // data bytes still to deliver
        uint64_t padding = 0;     // bytes from the data's end to the next 512 boundary
    };
    // Bytes to pass over: a file's padding, or the data of an entry not written.
    struct Skipping {
        uint64_t left = 0;
    };
    // The end-of-archive zero record was seen.
    struct Ended {};

    std::variant<Collecting, InFile, Skipping, Ended> value;
};

// What resume_point gives: the bytes of the current file already delivered,
// the point's archive bit position and the stream state for the journal.
struct TarResumePoint {
    uint64_t written = 0;
    uint64_t bit = 0;
    StreamPoint stream;
};

// A walk over one compressed tar stream; used by one thread.
class TarWalker {
public:
    virtual ~TarWalker() = default;
    // Advances the walk; a Data event holds at most `max` bytes.
    virtual Result<TarEvent> next_event(uint64_t max) = 0;
    // The resume point of the current position, right after a Point event.
    virtual Result<TarResumePoint> resume_point() const = 0;
    // The archive byte holding the first bit still needed, when a point can be taken.
    virtual std::optional<uint64_t> resume_offset() const = 0;
    // Whether every byte the walk gave so far passed a check of the stream:
    // its files may then be named before the next Point.
    virtual bool delivered_checked() const { return false; }
};

// A scanned compressed tar stream. Implemented by the compression's
// ArchiveFormat, whose as_tar_stream returns itself.
class TarStreamOpener {
public:
    virtual ~TarStreamOpener() = default;
    virtual const StreamSpace& stream_layout() const = 0;
    // A walker at the stream's start, or at the journal's point when given.
    virtual Result<std::unique_ptr<TarWalker>> open_walker(const std::optional<Resume>& resume) const = 0;
};

// The current file's data of a walk as a plain byte stream. Point events are
// passed over; meeting another entry or the archive's end fails.
class TarEntryStream final : public ByteReader {
public:
    explicit TarEntryStream(TarWalker& walker) : walker_(walker) {}
    Result<size_t> read(std::span<std::byte> buf) override;
    bool finished() const { return finished_; }

private:
    TarWalker& walker_;
    bool finished_ = false;
};

}  // namespace vantrel
