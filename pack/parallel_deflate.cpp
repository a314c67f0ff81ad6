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
    if (in_flight_) group_->wait();
}

Status ParallelDeflate::hand_on_coding() {
    if (!in_flight_) return ok_status();
    group_->wait();
    in_flight_ = false;
    for (auto& chunk : coded_) {
        if (!*chunk) return std::move(*chunk).error();
        VT_TRY(sink_(**chunk));
    }
    coded_.clear();
    coding_.clear();
    return ok_status();
}

Status ParallelDeflate::code_pending(bool last) {
    VT_TRY(hand_on_coding());
    coding_ = std::move(pending_);
    pending_ = {};
    coding_window_ = window_;
    // Only the last batch can end with a short chunk, and nothing follows it.
    auto window = window_of(coding_.back());
    window_.assign(window.begin(), window.end());
    coded_.clear();
    coded_.resize(coding_.size());
    in_flight_ = true;
    group_->run([this, last] {
        tbb::parallel_for(size_t{0}, coding_.size(), [&](size_t i) {
            auto dictionary = i == 0 ? std::span<const std::byte>(coding_window_) : window_of(coding_[i - 1]);
            const int flush = last && i + 1 == coding_.size() ? Z_FINISH : Z_SYNC_FLUSH;
            if (watch_.halted()) return void(coded_[i].emplace(stopped()));
            coded_[i].emplace(code_chunk(coding_[i], dictionary, level_, flush));
            watch_.count(coding_[i].size());
        });
    });
    if (last) return hand_on_coding();
    return ok_status();
}

Result<std::vector<std::byte>> deflate_whole(std::span<const std::byte> input, int level) {
    return code_chunk(input, {}, level, Z_FINISH);
}

}  // namespace vantrel
