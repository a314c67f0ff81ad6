/*
 * Gives each supported ZIP compression method a decoder that works on demand: a read asks for
 * plain bytes, and the decoder fetches compressed bytes from its input as needed. The factory
 * picks a class by method number, runs its start step and hands it out only if that succeeded.
 * InputBuffer keeps the bytes a library has not consumed between calls. The zlib, bzip2 and
 * liblzma wrappers share one loop, while zstd has its own because an entry may hold several
 * frames. In these loops 0 bytes means the end of the stream or an empty buffer; truncated data is
 * an error.
 */
#include "core/archive/zip/zip_entry_codecs.h"

#include "core/archive/codecs/deflate64.h"
#include "core/archive/zip/zip_entry_ppmd.h"
#include "core/out_of_memory.h"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <fmt/format.h>

#include <array>
#include <vector>

namespace vantrel {
namespace {

constexpr size_t input_chunk = 256 * 1024;

EngineError data_damaged(std::string_view reason) {
    return damaged(format_error("its compressed data is damaged ({})", reason));
}

EngineError data_ends_early() { return damaged(error_msg_static("its compressed data ends early")); }

// The compressed bytes a library decoder has not taken yet.
class InputBuffer {
public:
    explicit InputBuffer(ByteSource& input) : input_(input), bytes_(input_chunk) {}

