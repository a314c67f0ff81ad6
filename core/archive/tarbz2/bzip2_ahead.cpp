#include "core/archive/tarbz2/bzip2_ahead.h"

#include "core/archive/tarbz2/bzip2_block.h"
#include "core/archive/tarbz2/bzip2_magic.h"
#include "core/archive/tarbz2/bzip2_reader.h"

#include <algorithm>

namespace vantrel {
namespace {

// A block's end is searched from past its marker and CRC.
constexpr uint64_t block_header_bits = bzip2_magic_bits + 32;

// The most compressed input held for the blocks ahead, however wide the
// window: real blocks are far below the largest size a search allows.
constexpr uint64_t max_held_input = uint64_t{128} << 20;

}  // namespace

void Bzip2BlockList::add(uint64_t start, uint64_t stop, uint8_t level) {
    if (!complete_) return;
    if (blocks_.size() >= max_blocks || stop - start > UINT32_MAX) {
        complete_ = false;
        blocks_ = {};
        return;
    }
    blocks_.push_back(Block{start, static_cast<uint32_t>(stop - start), level});
}

std::shared_ptr<const Bzip2BlocksAhead::Unit> Bzip2BlocksAhead::Units::at(uint64_t index) {
    std::lock_guard lock(mutex);
    return queue[static_cast<size_t>(index - first)];
}

Bzip2BlocksAhead::Bzip2BlocksAhead(uint64_t from, uint8_t level)
    : units_(std::make_shared<Units>()), search_from_(from), level_(level) {
    std::shared_ptr<Units> units = units_;
    ahead_ = std::make_unique<DecodeAhead>(
        0, [units](uint64_t index, size_t limit, const std::atomic<bool>& stop, std::vector<std::byte>& out) {
            if (stop.load(std::memory_order_relaxed)) return false;
            std::shared_ptr<const Unit> unit = units->at(index);
            uint64_t base = unit->start / 8;
            auto block_crc = static_cast<uint32_t>(bits_at(unit->bytes, base, unit->start + bzip2_magic_bits, 32));
            Bzip2BlockDecoder decoder;
            size_t len = 0;
            Result<bool> decoded =
                decoder.decode(unit->bytes, base, unit->start, unit->stop, unit->level, block_crc,
                               std::min(limit, bzip2_block_out_limit(unit->level)), out, len);
            if (!decoded || !*decoded) return false;
            out.resize(len);
            return true;
        });
}

Bzip2BlocksAhead::~Bzip2BlocksAhead() = default;

std::unique_ptr<Bzip2BlocksAhead> Bzip2BlocksAhead::searching(uint64_t from, uint8_t level) {
    return std::unique_ptr<Bzip2BlocksAhead>(new Bzip2BlocksAhead(from, level));
}

std::unique_ptr<Bzip2BlocksAhead> Bzip2BlocksAhead::listed(std::shared_ptr<const Bzip2BlockList> list,
                                                           uint64_t from) {
    if (!list || !list->complete()) return nullptr;
    const std::vector<Bzip2BlockList::Block>& blocks = list->blocks();
    auto first = std::lower_bound(blocks.begin(), blocks.end(), from,
                                  [](const Bzip2BlockList::Block& block, uint64_t bit) { return block.start < bit; });
    if (first == blocks.end()) return nullptr;
    std::unique_ptr<Bzip2BlocksAhead> ahead(new Bzip2BlocksAhead(from, first->level));
    ahead->next_listed_ = static_cast<size_t>(first - blocks.begin());
    ahead->list_ = std::move(list);
    return ahead;
}

bool Bzip2BlocksAhead::read_more(Bzip2Reader& reader) {
    uint64_t held_end = reader.input_end();
    if (held_end >= reader.end_) {
        ended_ = true;
        return false;
    }
    // The reader holds its input from the block it reads on: enough for the
    // window's blocks at their largest, within a bound, never the whole archive.
    uint64_t max_held = std::min<uint64_t>((ahead_->window() + 2) * bzip2_block_search_bytes(9), max_held_input);
    if (held_end - reader.input_base_ >= max_held) return false;
    if (!fill_input_to(reader, held_end)) {
        // The reader meets the failure itself if it reads that far.
        ended_ = true;
        return false;
    }
    return true;
}

void Bzip2BlocksAhead::add_unit(const Bzip2Reader& reader, uint64_t start, uint64_t stop, uint8_t level) {
    uint64_t first = start / 8;
    if (first < reader.input_base_) return;  // the reader went past it
    // The framing reads up to the byte holding the end's first bit, when held.
    uint64_t last = std::min(stop / 8 + 1, reader.input_end());
    auto unit = std::make_shared<Unit>();
    unit->start = start;
    unit->stop = stop;
    unit->level = level;
    auto from = reader.input_.begin() + static_cast<ptrdiff_t>(first - reader.input_base_);
    unit->bytes.assign(from, from + static_cast<ptrdiff_t>(last - first));
    std::lock_guard lock(units_->mutex);
    units_->queue.push_back(std::move(unit));
    ++found_;
}

void Bzip2BlocksAhead::note_stream_header(const Bzip2Reader& reader, uint64_t marker) {
    // A stream's first block follows its 4-byte header; a header that is
    // chance data only costs the blocks given the wrong level.
    if (marker % 8 != 0 || marker / 8 < reader.input_base_ + 4) return;
    const uint8_t* header = reader.input_.data() + (marker / 8 - 4 - reader.input_base_);
    if (header[0] == 'B' && header[1] == 'Z' && header[2] == 'h' && header[3] >= '1' && header[3] <= '9')
        level_ = static_cast<uint8_t>(header[3] - '0');
}

bool Bzip2BlocksAhead::find_searched_unit(Bzip2Reader& reader) {
    for (;;) {
        uint64_t held_from = 8 * reader.input_base_;
        uint64_t held_end = 8 * reader.input_end();
        search_from_ = std::max(search_from_, held_from);
        while (!open_.empty() && open_.front().start < held_from) open_.pop_front();
        std::optional<uint64_t> found = find_bzip2_magic(reader.input_, reader.input_base_, search_from_, held_end);
        if (found) {
            uint64_t p = *found;
            search_from_ = p + 1;
            size_t before = found_;
            while (!open_.empty() && open_.front().start + block_header_bits <= p) {
                add_unit(reader, open_.front().start, p, open_.front().level);
                open_.pop_front();
            }
            if (bits_at(reader.input_, reader.input_base_, p, bzip2_magic_bits) == bzip2_block_magic) {
                note_stream_header(reader, p);
                open_.push_back(OpenBlock{p, level_});
            }
            if (found_ > before) return true;
            continue;
        }
        if (held_end >= bzip2_magic_bits) search_from_ = std::max(search_from_, held_end - bzip2_magic_bits + 1);
        // A block longer than the reader's search limit is the reader's to refuse.
        while (!open_.empty() &&
               reader.input_end() > open_.front().start / 8 + bzip2_block_search_bytes(open_.front().level))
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
    while (reader.input_end() <= (stop + bzip2_magic_bits - 1) / 8)
        if (!read_more(reader)) return false;
    add_unit(reader, block.start, stop, block.level);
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
