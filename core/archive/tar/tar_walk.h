// The tar walk shared by every compressed tar reader: it turns a stream of
// decompressed bytes into TarEvents, refuses entries that cannot be
// extracted safely, and keeps its position as a TarWalkState that converts to
// and from the journal's TarAt. A compression supplies only a decompressor.
#pragma once

#include "core/archive/tar_stream.h"
#include "core/journal/resume_record.h"
#include "core/result.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace vantrel {

// An entry's header records may hold this much before the entry's own header.
inline constexpr size_t tar_header_records_limit = 1 << 20;

// What a compression gives the walk.
class TarDecompressor {
public:
    virtual ~TarDecompressor() = default;
    // Decompressed bytes into buf; 0 once the compressed stream has ended.
    virtual Result<size_t> read(std::span<std::byte> buf) = 0;
    // At most scratch.size() next bytes, as read() gives them, but held by the
    // source where it already has them decoded, so they are not copied; they
    // stay valid until the next call. Empty once the stream has ended.
    virtual Result<std::span<const std::byte>> view(std::span<std::byte> scratch) {
        size_t got = VT_TRY(read(scratch));
        return std::span<const std::byte>(scratch.first(std::min(got, scratch.size())));
    }
    // Whether a resume point can be taken right after the last read.
    virtual bool at_resume_point() const = 0;
    // Whether every byte read so far passed a check of the stream before it
    // was given, so that the files it holds need not wait for a point.
    virtual bool delivered_checked() const { return false; }
};

// What the header bytes collected so far amount to.
struct HeaderRecords {
    struct NeedMore {
        size_t count = 0;
    };
    struct EndMarker {};
    struct Complete {};
    std::variant<NeedMore, EndMarker, Complete> value;
};
Result<HeaderRecords> classify_header_records(std::span<const std::byte> bytes);

// One entry's records turned into a Header event, or skipped (no header).
struct ConvertedTarEntry {
    std::optional<TarEvent::Header> header;
    uint64_t data_len = 0;     // the data after the header record
    uint64_t padded_len = 0;   // data_len rounded up to whole records
};
// `records` holds exactly one entry's records, its own header record last.
Result<ConvertedTarEntry> convert_tar_entry(std::span<const std::byte> records);

struct WalkedHeader {
    std::optional<TarEvent::Header> header;  // none when the entry is skipped
    TarWalkState next;
};
// `tar_pos` is the tar offset just after the records.
Result<WalkedHeader> walk_tar_headers(uint64_t tar_pos, std::span<const std::byte> records);

struct JournalWalkState {
    TarWalkState state;
    std::optional<TarEvent::Header> pending;  // the open file's Header, for a point inside a file
};
Result<JournalWalkState> tar_state_from_journal(const TarAt& at, uint64_t tar_pos, uint64_t written);

struct JournalTarAt {
    TarAt at;
    uint64_t written = 0;
};
JournalTarAt tar_at_from_state(const TarWalkState& state, uint64_t tar_pos);

// Refuses a point that claims written bytes while no file is open.
Status check_point_written(const TarAt& at, uint64_t written);

// Modification time in seconds since 1970, and the nanoseconds after them, as
// a FILETIME, when it fits.
std::optional<FileTime> filetime_from_unix_seconds(int64_t seconds, uint32_t nanoseconds = 0);

// The walk's state, position and chunk buffer.
class TarWalk {
public:
    // At the start of the stream.
    TarWalk();
    // At a journal's resume point (`tar_pos` from its StreamPoint).
    TarWalk(JournalWalkState from_journal, uint64_t tar_pos);

    TarWalk(TarWalk&&) noexcept = default;
    TarWalk& operator=(TarWalk&&) noexcept = default;

    const TarWalkState& state() const { return state_; }
    uint64_t tar_pos() const { return tar_pos_; }
    // Where the walk stands, for a resume point's StreamPoint.
    JournalTarAt journal_position() const { return tar_at_from_state(state_, tar_pos_); }

private:
    friend Result<TarEvent> advance_tar_walker(TarWalk& walk, TarDecompressor& source, uint64_t max);

    Result<std::optional<TarEvent>> take_complete_entry();
    void set_state(TarWalkState next);

    TarWalkState state_;
    uint64_t tar_pos_ = 0;
    std::optional<TarEvent::Header> pending_;
    std::vector<std::byte> chunk_;      // the scratch the source may read into
    std::span<const std::byte> view_;   // the bytes of the last read, in chunk_ or the source's own
    size_t chunk_pos_ = 0;
    bool point_reported_ = false;  // the decompressor allowed a point after its last read
    bool finished_ = false;
};

// The next event of the walk; a Data event holds at most `max` bytes.
Result<TarEvent> advance_tar_walker(TarWalk& walk, TarDecompressor& source, uint64_t max);

}  // namespace vantrel
