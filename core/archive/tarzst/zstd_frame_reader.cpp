/*
 * Turns a list of frame positions into decoded bytes, with at most one library context open at a
 * time. A call opens the frame at index_ if none is open, runs decode() over it, and closes it
 * once the library reports its end, which advances index_ and may set finished_. The two public
 * reads share this state but treat a frame's end differently: one probes a byte further and keeps
 * it for the next call, the other reports the end as 0.
 */
#include "core/archive/tarzst/zstd_frame_reader.h"

#include "core/out_of_memory.h"

#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>

namespace vantrel {
namespace {

// The smallest window log from 10 to 30 that holds `window`.
int window_log(uint64_t window) {
    // A window of 1179648 bytes is above 2^20, so it gives 21; a single-segment frame of a few
    // bytes still gives 10.
    int log = 10;
    while (log < 30 && (uint64_t{1} << log) < window) ++log;
    return log;
}

// The library's own text, or out of memory where its allocation failed.
EngineError zstd_failure(size_t code) {
    if (ZSTD_getErrorCode(code) == ZSTD_error_memory_allocation) return out_of_memory(decode_to_do);
    return library_error(ZSTD_getErrorName(code));
}

}  // namespace

struct ZstdFrameReader::Decoder {
    ZSTD_DCtx* ctx = nullptr;
    std::vector<std::byte> input;
    // Points into `input`, so that buffer must not be resized once reading has begun.
    ZSTD_inBuffer in{nullptr, 0, 0};
    uint64_t frame_left = 0;  // bytes of the frame not yet read
    bool ended = false;       // the library reported the frame decoded and checked
    bool keep_crc = false;    // the frame carries no checksum, and planning's CRC is compared
    uint32_t crc = 0;         // of the frame's output so far, when kept

