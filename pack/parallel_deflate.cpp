#include "pack/parallel_deflate.h"

#include "core/engine/driver.h"
#include "pack/out_of_memory.h"

#include <libdeflate.h>
#include <tbb/parallel_for.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

namespace vantrel {
namespace {

size_t batch_size() { return 4 * std::max(1u, logical_processors()); }

struct CompressorFree {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
using Compressor = std::unique_ptr<libdeflate_compressor, CompressorFree>;

// One compressor per level on each thread, kept for the thread's life: a
// level 9 compressor holds about a megabyte of tables.
libdeflate_compressor* compressor_for(int level) {
    thread_local std::array<Compressor, 10> compressors;
    const int known = std::clamp(level, 0, 9);
    Compressor& c = compressors[static_cast<size_t>(known)];
    if (!c) c.reset(libdeflate_alloc_compressor(known));
    return c.get();
}

// Where a complete raw deflate stream's last block begins and where its
// last code ends, in bits from its start: read with zlib, which stops at
// every block boundary.
struct LastBlock {
    uint64_t header_bit = 0;
    uint64_t end_bit = 0;
};

Result<LastBlock> find_last_block(std::span<const std::byte> stream) {
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return library_error("zlib could not start a check of a deflate chunk");
    std::array<Bytef, 64 * 1024> scratch;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(stream.data()));
    z.avail_in = static_cast<uInt>(stream.size());
    std::optional<LastBlock> found;
    LastBlock last;
    while (!found) {
        z.next_out = scratch.data();
        z.avail_out = scratch.size();
        if (inflate(&z, Z_BLOCK) != Z_OK) break;
        // data_type: the unused bits of the last byte read, 64 once the last
        // block has begun, 128 when stopped at a block's end.
        const uint64_t at = uint64_t{z.total_in} * 8 - static_cast<uint64_t>(z.data_type & 7);
        if (z.data_type & 128) {
            if (z.data_type & 64) found = LastBlock{last.header_bit, at};
            else last.header_bit = at;
        } else if (z.avail_in == 0 && z.avail_out != 0) {
            break;  // cut short
        }
    }
    inflateEnd(&z);
    if (!found || (found->end_bit + 7) / 8 != stream.size())
        return library_error("a deflate chunk did not read back whole");
    return *found;
}

// Turns a complete stream into one that the next chunk continues: the last
// block loses its last-block mark, and an empty stored block after it (as
// zlib's sync flush writes) brings the stream to a byte boundary.
Status make_continuable(std::vector<std::byte>& stream) {
    const LastBlock last = VT_TRY(find_last_block(stream));
    stream[last.header_bit / 8] &= ~std::byte(1u << (last.header_bit % 8));
    // The stored block's three header bits are zeros, then zeros up to the
    // byte boundary; the bits after the last code are cleared first.
    stream.resize((last.end_bit + 7) / 8);
    if (last.end_bit % 8 != 0) stream.back() &= std::byte((1u << (last.end_bit % 8)) - 1);
    stream.resize((last.end_bit + 3 + 7) / 8, std::byte{0});
    for (uint8_t b : {0x00, 0x00, 0xff, 0xff}) stream.push_back(std::byte{b});
    return ok_status();
}

Result<std::vector<std::byte>> code_chunk(std::span<const std::byte> input, int level, bool last) {
    allocation_fault_point("deflate_alloc");
    libdeflate_compressor* compressor = compressor_for(level);
    // Only a failed allocation keeps libdeflate from making one at a valid level.
    if (!compressor) return out_of_memory();
    // Coded into room for the worst case, then kept at its size: the batches
    // in flight hold only what the chunks became.
    thread_local std::vector<std::byte> room;
    room.resize(libdeflate_deflate_compress_bound(compressor, input.size()));
    const size_t n = libdeflate_deflate_compress(compressor, input.data(), input.size(), room.data(), room.size());
    if (n == 0) return library_error("libdeflate could not code a chunk");
    std::vector<std::byte> out;
    out.reserve(n + 5);  // the stored block that lets the next chunk continue
    out.assign(room.begin(), room.begin() + static_cast<std::ptrdiff_t>(n));
    if (!last) VT_TRY(make_continuable(out));
    return out;
}

// A chunk that runs out of memory fails its archive: nothing thrown may
// leave a pool thread, where it would end the program.
Result<std::vector<std::byte>> code_chunk_in_memory(std::span<const std::byte> input, int level, bool last) {
    return in_memory([&] { return code_chunk(input, level, last); });
}

}  // namespace

ParallelDeflate::ParallelDeflate(int level, Sink sink, CoderWatch watch)
    : level_(level), sink_(std::move(sink)), watch_(watch) {
    watch_.abandon = &abandon_;
    current_.reserve(deflate_chunk_size);
}

Status ParallelDeflate::write(std::span<const std::byte> bytes) {
    return in_memory([&] { return gather(bytes); });
}

Status ParallelDeflate::gather(std::span<const std::byte> bytes) {
    while (!bytes.empty()) {
        const size_t n = std::min(bytes.size(), deflate_chunk_size - current_.size());
        current_.insert(current_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        bytes = bytes.subspan(n);
        if (current_.size() < deflate_chunk_size) break;
        pending_.push_back(std::move(current_));
        current_ = {};
        current_.reserve(deflate_chunk_size);
        if (pending_.size() == batch_size()) VT_TRY(code_pending(false));
    }
    return ok_status();
}

Status ParallelDeflate::finish() {
    return in_memory([&] {
        pending_.push_back(std::move(current_));
        current_ = {};
        return code_pending(true);
    });
}

ParallelDeflate::~ParallelDeflate() {
    // A stopped or failed creation still waits for the chunks it started,
    // which give up before coding.
    abandon_ = true;
    for (auto& batch : in_flight_) batch->group->wait();
}

Status ParallelDeflate::hand_on_oldest() {
    in_flight_.front()->group->wait();
    std::unique_ptr<Batch> batch = std::move(in_flight_.front());
    in_flight_.pop_front();
    for (auto& chunk : batch->coded) {
        if (!*chunk) return std::move(*chunk).error();
        VT_TRY(sink_(**chunk));
    }
    return ok_status();
}

Status ParallelDeflate::code_pending(bool last) {
    constexpr size_t batches_at_once = 2;
    if (in_flight_.size() == batches_at_once) VT_TRY(hand_on_oldest());
    auto batch = std::make_unique<Batch>();
    batch->chunks = std::move(pending_);
    pending_ = {};
    batch->coded.resize(batch->chunks.size());
    Batch& coding = *batch;
    in_flight_.push_back(std::move(batch));
    coding.group->run([this, &coding, last] {
        tbb::parallel_for(size_t{0}, coding.chunks.size(), [&](size_t i) {
            if (watch_.halted()) return void(coding.coded[i].emplace(stopped()));
            coding.coded[i].emplace(
                code_chunk_in_memory(coding.chunks[i], level_, last && i + 1 == coding.chunks.size()));
            watch_.count(coding.chunks[i].size());
        });
    });
    while (last && !in_flight_.empty()) VT_TRY(hand_on_oldest());
    return ok_status();
}

Result<std::vector<std::byte>> deflate_whole(std::span<const std::byte> input, int level) {
    return code_chunk_in_memory(input, level, true);
}

Result<uint64_t> deflate_bound(uint64_t size, int level) {
    libdeflate_compressor* compressor = compressor_for(level);
    if (!compressor) return out_of_memory();
    // Every chunk at its worst, and the stored block after each (at most five bytes).
    const auto chunk_bound = [&](uint64_t n) { return libdeflate_deflate_compress_bound(compressor, n) + 5; };
    const uint64_t full = size / deflate_chunk_size, rest = size % deflate_chunk_size;
    return full * chunk_bound(deflate_chunk_size) + (rest > 0 || full == 0 ? chunk_bound(rest) : 0);
}

}  // namespace vantrel
