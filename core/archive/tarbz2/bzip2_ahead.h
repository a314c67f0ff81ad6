// Bzip2 blocks decoded ahead on the pool for a Bzip2Reader. The reader stays
// the judge of every boundary: it takes a block decoded here only where its
// own search would accept the same boundary first (the block's marker, its
// stream's level, the first marker after its header), and otherwise searches
// and decodes the block itself, so its output, errors and resume points are
// those of a sequential read. The compressed bytes are read once, through the
// reader's volume reader, into pieces the blocks share and the reader takes
// its own input from.
#pragma once

#include "core/archive/codecs/decode_ahead.h"
#include "core/archive/tarbz2/bzip2_block.h"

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
        uint32_t out = 0;    // its decoded bytes
        uint8_t level = 0;   // the stream's level
    };

    // Kept small: past this many blocks the list is dropped and a later walk searches.
    static constexpr size_t max_blocks = size_t{1} << 18;

    void add(uint64_t start, uint64_t stop, uint8_t level, size_t out);
    // Every block of the walk, unless the list grew too long.
    bool complete() const { return complete_; }
    const std::vector<Block>& blocks() const { return blocks_; }
    // The start of the first block at or after bit `bit`.
    std::optional<uint64_t> first_at_or_after(uint64_t bit) const;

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
    // Appends to the reader's input the bytes read ahead from its end on, at
    // most `n`; how many.
    size_t copy_held(Bzip2Reader& reader, size_t n);
    // Of the `n` bytes from archive offset `from` on, how many come before
    // those read ahead: what the reader reads itself, so that none is read twice.
    size_t unread_before(uint64_t from, size_t n) const;

private:
    struct Unit {
        uint64_t start = 0;
        uint64_t stop = 0;
        uint8_t level = 0;
        std::optional<uint64_t> out;  // its decoded size, where a list tells it
        Bzip2Pieces bytes;            // holding archive byte start / 8 on
    };
    struct Units {
        std::mutex mutex;
        std::deque<std::shared_ptr<const Unit>> queue;  // units first onwards, not taken yet
        uint64_t first = 0;
        std::shared_ptr<const Unit> at(uint64_t index);
    };

    // `listed`: the units come from a list, each with its output size.
    Bzip2BlocksAhead(uint64_t from, uint8_t level, bool listed);

    // Finds units until `window` wait beyond the ones taken, or the reader's
    // input may hold no more.
    void find_units(Bzip2Reader& reader);
    bool find_searched_unit(Bzip2Reader& reader);
    // Takes the level of the stream header right before a block marker.
    void note_stream_header(uint64_t marker);
    bool find_listed_unit(Bzip2Reader& reader);
    // Reads the next piece ahead of the reader's input; false at the end, at
    // the bound of what may be held, or on a failure.
    bool read_more(Bzip2Reader& reader);
    void add_unit(const Bzip2Reader& reader, uint64_t start, uint64_t stop, uint8_t level,
                  std::optional<uint64_t> out = std::nullopt);
    // Where the bytes read so far end, the reader's own or those read ahead.
    uint64_t held_end(const Bzip2Reader& reader) const;
    // The pieces holding archive bytes [first, last): read ahead where they
    // were, else copied from the reader's input; none when neither holds them.
    std::optional<Bzip2Pieces> pieces_for(const Bzip2Reader& reader, uint64_t first, uint64_t last) const;
    // Drops the pieces the reader copied that no unit still to be found needs.
    void drop_spent_pieces(const Bzip2Reader& reader);
    // Whether the store goes on from the reader's input, which it does unless
    // the reader read past it itself.
    bool store_current(const Bzip2Reader& reader) const;
    // Starts the store again at the reader's input's end; a search starts it
    // with a copy of the reader's bytes it still looks at.
    void restart_store(const Bzip2Reader& reader);
    // The first marker at bit `from` or later whose 48 bits lie in the store
    // below bit `end`.
    std::optional<uint64_t> find_marker(uint64_t from, uint64_t end) const;
    // `n` (at most 64) bits of the store from bit `first` on.
    uint64_t store_bits(uint64_t first, unsigned n) const;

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
    // The input read ahead of the reader's own, adjacent pieces that the
    // search looks through, the units share and the reader copies its input
    // from as it goes on, so that the compressed bytes are held once and
    // read once.
    std::deque<std::shared_ptr<const Bzip2Piece>> pieces_;
    std::unique_ptr<DecodeAhead> ahead_;
};

}  // namespace vantrel
