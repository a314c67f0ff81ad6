#include "pack/compressed_sink.h"

#include "core/engine/driver.h"
#include "pack/deflate_stream.h"

#include <tbb/parallel_for.h>
#include <zlib.h>
#define ZSTD_STATIC_LINKING_ONLY  // ZSTD_estimateCCtxSize
#include <zstd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>
#include <fmt/format.h>

namespace vantrel {
namespace {

constexpr size_t chunk_size = 8192;
constexpr size_t gzip_chunk_size = 128 * 1024;
constexpr size_t gzip_window = 32 * 1024;

// A gzip member deflated in parallel chunks, as pigz does: each chunk is
// primed with the 32 KiB before it and ends on a byte boundary, so the
// chunks join into one deflate stream. The bytes depend only on the input,
// the level and the fixed chunk size, never on the number of threads.
class GzipSink final : public CompressedSink {
public:
    GzipSink(ArchiveFile& out, int level) : out_(out), level_(level) {}

    Status start() {
        // mtime 0 and OS 255, so equal inputs give equal bytes; XFL as zlib sets it.
        const uint8_t extra_flags = level_ == 9 ? 2 : level_ < 2 ? 4 : 0;
        const std::array<std::byte, 10> header{std::byte{0x1f}, std::byte{0x8b}, std::byte{8}, std::byte{0},
                                               std::byte{0},    std::byte{0},    std::byte{0}, std::byte{0},
                                               std::byte{extra_flags}, std::byte{255}};
        current_.reserve(gzip_chunk_size);
        return out_.write(header);
    }

    Status write(std::span<const std::byte> bytes) override {
        crc_ = crc32_z(crc_, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size());
        size_ += bytes.size();
        while (!bytes.empty()) {
            const size_t n = std::min(bytes.size(), gzip_chunk_size - current_.size());
            current_.insert(current_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
            bytes = bytes.subspan(n);
            if (current_.size() < gzip_chunk_size) break;
            pending_.push_back(std::move(current_));
            current_ = {};
            current_.reserve(gzip_chunk_size);
            if (pending_.size() == batch_size()) VT_TRY(compress_pending(false));
        }
        return ok_status();
    }

    Status finish() override {
        pending_.push_back(std::move(current_));
        VT_TRY(compress_pending(true));
        std::array<std::byte, 8> trailer;
        for (int i = 0; i < 4; ++i) {
            trailer[i] = static_cast<std::byte>(crc_ >> (8 * i));
            trailer[4 + i] = static_cast<std::byte>(size_ >> (8 * i));
        }
        return out_.write(trailer);
    }

private:
    static size_t batch_size() { return 4 * std::max(1u, logical_processors()); }

    Status compress_pending(bool last) {
        std::vector<std::vector<std::byte>> outputs(pending_.size());
        std::vector<std::optional<EngineError>> failures(pending_.size());
        tbb::parallel_for(size_t{0}, pending_.size(), [&](size_t i) {
            auto dictionary = i == 0 ? std::span<const std::byte>(tail_) : tail_of(pending_[i - 1]);
            const int flush = last && i + 1 == pending_.size() ? Z_FINISH : Z_SYNC_FLUSH;
            auto collect = [&](std::span<std::byte> bytes) {
                outputs[i].insert(outputs[i].end(), bytes.begin(), bytes.end());
                return ok_status();
            };
            DeflateStream deflate;
            Status status = deflate.start(level_, -15);
            if (status && !dictionary.empty()) status = deflate.set_dictionary(dictionary);
            if (status) status = deflate.run(pending_[i], flush, collect);
            if (!status) failures[i] = std::move(status).error();
        });
        for (size_t i = 0; i < pending_.size(); ++i) {
            if (failures[i]) return std::move(*failures[i]);
            VT_TRY(out_.write(outputs[i]));
        }
        // Only the last batch can end with a short chunk, and nothing follows it.
        auto tail = tail_of(pending_.back());
        tail_.assign(tail.begin(), tail.end());
        pending_.clear();
        return ok_status();
    }

    static std::span<const std::byte> tail_of(const std::vector<std::byte>& chunk) {
        return std::span<const std::byte>(chunk).last(std::min(chunk.size(), gzip_window));
    }

    ArchiveFile& out_;
    const int level_;
    std::vector<std::byte> current_;
    std::vector<std::vector<std::byte>> pending_;
    std::vector<std::byte> tail_;  // the last window of input before the pending chunks
    uLong crc_ = 0;
    uint64_t size_ = 0;
};

// One worker per processor, as many as a quarter of the memory (at most
// 1 GiB) holds: each keeps about four windows of input and output in flight.
unsigned zstd_workers(int level) {
    const ZSTD_compressionParameters params = ZSTD_getCParams(level, 0, 0);
    const uint64_t per_worker = (uint64_t{4} << params.windowLog) + ZSTD_estimateCCtxSize(level);
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page_size = ::sysconf(_SC_PAGE_SIZE);
    uint64_t budget = uint64_t{1} << 30;
    if (pages > 0 && page_size > 0) budget = std::min(budget, static_cast<uint64_t>(pages) * page_size / 4);
    const uint64_t by_memory = std::max<uint64_t>(1, budget / per_worker);
    return static_cast<unsigned>(std::min<uint64_t>(by_memory, std::max(1u, logical_processors())));
}

struct ZstdFree {
    void operator()(ZSTD_CCtx* ctx) const { ZSTD_freeCCtx(ctx); }
};

class ZstdSink final : public CompressedSink {
public:
    ZstdSink(ArchiveFile& out) : out_(out) {}

