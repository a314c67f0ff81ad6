#include "pack/parallel_deflate.h"

#include "core/engine/driver.h"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <optional>

namespace vantrel {
namespace {

constexpr size_t window_size = 32 * 1024;
constexpr int raw_deflate = -15;

size_t batch_size() { return 4 * std::max(1u, logical_processors()); }

std::span<const std::byte> window_of(const std::vector<std::byte>& chunk) {
    return std::span<const std::byte>(chunk).last(std::min(chunk.size(), window_size));
}

Result<std::vector<std::byte>> code_chunk(std::span<const std::byte> input, std::span<const std::byte> dictionary,
                                          int level, int flush) {
    std::vector<std::byte> out;
    DeflateStream deflate;
    VT_TRY(deflate.start(level, raw_deflate));
    if (!dictionary.empty()) VT_TRY(deflate.set_dictionary(dictionary));
    VT_TRY(deflate.run(input, flush, [&](std::span<std::byte> bytes) {
        out.insert(out.end(), bytes.begin(), bytes.end());
        return ok_status();
    }));
    return out;
}

}  // namespace

ParallelDeflate::ParallelDeflate(int level, DeflateStream::Sink sink, CoderWatch watch)
    : level_(level), sink_(std::move(sink)), watch_(watch) {
    watch_.abandon = &abandon_;
    current_.reserve(deflate_chunk_size);
}

Status ParallelDeflate::write(std::span<const std::byte> bytes) {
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
    pending_.push_back(std::move(current_));
    current_ = {};
    return code_pending(true);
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
    batch->window = std::move(window_);
    // Only the last batch can end with a short chunk, and nothing follows it.
    auto window = window_of(batch->chunks.back());
    window_.assign(window.begin(), window.end());
    batch->coded.resize(batch->chunks.size());
    Batch& coding = *batch;
    in_flight_.push_back(std::move(batch));
    coding.group->run([this, &coding, last] {
        tbb::parallel_for(size_t{0}, coding.chunks.size(), [&](size_t i) {
            auto dictionary = i == 0 ? std::span<const std::byte>(coding.window) : window_of(coding.chunks[i - 1]);
            const int flush = last && i + 1 == coding.chunks.size() ? Z_FINISH : Z_SYNC_FLUSH;
            if (watch_.halted()) return void(coding.coded[i].emplace(stopped()));
            coding.coded[i].emplace(code_chunk(coding.chunks[i], dictionary, level_, flush));
            watch_.count(coding.chunks[i].size());
        });
    });
    while (last && !in_flight_.empty()) VT_TRY(hand_on_oldest());
    return ok_status();
}

Result<std::vector<std::byte>> deflate_whole(std::span<const std::byte> input, int level) {
    return code_chunk(input, {}, level, Z_FINISH);
}

}  // namespace vantrel
