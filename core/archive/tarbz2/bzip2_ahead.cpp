#include "core/archive/tarbz2/bzip2_ahead.h"

#include "core/archive/tarbz2/bzip2_block.h"
#include "core/archive/tarbz2/bzip2_magic.h"
#include "core/archive/tarbz2/bzip2_reader.h"

#include <algorithm>
#include <array>

namespace vantrel {
namespace {

// A block's end is searched from past its marker and CRC.
constexpr uint64_t block_header_bits = bzip2_magic_bits + 32;

// The most compressed input held for the blocks ahead, however wide the
// window: real blocks are far below the largest size a search allows.
constexpr uint64_t max_held_input = uint64_t{128} << 20;

// Listed blocks let wait behind each thread: a block's output is about a MiB
// and listed ones are given just the room their output needs, and when the
// walk or the machine's load holds up the block taken next, the others would
// sit idle once one block waits behind each. Searched blocks get a room
// guessed from the late outputs, and their decode ahead of a planning walk
// that takes each at once gains nothing from more.
constexpr unsigned listed_units_waiting = 3;

}  // namespace

void Bzip2BlockList::add(uint64_t start, uint64_t stop, uint8_t level, size_t out) {
    if (!complete_) return;
    if (blocks_.size() >= max_blocks || stop - start > UINT32_MAX || out > UINT32_MAX) {
        complete_ = false;
        blocks_ = {};
        return;
    }
    blocks_.push_back(Block{start, static_cast<uint32_t>(stop - start), static_cast<uint32_t>(out), level});
}

namespace {

std::vector<Bzip2BlockList::Block>::const_iterator first_block_from(const std::vector<Bzip2BlockList::Block>& blocks,
                                                                     uint64_t bit) {
    return std::lower_bound(blocks.begin(), blocks.end(), bit,
                            [](const Bzip2BlockList::Block& block, uint64_t at) { return block.start < at; });
}

}  // namespace

std::optional<uint64_t> Bzip2BlockList::first_at_or_after(uint64_t bit) const {
    auto first = first_block_from(blocks_, bit);
    if (first == blocks_.end()) return std::nullopt;
    return first->start;
}

std::shared_ptr<const Bzip2BlocksAhead::Unit> Bzip2BlocksAhead::Units::at(uint64_t index) {
    std::lock_guard lock(mutex);
    return queue[static_cast<size_t>(index - first)];
}

Bzip2BlocksAhead::Bzip2BlocksAhead(uint64_t from, uint8_t level, bool listed)
    : units_(std::make_shared<Units>()), search_from_(from), level_(level) {
    std::shared_ptr<Units> units = units_;
    ahead_ = std::make_unique<DecodeAhead>(
        0, [units](uint64_t index, size_t limit, const std::atomic<bool>& stop, std::vector<std::byte>& out) {
            if (stop.load(std::memory_order_relaxed)) return false;
            std::shared_ptr<const Unit> unit = units->at(index);
            Bzip2BlockDecoder decoder;
            size_t len = 0;
            // One byte beyond a listed size, so that its end is seen without growing.
            if (unit->out && out.size() < *unit->out + 1) out.resize(static_cast<size_t>(*unit->out) + 1);
            Result<bool> decoded =
                decoder.decode(unit->bytes, unit->start, unit->stop, unit->level,
                               std::min(limit, bzip2_block_out_limit(unit->level)), out, len);
            if (!decoded || !*decoded) return false;
            out.resize(len);
            return true;
        },
        [units](uint64_t index) { return units->at(index)->out; }, listed ? listed_units_waiting : 1);
}

Bzip2BlocksAhead::~Bzip2BlocksAhead() = default;

std::unique_ptr<Bzip2BlocksAhead> Bzip2BlocksAhead::searching(uint64_t from, uint8_t level) {
    return std::unique_ptr<Bzip2BlocksAhead>(new Bzip2BlocksAhead(from, level, false));
}

std::unique_ptr<Bzip2BlocksAhead> Bzip2BlocksAhead::listed(std::shared_ptr<const Bzip2BlockList> list,
                                                           uint64_t from) {
    if (!list || !list->complete()) return nullptr;
    const std::vector<Bzip2BlockList::Block>& blocks = list->blocks();
    auto first = first_block_from(blocks, from);
    if (first == blocks.end()) return nullptr;
    std::unique_ptr<Bzip2BlocksAhead> ahead(new Bzip2BlocksAhead(from, first->level, true));
    ahead->next_listed_ = static_cast<size_t>(first - blocks.begin());
    ahead->list_ = std::move(list);
    return ahead;
}

uint64_t Bzip2BlocksAhead::held_end(const Bzip2Reader& reader) const {
    uint64_t end = reader.input_end();
    return pieces_.empty() ? end : std::max(end, pieces_.back()->end());
}

bool Bzip2BlocksAhead::store_current(const Bzip2Reader& reader) const {
    return !pieces_.empty() && pieces_.back()->end() >= reader.input_end();
}

void Bzip2BlocksAhead::restart_store(const Bzip2Reader& reader) {
    pieces_.clear();
    if (list_) return;
    // The search goes on from bytes the reader read itself: a copy of them
    // starts the store, from the first the search or a unit still needs.
    uint64_t first = std::max(reader.input_base_, std::min(search_from_ / 8, reader.input_end()));
    if (!open_.empty()) first = std::max(reader.input_base_, std::min(first, open_.front().start / 8));
    if (first >= reader.input_end()) return;
    auto seed = std::make_shared<Bzip2Piece>();
    seed->offset = first;
    auto from = reader.input_.begin() + static_cast<ptrdiff_t>(first - reader.input_base_);
    seed->bytes.assign(from, reader.input_.end());
    pieces_.push_back(std::move(seed));
}

bool Bzip2BlocksAhead::read_more(Bzip2Reader& reader) {
    if (!store_current(reader)) restart_store(reader);
    uint64_t held = held_end(reader);
    if (held >= reader.end_) {
        ended_ = true;
        return false;
    }
    // The input held from the reader's block on: enough for the window's
    // blocks at their largest, within a bound, never the whole archive.
    uint64_t max_held = std::min<uint64_t>((ahead_->window() + 2) * bzip2_block_search_bytes(9), max_held_input);
    if (held - reader.input_base_ >= max_held) return false;
    uint64_t from = held;
    // The reader reads the bytes before the next listed unit itself.
    if (list_ && pieces_.empty() && next_listed_ < list_->blocks().size())
        from = std::max(from, list_->blocks()[next_listed_].start / 8);
    auto piece = std::make_shared<Bzip2Piece>();
    piece->offset = from;
    if (!read_input_piece(reader, from, piece->bytes, bzip2_input_piece)) {
        // The reader meets the failure itself if it reads that far.
        ended_ = true;
        return false;
    }
    pieces_.push_back(std::move(piece));
    return true;
}

std::optional<uint64_t> Bzip2BlocksAhead::find_marker(uint64_t from, uint64_t end) const {
    for (size_t i = 0; i < pieces_.size(); ++i) {
        const Bzip2Piece& piece = *pieces_[i];
        const uint64_t piece_end = 8 * piece.end();
        if (piece_end <= from) continue;
        const uint64_t lo = std::max(from, 8 * piece.offset);
        if (std::optional<uint64_t> found = find_bzip2_magic(piece.bytes, piece.offset, lo, std::min(end, piece_end)))
            return found;
        if (i + 1 == pieces_.size()) break;
        // Markers that start in this piece and end in the next, from a seam
        // of the bytes on either side.
        const Bzip2Piece& next = *pieces_[i + 1];
        std::array<uint8_t, 16> seam{};
        const size_t before = std::min<size_t>(8, piece.bytes.size());
        const size_t after = std::min<size_t>(8, next.bytes.size());
        std::copy_n(piece.bytes.end() - static_cast<ptrdiff_t>(before), before, seam.begin());
        std::copy_n(next.bytes.begin(), after, seam.begin() + static_cast<ptrdiff_t>(before));
        const uint64_t base = piece.end() - before;
        const uint64_t seam_end = std::min({end, 8 * (next.offset + after), piece_end + bzip2_magic_bits - 1});
        if (std::optional<uint64_t> found = find_bzip2_magic(std::span<const uint8_t>(seam.data(), before + after),
                                                             base, std::max(lo, 8 * base), seam_end))
            return found;
    }
    return std::nullopt;
}

uint64_t Bzip2BlocksAhead::store_bits(uint64_t first, unsigned n) const {
    uint64_t value = 0;
    for (unsigned i = 0; i < n; ++i) {
        const uint64_t bit = first + i;
        const uint64_t byte = bit / 8;
        uint8_t b = 0;
        for (const std::shared_ptr<const Bzip2Piece>& piece : pieces_)
            if (piece->offset <= byte && byte < piece->end()) b = piece->bytes[static_cast<size_t>(byte - piece->offset)];
        value = (value << 1) | ((b >> (7 - bit % 8)) & 1);
    }
    return value;
}

std::optional<Bzip2Pieces> Bzip2BlocksAhead::pieces_for(const Bzip2Reader& reader, uint64_t first,
                                                         uint64_t last) const {
    Bzip2Pieces pieces;
    uint64_t at = first;
    while (at < last) {
        auto held = std::find_if(pieces_.begin(), pieces_.end(), [&](const std::shared_ptr<const Bzip2Piece>& piece) {
            return piece->offset <= at && at < piece->end();
        });
        if (held != pieces_.end()) {
            pieces.push_back(*held);
            at = (*held)->end();
            continue;
        }
        // Read by the reader itself: a copy of its input, up to what was read ahead.
        uint64_t upto = std::min(last, reader.input_end());
        for (const std::shared_ptr<const Bzip2Piece>& piece : pieces_)
            if (piece->offset > at) upto = std::min(upto, piece->offset);
        if (at < reader.input_base_ || upto <= at) return std::nullopt;
        auto copy = std::make_shared<Bzip2Piece>();
        copy->offset = at;
        auto from = reader.input_.begin() + static_cast<ptrdiff_t>(at - reader.input_base_);
        copy->bytes.assign(from, from + static_cast<ptrdiff_t>(upto - at));
        pieces.push_back(std::move(copy));
        at = upto;
    }
    return pieces;
}

void Bzip2BlocksAhead::add_unit(const Bzip2Reader& reader, uint64_t start, uint64_t stop, uint8_t level,
                                std::optional<uint64_t> out) {
    uint64_t first = start / 8;
    if (first < reader.input_base_) return;  // the reader went past it
    // The framing reads up to the byte holding the end's first bit, when held.
    uint64_t last = std::min(stop / 8 + 1, held_end(reader));
    std::optional<Bzip2Pieces> bytes = pieces_for(reader, first, last);
    if (!bytes) return;
    auto unit = std::make_shared<Unit>();
    unit->start = start;
    unit->stop = stop;
    unit->level = level;
    unit->out = out;
    unit->bytes = std::move(*bytes);
    std::lock_guard lock(units_->mutex);
    units_->queue.push_back(std::move(unit));
    ++found_;
}

void Bzip2BlocksAhead::drop_spent_pieces(const Bzip2Reader& reader) {
    uint64_t needed = reader.input_end();
    if (list_ && next_listed_ < list_->blocks().size())
        needed = std::min(needed, list_->blocks()[next_listed_].start / 8);
    if (!list_) {
        // The search's next position, with the stream header a marker there
        // may follow, and the blocks whose end it looks for.
        needed = std::min(needed, search_from_ / 8 > 4 ? search_from_ / 8 - 4 : 0);
        if (!open_.empty()) needed = std::min(needed, open_.front().start / 8);
    }
    while (!pieces_.empty() && pieces_.front()->end() <= needed) pieces_.pop_front();
}

size_t Bzip2BlocksAhead::unread_before(uint64_t from, size_t n) const {
    if (pieces_.empty() || pieces_.front()->offset <= from) return n;
    return static_cast<size_t>(std::min<uint64_t>(n, pieces_.front()->offset - from));
}

size_t Bzip2BlocksAhead::copy_held(Bzip2Reader& reader, size_t n) {
    const uint64_t from = reader.input_end();
    size_t copied = 0;
    for (const std::shared_ptr<const Bzip2Piece>& piece : pieces_) {
        if (piece->offset > from || from >= piece->end()) continue;
        copied = static_cast<size_t>(std::min<uint64_t>(n, piece->end() - from));
        auto begin = piece->bytes.begin() + static_cast<ptrdiff_t>(from - piece->offset);
        reader.input_.insert(reader.input_.end(), begin, begin + static_cast<ptrdiff_t>(copied));
        break;
    }
    drop_spent_pieces(reader);
    return copied;
}

void Bzip2BlocksAhead::note_stream_header(uint64_t marker) {
    // A stream's first block follows its 4-byte header; a header that is
    // chance data only costs the blocks given the wrong level.
    if (marker % 8 != 0 || pieces_.empty() || marker / 8 < pieces_.front()->offset + 4) return;
    const uint64_t header = store_bits(marker - 32, 32);
    const uint64_t digit = header & 0xff;
    if ((header >> 8) == ((uint64_t{'B'} << 16) | (uint64_t{'Z'} << 8) | 'h') && digit >= '1' && digit <= '9')
        level_ = static_cast<uint8_t>(digit - '0');
}

bool Bzip2BlocksAhead::find_searched_unit(Bzip2Reader& reader) {
    for (;;) {
        if (!store_current(reader)) restart_store(reader);
        uint64_t held_from = 8 * reader.input_base_;
        uint64_t held_end_bit = 8 * held_end(reader);
        search_from_ = std::max(search_from_, held_from);
        if (!pieces_.empty()) search_from_ = std::max(search_from_, 8 * pieces_.front()->offset);
        while (!open_.empty() && open_.front().start < held_from) open_.pop_front();
        std::optional<uint64_t> found = find_marker(search_from_, held_end_bit);
        if (found) {
            uint64_t p = *found;
            search_from_ = p + 1;
            size_t before = found_;
            while (!open_.empty() && open_.front().start + block_header_bits <= p) {
                add_unit(reader, open_.front().start, p, open_.front().level);
                open_.pop_front();
            }
            if (store_bits(p, bzip2_magic_bits) == bzip2_block_magic) {
                note_stream_header(p);
                open_.push_back(OpenBlock{p, level_});
            }
            if (found_ > before) return true;
            continue;
        }
        if (held_end_bit >= bzip2_magic_bits) search_from_ = std::max(search_from_, held_end_bit - bzip2_magic_bits + 1);
        // A block longer than the reader's search limit is the reader's to refuse.
        while (!open_.empty() &&
               held_end(reader) > open_.front().start / 8 + bzip2_block_search_bytes(open_.front().level))
            open_.pop_front();
        if (!read_more(reader)) return false;
    }
}

bool Bzip2BlocksAhead::find_listed_unit(Bzip2Reader& reader) {
    const std::vector<Bzip2BlockList::Block>& blocks = list_->blocks();
    if (next_listed_ >= blocks.size()) {
        ended_ = true;
        return false;
    }
    const Bzip2BlockList::Block& block = blocks[next_listed_];
    uint64_t stop = block.start + block.bits;
    // Up to the whole marker that ends the block, which the reader looks at next.
    while (held_end(reader) <= (stop + bzip2_magic_bits - 1) / 8)
        if (!read_more(reader)) return false;
    add_unit(reader, block.start, stop, block.level, block.out);
    ++next_listed_;
    return true;
}

void Bzip2BlocksAhead::find_units(Bzip2Reader& reader) {
    while (!ended_ && found_ - taken_ < ahead_->window()) {
        bool found = list_ ? find_listed_unit(reader) : find_searched_unit(reader);
        if (!found) break;
    }
    ahead_->extend(found_);
}

std::optional<AheadBlock> Bzip2BlocksAhead::take(Bzip2Reader& reader, uint64_t start, uint8_t level) {
    // A search not past the reader's block is in the reader's stream (whose
    // header the reader may have dropped already).
    if (search_from_ <= start) level_ = level;
    for (;;) {
        if (taken_ == found_) find_units(reader);
        if (taken_ == found_) return std::nullopt;
        std::shared_ptr<const Unit> unit;
        {
            std::lock_guard lock(units_->mutex);
            unit = units_->queue.front();
        }
        if (unit->start > start) return std::nullopt;
        std::optional<std::vector<std::byte>> out = ahead_->take();
        {
            std::lock_guard lock(units_->mutex);
            units_->queue.pop_front();
            ++units_->first;
        }
        ++taken_;
        find_units(reader);
        bool fits = unit->start == start && unit->level == level;
        if (out && !fits) ahead_->recycle(std::move(*out));
        if (unit->start < start) continue;  // a marker inside a block the reader read itself
        if (!out || !fits) return std::nullopt;
        return AheadBlock{unit->stop, std::move(*out)};
    }
}

}  // namespace vantrel
