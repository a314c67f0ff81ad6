// VolumeReader: a positioned reader over a volume set's joined byte stream.
// Keeps at most one volume file open, serves reads from the saved tail's
// start on from the saved tail and counts every delivered byte in the set's
// shared progress.
//
// Bytes at or beyond the set's committed length may already be released: a
// deleted volume or a shortened file reads there as zeros. Anywhere else a
// missing or short volume, and every open or read failure, is an error.
#pragma once

#include "core/archive/storage/saved_tail.h"
#include "core/archive/storage/volume_set.h"
#include "core/result.h"
#include "platform/file.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace vantrel {

enum class SeekOrigin { Start, End, Current };

struct SeekFrom {
    SeekOrigin origin = SeekOrigin::Start;
    int64_t offset = 0;          // End and Current
    uint64_t position = 0;       // Start
    static SeekFrom start(uint64_t pos) { return {SeekOrigin::Start, 0, pos}; }
    static SeekFrom end(int64_t off) { return {SeekOrigin::End, off, 0}; }
    static SeekFrom current(int64_t off) { return {SeekOrigin::Current, off, 0}; }
};

class VolumeReader {
public:
    VolumeReader(const VolumeSet& set, std::shared_ptr<const SavedTail> tail);
    VolumeReader(VolumeReader&&) noexcept = default;
    VolumeReader& operator=(VolumeReader&&) noexcept = default;

    // Up to buf.size() bytes at the position; fewer at a volume boundary; 0 only
    // at or past the limit or for an empty buffer.
    Result<size_t> read(std::span<std::byte> buf);
    Result<uint64_t> seek(SeekFrom target);
    // Fills buf completely or fails ("unexpected end of the archive data").
    Status read_exact(std::span<std::byte> buf);
    // Seeks to `offset` and fills buf completely.
    Status read_exact_at(uint64_t offset, std::span<std::byte> buf);

    uint64_t position() const { return pos_; }
    uint64_t limit() const { return limit_; }
    const VolumeList& volumes() const { return *volumes_; }
    const ReadProgress& progress() const { return *progress_; }

private:
    Result<size_t> read_from_volume(size_t index, std::span<std::byte> buf);

    std::optional<size_t> open_index_;
    platform::File open_file_;
    std::shared_ptr<const VolumeList> volumes_;
    std::shared_ptr<ReadProgress> progress_;
    std::shared_ptr<const std::atomic<uint64_t>> committed_len_;
    std::shared_ptr<const SavedTail> tail_;
    TailBlock tail_block_;
    uint64_t limit_ = 0;
    uint64_t pos_ = 0;
};

// A reader with no volume open at position `start` (0 by default).
VolumeReader open_volume_reader(const VolumeSet& set, std::shared_ptr<const SavedTail> tail = nullptr);
VolumeReader open_volume_reader(const VolumeSet& set, uint64_t start,
                                std::shared_ptr<const SavedTail> tail = nullptr);
Result<size_t> read_volumes_at(VolumeReader& reader, std::span<std::byte> buf);
// Fills `buf` from archive offset `offset`, retrying interrupted reads, as the
// stream decoders read their input; a failure or an early end ("failed to
// fill whole buffer") gets `context`.
Status read_fully_at(VolumeReader& reader, uint64_t offset, std::span<std::byte> buf, std::string_view context);
Result<uint64_t> seek_volume_reader(VolumeReader& reader, SeekFrom target);

}  // namespace vantrel