    // Reads more when everything was taken; false once the input has ended.
    Result<bool> refill() {
        // Unread bytes must be used up first, because a new read overwrites the buffer from its
        // start.
        if (pos_ < len_) return true;
        len_ = VT_TRY(input_.read(bytes_));
        pos_ = 0;
        // At the end of the input both pos_ and len_ are 0, so size() is 0 and decoders are called
        // with no input.
        return len_ != 0;
    }
    const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(bytes_.data()) + pos_; }
    size_t size() const { return len_ - pos_; }
    // `n` must not exceed size(), or the subtraction in size() would wrap around.
    void take(size_t n) { pos_ += n; }

private:
    ByteSource& input_;
    std::vector<std::byte> bytes_;
    size_t pos_ = 0;
    size_t len_ = 0;
};

// Shared loop of the streaming libraries: `step` decodes from the buffered
// input into `out`, reports the bytes it took and made and whether the
// stream ended.
struct StepResult {
    size_t taken = 0;
    size_t made = 0;
    bool ended = false;
};

// Repeats `step` until it makes output or ends the stream. A round without output is normal, for
// instance while a library is still reading a stream header, and must not be returned as 0, which
// callers take for the end.
template <typename Step>
Result<size_t> pump(InputBuffer& in, bool& ended, std::span<std::byte> out, Step&& step) {
    if (ended || out.empty()) return size_t{0};
    for (;;) {
        // An ended input is no error yet: the library may still hold output, so `step` runs once
        // more with a size of 0.
        bool more = VT_TRY(in.refill());
        StepResult r = VT_TRY(step(in.data(), in.size(), out));
        in.take(r.taken);
        // The last step can both make bytes and end the stream. Those bytes are returned now, and
        // the next read gives 0 from the test at the top.
        if (r.ended) ended = true;
        if (r.made != 0 || ended) return r.made;
        // The input is over and the step took and made nothing, so the library waits for bytes
        // that will not come. Without this test a truncated stream would loop for ever.
        if (!more && r.taken == 0) return data_ends_early();
    }
}

class InflateSource final : public ByteSource {
public:
    explicit InflateSource(ByteSource& input) : in_(input) {}
    ~InflateSource() override {
        // started_ records that there is decoder state to release, as start() can fail before
        // there is any.
        if (started_) inflateEnd(&z_);
    }
    Status start() {
        // Negative window bits select raw deflate without a zlib or gzip header, which is how ZIP
        // stores it; 15 stands for a window of 2^15 = 32,768 bytes. When library_memory_fault()
        // returns true, the library is not called and the path of a real Z_MEM_ERROR is taken.
        const int rc = library_memory_fault() ? Z_MEM_ERROR : inflateInit2(&z_, -15);
        if (rc == Z_MEM_ERROR) return out_of_memory(decode_to_do);
        if (rc != Z_OK) return error_msg_static("starting the deflate decoder failed");
        started_ = true;
        return {};
    }
    Result<size_t> read(std::span<std::byte> out) override {
        return pump(in_, ended_, out, [&](const uint8_t* p, size_t n, std::span<std::byte> o) -> Result<StepResult> {
            z_.next_in = const_cast<Bytef*>(p);
            z_.avail_in = static_cast<uInt>(n);
            z_.next_out = reinterpret_cast<Bytef*>(o.data());
            // uInt can be narrower than size_t, so one step makes at most 1 GiB, and a larger
            // buffer is only partly filled by one read. The input count needs no cap, as
            // InputBuffer holds at most 256 KiB.
            z_.avail_out = static_cast<uInt>(std::min<size_t>(o.size(), 1u << 30));
            const uInt out_before = z_.avail_out;
            int rc = inflate(&z_, Z_NO_FLUSH);
            if (rc == Z_MEM_ERROR) return out_of_memory(decode_to_do);
            // Z_BUF_ERROR only says that this call could make no progress. It is let through, and
            // pump reports an early end if the input is over as well.
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
                return data_damaged(z_.msg ? z_.msg : "inflate failed");
            return StepResult{n - z_.avail_in, out_before - z_.avail_out, rc == Z_STREAM_END};
        });
    }

private:
    InputBuffer in_;
    z_stream z_{};
    bool started_ = false;
    bool ended_ = false;
};

class Bzip2Source final : public ByteSource {
public:
    explicit Bzip2Source(ByteSource& input) : in_(input) {}
    ~Bzip2Source() override {
        if (started_) BZ2_bzDecompressEnd(&bz_);
    }
    Status start() {
        // The two zeros ask for no diagnostic output and for the normal algorithm instead of the
        // slower one that saves memory.
        const int rc = library_memory_fault() ? BZ_MEM_ERROR : BZ2_bzDecompressInit(&bz_, 0, 0);
        if (rc == BZ_MEM_ERROR) return out_of_memory(decode_to_do);
        if (rc != BZ_OK) return error_msg_static("cannot start the bzip2 decoder");
        started_ = true;
        return {};
    }
    Result<size_t> read(std::span<std::byte> out) override {
        return pump(in_, ended_, out, [&](const uint8_t* p, size_t n, std::span<std::byte> o) -> Result<StepResult> {
            bz_.next_in = const_cast<char*>(reinterpret_cast<const char*>(p));
            bz_.avail_in = static_cast<unsigned>(n);
            bz_.next_out = reinterpret_cast<char*>(o.data());
            bz_.avail_out = static_cast<unsigned>(std::min<size_t>(o.size(), 1u << 30));
            const unsigned out_before = bz_.avail_out;
            int rc = BZ2_bzDecompress(&bz_);
            if (rc == BZ_MEM_ERROR) return out_of_memory(decode_to_do);
            // Missing input is not among these errors: bzip2 then returns BZ_OK without progress,
            // and pump detects the early end from the zero counts.
            if (rc != BZ_OK && rc != BZ_STREAM_END) return data_damaged(fmt::format("bzip2 error {}", rc));
            return StepResult{n - bz_.avail_in, out_before - bz_.avail_out, rc == BZ_STREAM_END};
        });
    }

private:
    InputBuffer in_;
    bz_stream bz_{};
    bool started_ = false;
    bool ended_ = false;
};

std::string_view lzma_reason(lzma_ret rc) {
    switch (rc) {
        case LZMA_FORMAT_ERROR: return "not the expected format";
        case LZMA_OPTIONS_ERROR: return "unsupported options";
        case LZMA_DATA_ERROR: return "data error";
        case LZMA_BUF_ERROR: return "truncated data";
        default: return "decoder error";
    }
}

// Both ZIP methods liblzma serves: xz streams and raw LZMA behind ZIP's own
// four-byte header and properties.
class LzmaSource final : public ByteSource {
public:
    explicit LzmaSource(ByteSource& input) : in_(input) {}
    // lzma_end accepts a stream that only holds LZMA_STREAM_INIT, so this class needs no started
    // flag.
    ~LzmaSource() override { lzma_end(&s_); }

    Status start_xz() {
        // UINT64_MAX sets no limit on the decoder's memory. With flags of 0 decoding ends after
        // the first xz stream, as joined streams need a flag of their own.
        lzma_ret rc = library_memory_fault() ? LZMA_MEM_ERROR : lzma_stream_decoder(&s_, UINT64_MAX, 0);
        if (rc == LZMA_MEM_ERROR) return out_of_memory(decode_to_do);
        if (rc != LZMA_OK) return format_error("cannot start the xz decoder ({})", lzma_reason(rc));
        return {};
    }

