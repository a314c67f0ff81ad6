#include "pack/compressed_sink.h"

#include "pack/deflate_stream.h"

#include <zstd.h>

#include <array>
#include <fmt/format.h>

namespace vantrel {
namespace {

constexpr size_t chunk_size = 8192;

class GzipSink final : public CompressedSink {
public:
    GzipSink(ArchiveFile& out) : out_(out) {}

    Status start(int level) {
        header_.os = 255;
        header_.time = 0;
        return deflate_.start(level, 15 + 16, &header_);
    }

    Status write(std::span<const std::byte> bytes) override { return deflate_.write(bytes, to_file()); }
    Status finish() override { return deflate_.finish(to_file()); }

private:
    DeflateStream::Sink to_file() {
        return [this](std::span<std::byte> bytes) { return out_.write(bytes); };
    }

    ArchiveFile& out_;
    gz_header header_{};
    DeflateStream deflate_;
};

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
    auto sink = std::make_unique<GzipSink>(out);
    VT_TRY(sink->start(level));
    return std::unique_ptr<CompressedSink>(std::move(sink));
}

Result<std::unique_ptr<CompressedSink>> zstd_sink(ArchiveFile& out, int level) {
    auto sink = std::make_unique<ZstdSink>(out);
    VT_TRY(sink->start(level));
    return std::unique_ptr<CompressedSink>(std::move(sink));
}

}  // namespace vantrel