    Status start(int level) {
        ctx_.reset(ZSTD_createCCtx());
        if (!ctx_) return library_error("the zstd encoder cannot start");
        size_t rc = ZSTD_CCtx_setParameter(ctx_.get(), ZSTD_c_compressionLevel, level);
        if (ZSTD_isError(rc)) return library_error(ZSTD_getErrorName(rc));
        // Workers change speed, not the format; with one or more the bytes
        // are the same whatever their number.
        rc = ZSTD_CCtx_setParameter(ctx_.get(), ZSTD_c_nbWorkers, static_cast<int>(zstd_workers(level)));
        if (ZSTD_isError(rc)) return library_error(ZSTD_getErrorName(rc));
        return ok_status();
    }

    Status write(std::span<const std::byte> bytes) override {
        ZSTD_inBuffer in{bytes.data(), bytes.size(), 0};
        while (in.pos < in.size) {
            ZSTD_outBuffer out{buffer_.data(), buffer_.size(), 0};
            size_t rc = ZSTD_compressStream2(ctx_.get(), &out, &in, ZSTD_e_continue);
            if (ZSTD_isError(rc)) return library_error(ZSTD_getErrorName(rc));
            VT_TRY(out_.write(std::span(buffer_).first(out.pos)));
        }
        return ok_status();
    }

    Status finish() override {
        ZSTD_inBuffer in{nullptr, 0, 0};
        for (;;) {
            ZSTD_outBuffer out{buffer_.data(), buffer_.size(), 0};
            size_t left = ZSTD_compressStream2(ctx_.get(), &out, &in, ZSTD_e_end);
            if (ZSTD_isError(left)) return error_context(library_error(ZSTD_getErrorName(left)), "incomplete frame");
            VT_TRY(out_.write(std::span(buffer_).first(out.pos)));
            if (left == 0) return ok_status();
        }
    }

private:
    ArchiveFile& out_;
    std::unique_ptr<ZSTD_CCtx, ZstdFree> ctx_;
    std::array<std::byte, chunk_size> buffer_{};
};

}  // namespace

Result<std::unique_ptr<CompressedSink>> gzip_sink(ArchiveFile& out, int level) {
    auto sink = std::make_unique<GzipSink>(out, level);
    VT_TRY(sink->start());
    return std::unique_ptr<CompressedSink>(std::move(sink));
}

Result<std::unique_ptr<CompressedSink>> zstd_sink(ArchiveFile& out, int level) {
    auto sink = std::make_unique<ZstdSink>(out);
    VT_TRY(sink->start(level));
    return std::unique_ptr<CompressedSink>(std::move(sink));
}

}  // namespace vantrel
