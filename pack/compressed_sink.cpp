#include "pack/compressed_sink.h"

#include <zlib.h>
#include <zstd.h>

#include <array>
#include <fmt/format.h>

namespace vantrel {
namespace {

constexpr size_t chunk_size = 8192;

class GzipSink final : public CompressedSink {
public:
    GzipSink(ArchiveFile& out) : out_(out) {}
    ~GzipSink() override {
        if (started_) deflateEnd(&stream_);
    }

    Status start(int level) {
        if (deflateInit2(&stream_, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            return library_error("the gzip encoder cannot start");
        started_ = true;
        header_.os = 255;
        header_.time = 0;
        if (deflateSetHeader(&stream_, &header_) != Z_OK) return library_error("the gzip header cannot be set");
        return ok_status();
    }

    Status write(std::span<const std::byte> bytes) override { return run(bytes, Z_NO_FLUSH); }
    Status finish() override { return run({}, Z_FINISH); }

private:
    Status run(std::span<const std::byte> bytes, int flush) {
        stream_.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(bytes.data()));
        stream_.avail_in = static_cast<uInt>(bytes.size());
        for (;;) {
            stream_.next_out = reinterpret_cast<Bytef*>(buffer_.data());
            stream_.avail_out = static_cast<uInt>(buffer_.size());
            int rc = deflate(&stream_, flush);
            if (rc == Z_STREAM_ERROR) return library_error("the gzip encoder failed");
            VT_TRY(out_.write(std::span(buffer_).first(buffer_.size() - stream_.avail_out)));
            if (flush == Z_FINISH ? rc == Z_STREAM_END : stream_.avail_out != 0) return ok_status();
        }
    }

    ArchiveFile& out_;
    z_stream stream_{};
    gz_header header_{};
    bool started_ = false;
    std::array<std::byte, chunk_size> buffer_{};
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