    // ZIP's LZMA: version (2 bytes), properties size (2), properties (5),
    // then the raw stream, ended by its size or by an end marker.
    Status start_lzma(uint64_t uncompressed_size) {
        std::array<std::byte, 9> header;
        // The header may be split over several input reads and is gathered in pieces: if 4 bytes
        // arrive first, the next round copies at most the 5 that are missing.
        for (size_t got = 0; got < header.size();) {
            bool more = VT_TRY(in_.refill());
            if (!more) return data_ends_early();
            size_t n = std::min(in_.size(), header.size() - got);
            std::memcpy(header.data() + got, in_.data(), n);
            in_.take(n);
            got += n;
        }
        // The size is little-endian, so the bytes 05 00 give 5. The two version bytes before it
        // are not examined.
        const auto props_size = static_cast<uint16_t>(std::to_integer<uint16_t>(header[2]) |
                                                      (std::to_integer<uint16_t>(header[3]) << 8));
        if (props_size != 5) return data_damaged("the LZMA properties are not 5 bytes");
        lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
        lzma_ret rc = lzma_properties_decode(&filters[0], nullptr, reinterpret_cast<const uint8_t*>(&header[4]), 5);
        if (rc == LZMA_MEM_ERROR) return out_of_memory(decode_to_do);
        if (rc != LZMA_OK) return data_damaged("the LZMA properties are invalid");
        // liblzma allocated these options with malloc, since no allocator was passed, so this
        // object takes them over and releases them with free. Doing it at once covers the error
        // returns below; filters[0] keeps pointing at the same block.
        options_.reset(static_cast<lzma_options_lzma*>(filters[0].options));
        // The size is known from the directory; an end marker may still close the stream.
        filters[0].id = LZMA_FILTER_LZMA1EXT;
        options_->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
        // The size is passed in two 32-bit halves: 5 GiB, or 0x140000000, becomes 0x40000000 here
        // and 1 in the high half.
        options_->ext_size_low = static_cast<uint32_t>(uncompressed_size);
        options_->ext_size_high = static_cast<uint32_t>(uncompressed_size >> 32);
        rc = library_memory_fault() ? LZMA_MEM_ERROR : lzma_raw_decoder(&s_, filters);
        if (rc == LZMA_MEM_ERROR) return out_of_memory(decode_to_do);
        if (rc != LZMA_OK) return format_error("cannot start the LZMA decoder ({})", lzma_reason(rc));
        return {};
    }

