#include "pack/compressed_sink.h"

#include "core/engine/driver.h"
#include "core/worker_thread.h"
#include "pack/out_of_memory.h"
#include "pack/parallel_deflate.h"

#include <libdeflate.h>
#include <zlib.h>
#define ZSTD_STATIC_LINKING_ONLY  // ZSTD_estimateCCtxSize
#include <zstd.h>
#include <zstd_errors.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <array>
#include <optional>
#include <thread>
#include <vector>
#include <fmt/format.h>

namespace vantrel {
namespace {

// zstd says a failed allocation, its workers' included, by its error code.
EngineError zstd_failure(size_t code) {
    if (ZSTD_getErrorCode(code) == ZSTD_error_memory_allocation) return out_of_memory();
    return library_error(ZSTD_getErrorName(code));
}

// A gzip member around one deflate stream coded in parallel chunks.
class GzipSink final : public CompressedSink {
public:
    GzipSink(ArchiveFile& out, int level, CoderWatch watch)
        : out_(out), level_(level),
          deflate_(level, [this](std::span<std::byte> bytes) { return out_.write(bytes); },
                   {watch.stop, nullptr, &coded_}) {}

    Status start() {
        // mtime 0 and OS 255, so equal inputs give equal bytes; XFL as zlib sets it.
        const uint8_t extra_flags = level_ == 9 ? 2 : level_ < 2 ? 4 : 0;
        const std::array<std::byte, 10> header{std::byte{0x1f}, std::byte{0x8b}, std::byte{8}, std::byte{0},
                                               std::byte{0},    std::byte{0},    std::byte{0}, std::byte{0},
                                               std::byte{extra_flags}, std::byte{255}};
        return out_.write(header);
    }

    Status write(std::span<const std::byte> bytes) override {
        crc_ = static_cast<uint32_t>(libdeflate_crc32(crc_, bytes.data(), bytes.size()));
        size_ += bytes.size();
        return deflate_.write(bytes);
    }

    Status finish(const std::function<void()>&) override {
        VT_TRY(deflate_.finish());
        std::array<std::byte, 8> trailer;
        for (int i = 0; i < 4; ++i) {
            trailer[i] = static_cast<std::byte>(crc_ >> (8 * i));
            trailer[4 + i] = static_cast<std::byte>(size_ >> (8 * i));
        }
        return out_.write(trailer);
    }

    uint64_t accepted() const override { return size_; }
    uint64_t coded() const override { return coded_.load(std::memory_order_relaxed); }

private:
    ArchiveFile& out_;
    const int level_;
    std::atomic<uint64_t> coded_{0};
    ParallelDeflate deflate_;
    uint32_t crc_ = 0;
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

// zstd's workers cannot be told to stop: freeing the context waits until
// their jobs (up to tens of MiB at high levels) are coded. A stopped frame's
// context is freed on a thread of its own, so the stop ends at once.
void free_behind(std::unique_ptr<ZSTD_CCtx, ZstdFree> ctx) {
    // Without a thread to spare it is freed here, waiting.
    (void)start_detached_thread(compress_to_do, [ctx = std::move(ctx)] {});
}

class ZstdSink final : public CompressedSink {
public:
    ZstdSink(ArchiveFile& out, CoderWatch watch) : out_(out), watch_(watch) {}
    ~ZstdSink() override {
        if (watch_.halted()) free_behind(std::move(ctx_));
    }

    Status start(int level) {
        ctx_.reset(ZSTD_createCCtx());
        if (!ctx_) return out_of_memory();
        size_t rc = ZSTD_CCtx_setParameter(ctx_.get(), ZSTD_c_compressionLevel, level);
        if (ZSTD_isError(rc)) return library_error(ZSTD_getErrorName(rc));
        // Workers change speed, not the format; with one or more the bytes
        // are the same whatever their number.
        rc = ZSTD_CCtx_setParameter(ctx_.get(), ZSTD_c_nbWorkers, static_cast<int>(zstd_workers(level)));
        if (ZSTD_isError(rc)) return library_error(ZSTD_getErrorName(rc));
        // Jobs of two windows, where zstd takes four: twice the jobs keep
        // every worker busy on a few hundred MiB, for well under 1 % in size.
        const int job_size = 2 << ZSTD_getCParams(level, 0, 0).windowLog;
        rc = ZSTD_CCtx_setParameter(ctx_.get(), ZSTD_c_jobSize, job_size);
        if (ZSTD_isError(rc)) return library_error(ZSTD_getErrorName(rc));
        return ok_status();
    }

    Status write(std::span<const std::byte> bytes) override {
        accepted_ += bytes.size();
        ZSTD_inBuffer in{bytes.data(), bytes.size(), 0};
        while (in.pos < in.size) {
            if (watch_.halted()) return stopped();
            ZSTD_outBuffer out{buffer_.data(), buffer_.size(), 0};
            size_t rc = ZSTD_compressStream2(ctx_.get(), &out, &in, ZSTD_e_continue);
            if (ZSTD_isError(rc)) return zstd_failure(rc);
            VT_TRY(out_.write(std::span(buffer_).first(out.pos)));
        }
        count_consumed();
        return ok_status();
    }

    Status finish(const std::function<void()>& waiting) override {
        ZSTD_inBuffer in{nullptr, 0, 0};
        for (;;) {
            if (watch_.halted()) return stopped();
            ZSTD_outBuffer out{buffer_.data(), buffer_.size(), 0};
            size_t left = ZSTD_compressStream2(ctx_.get(), &out, &in, ZSTD_e_end);
            if (ZSTD_isError(left)) return error_context(zstd_failure(left), "incomplete frame");
            VT_TRY(out_.write(std::span(buffer_).first(out.pos)));
            count_consumed();
            if (left == 0) return ok_status();
            if (waiting) waiting();
        }
    }

    uint64_t accepted() const override { return accepted_; }
    uint64_t coded() const override { return consumed_; }

private:
    // zstd's workers code what was handed to them in jobs.
    void count_consumed() { consumed_ = ZSTD_getFrameProgression(ctx_.get()).consumed; }

    ArchiveFile& out_;
    const CoderWatch watch_;
    uint64_t accepted_ = 0;
    uint64_t consumed_ = 0;
    std::unique_ptr<ZSTD_CCtx, ZstdFree> ctx_;
    std::vector<std::byte> buffer_ = std::vector<std::byte>(ZSTD_CStreamOutSize());
};

}  // namespace

Result<std::unique_ptr<CompressedSink>> gzip_sink(ArchiveFile& out, int level, CoderWatch watch) {
    auto sink = std::make_unique<GzipSink>(out, level, watch);
    VT_TRY(sink->start());
    return std::unique_ptr<CompressedSink>(std::move(sink));
}

Result<std::unique_ptr<CompressedSink>> zstd_sink(ArchiveFile& out, int level, CoderWatch watch) {
    auto sink = std::make_unique<ZstdSink>(out, watch);
    VT_TRY(sink->start(level));
    return std::unique_ptr<CompressedSink>(std::move(sink));
}

}  // namespace vantrel
