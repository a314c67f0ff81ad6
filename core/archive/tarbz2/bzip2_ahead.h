// Bzip2 blocks decoded ahead on the pool for a Bzip2Reader. The reader stays
// the judge of every boundary: it takes a block decoded here only where its
// own search would accept the same boundary first (the block's marker, its
// stream's level, the first marker after its header), and otherwise searches
// and decodes the block itself, so its output, errors and resume points are
// those of a sequential read. The compressed bytes come from the reader's own
// input, read once.
#pragma once

#include "core/archive/codecs/decode_ahead.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vantrel {

class Bzip2Reader;

// The confirmed blocks of one walk in stream order, so that a later walk over
// the same archive decodes them ahead without searching for their ends.
class Bzip2BlockList {
public:
    struct Block {
        uint64_t start = 0;  // bit position of the block's marker
        uint32_t bits = 0;   // up to the next marker
        uint8_t level = 0;   // the stream's level
    };

    // Kept small: past this many blocks the list is dropped and a later walk searches.
    static constexpr size_t max_blocks = size_t{1} << 18;

    void add(uint64_t start, uint64_t stop, uint8_t level);
    // Every block of the walk, unless the list grew too long.
    bool complete() const { return complete_; }
    const std::vector<Block>& blocks() const { return blocks_; }

private:
    std::vector<Block> blocks_;
    bool complete_ = true;
};

struct AheadBlock {
    uint64_t stop = 0;  // bit position of the marker that ends the block
    std::vector<std::byte> out;
};

class Bzip2BlocksAhead {
public:
    // Blocks found by the marker search from bit `from` on, inside a stream
    // of `level` until the next stream header.
    static std::unique_ptr<Bzip2BlocksAhead> searching(uint64_t from, uint8_t level);
    // The listed blocks from the first at or after bit `from` on; none when
    // the list does not hold the walk's blocks from there.
    static std::unique_ptr<Bzip2BlocksAhead> listed(std::shared_ptr<const Bzip2BlockList> list, uint64_t from);

    ~Bzip2BlocksAhead();

    // The block whose marker is at bit `start` of a stream of `level`,
    // decoded up to the first marker after its header (or its listed end);
    // none when it was not decoded ahead or did not decode. Reads ahead into
    // the reader's input; a failure there only ends the decoding ahead.
    std::optional<AheadBlock> take(Bzip2Reader& reader, uint64_t start, uint8_t level);
    // A spent output buffer, for a later block.
    void recycle(std::vector<std::byte> buffer) { ahead_->recycle(std::move(buffer)); }

private:
    struct Unit {
        uint64_t start = 0;
        uint64_t stop = 0;
        uint8_t level = 0;
        std::vector<uint8_t> bytes;  // from archive byte start / 8
    };
    struct Units {
        std::mutex mutex;
        std::deque<std::shared_ptr<const Unit>> queue;  // units first onwards, not taken yet
        uint64_t first = 0;
        std::shared_ptr<const Unit> at(uint64_t index);
    };

    Bzip2BlocksAhead(uint64_t from, uint8_t level);

    // Finds units until `window` wait beyond the ones taken, or the reader's
    // input may hold no more.
    void find_units(Bzip2Reader& reader);
    bool find_searched_unit(Bzip2Reader& reader);
    // Takes the level of the stream header right before a block marker.
    void note_stream_header(const Bzip2Reader& reader, uint64_t marker);
    bool find_listed_unit(Bzip2Reader& reader);
    // Reads the next piece into the reader's input; false at the end, at the
    // bound of what may be held, or on a failure.
    bool read_more(Bzip2Reader& reader);
    void add_unit(const Bzip2Reader& reader, uint64_t start, uint64_t stop, uint8_t level);

    std::shared_ptr<Units> units_;
    std::shared_ptr<const Bzip2BlockList> list_;
    size_t next_listed_ = 0;
    uint64_t search_from_ = 0;     // the next bit position the marker search looks at
    struct OpenBlock {
        uint64_t start = 0;
        uint8_t level = 0;
    };
    std::deque<OpenBlock> open_;   // block markers found whose end is not found yet
    uint8_t level_ = 9;            // of the stream being searched
    uint64_t found_ = 0;           // units handed to the pool
    uint64_t taken_ = 0;
    bool ended_ = false;           // no more units: the rest is read sequentially
    std::unique_ptr<DecodeAhead> ahead_;
};

}  // namespace vantrel