    Result<size_t> read(std::span<std::byte> out) override {
        return pump(in_, ended_, out, [&](const uint8_t* p, size_t n, std::span<std::byte> o) -> Result<StepResult> {
            s_.next_in = p;
            s_.avail_in = n;
            s_.next_out = reinterpret_cast<uint8_t*>(o.data());
            s_.avail_out = o.size();
            // `n` is 0 only when the input is over, because a successful refill leaves at least
            // one byte. LZMA_FINISH tells liblzma that nothing will follow.
            lzma_ret rc = lzma_code(&s_, n == 0 ? LZMA_FINISH : LZMA_RUN);
            if (rc != LZMA_OK && rc != LZMA_STREAM_END) {
                if (rc == LZMA_BUF_ERROR) return data_ends_early();
                if (rc == LZMA_MEM_ERROR) return out_of_memory(decode_to_do);
                return data_damaged(lzma_reason(rc));
            }
            return StepResult{n - s_.avail_in, o.size() - s_.avail_out, rc == LZMA_STREAM_END};
        });
    }

private:
    struct FreeOptions {
        void operator()(lzma_options_lzma* o) const { free(o); }
    };
    InputBuffer in_;
    lzma_stream s_ = LZMA_STREAM_INIT;
    std::unique_ptr<lzma_options_lzma, FreeOptions> options_;
    bool ended_ = false;
};

// One or more zstd frames.
class ZstdSource final : public ByteSource {
public:
    // A constructor cannot return an error, so a failed allocation leaves ctx_ null for start() to
    // report.
    explicit ZstdSource(ByteSource& input) : in_(input), ctx_(ZSTD_createDCtx()) {}
    Status start() {
        if (!ctx_ || library_memory_fault()) return out_of_memory(decode_to_do);
        return {};
    }
    Result<size_t> read(std::span<std::byte> out) override {
        if (ended_ || out.empty()) return size_t{0};
        for (;;) {
            bool more = VT_TRY(in_.refill());
            // Input that stops between frames is the normal end, and an input without any bytes
            // counts as such too. Input that stops inside a frame goes on to the calls below.
            if (!more && !in_frame_) {
                ended_ = true;
                return size_t{0};
            }
            // With the input ended, a frame may still hold output to flush.
            ZSTD_inBuffer ib{in_.data(), in_.size(), 0};
            ZSTD_outBuffer ob{out.data(), out.size(), 0};
            size_t rc = ZSTD_decompressStream(ctx_.get(), &ob, &ib);
            if (ZSTD_isError(rc)) {
                if (ZSTD_getErrorCode(rc) == ZSTD_error_memory_allocation) return out_of_memory(decode_to_do);
                return data_damaged(ZSTD_getErrorName(rc));
            }
            in_.take(ib.pos);
            // zstd returns 0 once a frame is fully decoded and flushed, and otherwise a hint of
            // how much input it wants next. This is what tells a complete stream from a truncated
            // one when the input ends.
            in_frame_ = rc != 0;
            if (ob.pos != 0) return ob.pos;
            // With input still arriving, a round without output just goes round again; with none
            // left, the open frame has been cut off.
            if (!more) return data_ends_early();
        }
    }

private:
    struct FreeCtx {
        void operator()(ZSTD_DCtx* c) const { ZSTD_freeDCtx(c); }
    };
    InputBuffer in_;
    std::unique_ptr<ZSTD_DCtx, FreeCtx> ctx_;
    bool in_frame_ = false;
    bool ended_ = false;
};

// Callers run the start step into a local before moving the source in. Written as two arguments of
// one call, the order would be unspecified and the start step could run on a pointer already
// emptied. If `begun` holds an error, the source is destroyed on return.
template <typename T>
Result<std::unique_ptr<ByteSource>> started(std::unique_ptr<T> source, Status begun) {
    VT_TRY(std::move(begun));
    return std::unique_ptr<ByteSource>(std::move(source));
}

}  // namespace

// Keep this list in step with the switch in open_zip_decompressor: a method accepted here without
// a case there would be refused only when an entry is opened.
bool zip_method_supported(uint16_t method) {
    switch (method) {
        case zip_method::stored:
        case zip_method::deflate:
        case zip_method::deflate64:
        case zip_method::bzip2:
        case zip_method::lzma:
        case zip_method::zstd_old:
        case zip_method::zstd:
        case zip_method::xz:
        case zip_method::ppmd: return true;
        default: return false;
    }
}

Result<std::unique_ptr<ByteSource>> open_zip_decompressor(uint16_t method, uint16_t flags, ByteSource& input,
                                                          uint64_t packed_size, uint64_t uncompressed_size) {
    (void)flags;  // LZMA's end-marker bit: the decoder accepts the marker either way
    switch (method) {
        case zip_method::stored: return std::unique_ptr<ByteSource>();
        case zip_method::deflate: {
            auto s = std::make_unique<InflateSource>(input);
            Status begun = s->start();
            return started(std::move(s), std::move(begun));
        }
        case zip_method::deflate64: return std::unique_ptr<ByteSource>(std::make_unique<Deflate64Decoder>(input));
        case zip_method::bzip2: {
            auto s = std::make_unique<Bzip2Source>(input);
            Status begun = s->start();
            return started(std::move(s), std::move(begun));
        }
        case zip_method::lzma: {
            auto s = std::make_unique<LzmaSource>(input);
            // This already reads the 9 header bytes from `input`, so a damaged or truncated header
            // shows up when the entry is opened, not at the first read.
            Status begun = s->start_lzma(uncompressed_size);
            return started(std::move(s), std::move(begun));
        }
        case zip_method::xz: {
            auto s = std::make_unique<LzmaSource>(input);
            Status begun = s->start_xz();
            return started(std::move(s), std::move(begun));
        }
        case zip_method::zstd_old:
        case zip_method::zstd: {
            auto s = std::make_unique<ZstdSource>(input);
            Status begun = s->start();
            return started(std::move(s), std::move(begun));
        }
        case zip_method::ppmd: return open_zip_ppmd_decoder(input, packed_size, uncompressed_size);
        default: return unsupported(format_error("compression method {} is not supported", method));
    }
}

}  // namespace vantrel