    ~Decoder() { ZSTD_freeDCtx(ctx); }
};

ZstdFrameReader::ZstdFrameReader(std::vector<ZstdFrame> frames, uint64_t first_frame, const VolumeSet& set,
                                 PlannedUnitChecks* checks)
    : frames_(std::move(frames)), first_frame_(first_frame), reader_(open_volume_reader(set)), checks_(checks) {
    // An empty list is finished at once, so neither read tries to open frames_[0].
    finished_ = frames_.empty();
}

// Defaulted here and not in the header, because destroying or moving decoder_ needs the complete
// Decoder type.
ZstdFrameReader::~ZstdFrameReader() = default;
ZstdFrameReader::ZstdFrameReader(ZstdFrameReader&&) noexcept = default;
ZstdFrameReader& ZstdFrameReader::operator=(ZstdFrameReader&&) noexcept = default;

// Needs index_ within the list. The decoder is built aside and stored last, so a failed step
// leaves decoder_ null.
Status ZstdFrameReader::open_frame() {
    const ZstdFrame& frame = frames_[index_];
    auto d = std::make_unique<Decoder>();
    d->ctx = library_memory_fault() ? nullptr : ZSTD_createDCtx();
    if (!d->ctx) return out_of_memory(decode_to_do);
    std::string starting = fmt::format("starting the decoder for zstd frame {}", number());
    size_t r = ZSTD_initDStream(d->ctx);
    if (ZSTD_isError(r)) return library_error(ZSTD_getErrorName(r)).add_context(starting);
    r = ZSTD_DCtx_loadDictionary(d->ctx, nullptr, 0);
    if (ZSTD_isError(r)) return library_error(ZSTD_getErrorName(r)).add_context(starting);
    d->input.resize(ZSTD_DStreamInSize());
    r = ZSTD_DCtx_setParameter(d->ctx, ZSTD_d_windowLogMax, window_log(frame.window));
    if (ZSTD_isError(r))
        return library_error(ZSTD_getErrorName(r))
            .add_context(fmt::format("setting the window limit for zstd frame {}", number()));
    // Limits input to this frame, so the library is not fed bytes of whatever follows it.
    d->frame_left = frame.end - frame.start;
    d->keep_crc = checks_ && !frame.has_checksum;
    // Skippable frames may lie between two listed frames, so the position is set anew for each
    // one.
    VT_TRY(reader_.seek(SeekFrom::start(frame.start)));
    decoder_ = std::move(d);
    return ok_status();
}

// Fills `out` unless the frame ends first.
Result<size_t> ZstdFrameReader::decode(std::span<std::byte> out) {
    Decoder& d = *decoder_;
    ZSTD_outBuffer o{out.data(), out.size(), 0};
    while (o.pos < o.size && !d.ended) {
        // With the frame's input used up the library is still called, since it may hold output
        // that did not fit before.
        if (d.in.pos == d.in.size && d.frame_left > 0) {
            size_t want = static_cast<size_t>(std::min<uint64_t>(d.input.size(), d.frame_left));
            Result<size_t> got = reader_.read(std::span(d.input).first(want));
            if (!got) {
                if (got.error().is_io(IoKind::Interrupted)) continue;
                return std::move(got).error();
            }
            if (*got == 0) return error_msg_static("the archive is shorter than its frames say");
            d.frame_left -= *got;
            d.in = ZSTD_inBuffer{d.input.data(), *got, 0};
        }
        size_t in_before = d.in.pos, out_before = o.pos;
        size_t r = ZSTD_decompressStream(d.ctx, &o, &d.in);
        if (ZSTD_isError(r)) return zstd_failure(r);
        // Adds just the bytes this call produced. A byte read ahead passes through here too, so it
        // is counted once, when decoded and not when handed out.
        if (d.keep_crc) d.crc = unit_crc32(d.crc, out.data() + out_before, o.pos - out_before);
        // 0 means the frame is decoded and fully flushed; another call would expect a new frame's
        // header.
        if (r == 0) d.ended = true;
        bool stalled = d.in.pos == in_before && o.pos == out_before;
        // Without input left, a call that neither consumes nor produces cannot be followed by a
        // better one; this keeps the loop from spinning.
        if (!d.ended && stalled && d.in.pos == d.in.size && d.frame_left == 0)
            return error_msg_static("incomplete frame");
    }
    return o.pos;
}

// A frame without a checksum of its own is held to the one planning recorded.
Status ZstdFrameReader::close_frame() {
    // Runs before index_ advances, because the unit and the message both derive from it: with
    // first_frame_ 5 and index_ 2, unit 7 is compared and the message says frame 8.
    if (decoder_->keep_crc)
        VT_TRY_CONTEXT(checks_->agree(first_frame_ + index_, decoder_->crc),
                       fmt::format("checking zstd frame {}, which carries no checksum", number()));
    decoder_.reset();
    ++index_;
    finished_ = index_ >= frames_.size();
    return ok_status();
}

// A frame that fails to decode is damaged, unless memory ran out.
Result<size_t> ZstdFrameReader::decoded_or_why(Result<size_t> decoded) const {
    if (decoded || decoded.error().is(ErrorKind::OutOfMemory))
        return std::move(decoded).context(fmt::format("decoding zstd frame {}", number()));
    return std::move(decoded).context(fmt::format("decoding zstd frame {}; the archive is damaged", number()));
}

// Since `out` is not empty, 0 from decode() means the frame has ended. index_ has then already
// moved on, and finished() tells whether another frame follows.
Result<size_t> ZstdFrameReader::read_in_frame(std::span<std::byte> out) {
    if (out.empty() || finished_) return size_t{0};
    if (!decoder_) VT_TRY(open_frame());
    size_t got = VT_TRY(decoded_or_why(decode(out)));
    if (got == 0) VT_TRY(close_frame());
    return got;
}

// For a frame of 10 bytes read 4 at a time: the first call gives 4 and holds the fifth, the second
// gives that one and 3 more and holds the ninth, the third gives the last 2 and closes the frame.
Result<size_t> ZstdFrameReader::read(std::span<std::byte> out) {
    if (out.empty() || finished_) return size_t{0};
    size_t written = 0;
    if (held_) {
        out[0] = held_byte_;
        held_ = false;
        written = 1;
        // Returns without probing, so a frame that ended with the held byte is closed by the next
        // call.
        if (out.size() == 1) return written;
    }
    for (;;) {
        if (!decoder_) {
            if (index_ >= frames_.size()) return error_msg_static("the walk asks for input past the last zstd frame");
            VT_TRY(open_frame());
        }
        size_t got = VT_TRY(decoded_or_why(decode(out.subspan(written))));
        // decode gives 0 only once the library has reported the frame's end,
        // which it does only after verifying the frame's checksum.
        if (got > 0) {
            written += got;
            if (!decoder_->ended) {
                std::byte next{};
                Result<size_t> end = decode(std::span(&next, 1));
                if (!end && end.error().is(ErrorKind::OutOfMemory)) return std::move(end).error();
                size_t ahead = VT_TRY_CONTEXT(
                    std::move(end), fmt::format("reading the end of zstd frame {}; the archive is damaged", number()));
                if (ahead == 1) {
                    held_ = true;
                    held_byte_ = next;
                    return written;
                }
            }
            VT_TRY(close_frame());
            return written;
        }
        // The frame had nothing more to give. Going on to the next one keeps an empty frame in the
        // middle from looking like the end of the stream.
        VT_TRY(close_frame());
        if (written == out.size() || finished_) return written;
    }
}

}  // namespace vantrel
