/*
 * Turns one coder of a 7z block into a ByteSource that pulls packed bytes from its inputs and
 * hands out decoded ones. open_sevenz_coder picks the decoder by method. Those over liblzma, zlib,
 * libbz2, zstd, LZ4 and Brotli share StreamDecoder, whose read keeps a buffer filled and calls the
 * library's step. Decoders that only borrow their inputs sit in a Holder next to them. Filters are
 * wrapped between EndAtDamage and DamageAfterFilter, so that the bytes before damage come out
 * ahead of the error.
 */
#include "core/archive/sevenz/sevenz_coders.h"

#include "core/archive/codecs/bcj2.h"
#include "core/archive/codecs/deflate64.h"
#include "core/archive/codecs/ppmd7.h"
#include "core/archive/codecs/riscv_bcj.h"
#include "core/archive/crypto/sevenz_aes.h"
#include "core/archive/sevenz/lzma2_parallel.h"
#include "core/out_of_memory.h"

#include <brotli/decode.h>
#include <bzlib.h>
// For LZ4F_getErrorCode: a memory error is told apart from damage by its code.
#define LZ4F_STATIC_LINKING_ONLY
#include <lz4frame.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

namespace vantrel {
namespace {

// Allocated by each StreamDecoder when it is made: three of them in a chain hold 3 MiB.
constexpr size_t input_buffer_size = size_t{1} << 20;

EngineError damaged_data(std::string text) { return damaged(library_error(std::move(text))); }

// Owns a decoder's inputs for decoders that only borrow them; the decoder is
// destroyed before the inputs it reads.
class Holder final : public ByteSource {
public:
    Holder(std::vector<std::unique_ptr<ByteSource>> inputs) : inputs_(std::move(inputs)) {}
    // The source lives on the heap, so the reference stays good for as long as the Holder does.
    ByteSource& input(size_t i) { return *inputs_[i]; }
    // Has to come before the first read, which uses decoder_ without a check.
    void set(std::unique_ptr<ByteSource> decoder) { decoder_ = std::move(decoder); }
    Result<size_t> read(std::span<std::byte> out) override { return decoder_->read(out); }

private:
    // Declared ahead of decoder_ because members are destroyed in reverse order.
    std::vector<std::unique_ptr<ByteSource>> inputs_;
    std::unique_ptr<ByteSource> decoder_;
};

// At most `size` bytes of the input: a Copy coder, and the guard on every
// coder's output. Ending early is damage.
class Limited final : public ByteSource {
public:
    Limited(std::unique_ptr<ByteSource> input, uint64_t size) : input_(std::move(input)), left_(size) {}
    Result<size_t> read(std::span<std::byte> out) override {
        // Once `size` bytes are out the input is not read again, so an end marker or surplus bytes
        // behind them are not looked at.
        if (left_ == 0 || out.empty()) return size_t{0};
        if (out.size() > left_) out = out.first(static_cast<size_t>(left_));
        size_t n = VT_TRY(input_->read(out));
        if (n == 0) return damaged_data("the coder's data ends early");
        left_ -= n;
        return n;
    }

private:
    std::unique_ptr<ByteSource> input_;
    uint64_t left_;
};

// The input side shared by the library decoders: a buffer refilled from the
// input, and a `step` that each library fills in.
class StreamDecoder : public ByteSource {
public:
    explicit StreamDecoder(std::unique_ptr<ByteSource> input)
        : input_(std::move(input)), buffer_(std::make_unique<std::byte[]>(input_buffer_size)) {}

    // Runs steps until one produces bytes, the data ends or something fails. A step may take input
    // and produce nothing, for example inside a header; returning 0 then would look like the end
    // to the caller, so the loop goes on.
    Result<size_t> read(std::span<std::byte> out) override {
        // After a failed step the library is not called again.
        if (failed_) return damaged_data("the coder failed before");
        while (!done_ && !out.empty()) {
            // Refilled only when used up, so a step sees an empty `in` only once the input has
            // ended.
            if (begin_ == end_ && !input_ended_) {
                size_t n = VT_TRY(input_->read(std::span(buffer_.get(), input_buffer_size)));
                begin_ = 0;
                end_ = n;
                input_ended_ = n == 0;
            }
            Step step{};
            // Called with an empty `in` too, since the library may still hold output that did not
            // fit into the last `out`.
            auto stepped = this->step(std::span<const std::byte>(buffer_.get() + begin_, end_ - begin_), out,
                                      input_ended_);
            if (!stepped) {
                failed_ = true;
                return std::move(stepped).error();
            }
            step = *stepped;
            begin_ += step.consumed;
            done_ = step.finished;
            // Bytes go out even when this step also finished the data; done_ then makes the next
            // read return 0.
            if (step.produced != 0) return step.produced;
            // No input is left, nothing moved and no end was seen, so further steps would loop
            // forever.
            if (!done_ && step.consumed == 0 && begin_ == end_ && input_ended_) {
                failed_ = true;
                return damaged_data("the compressed data ends early");
            }
        }
        return size_t{0};
    }

protected:
    struct Step {
        size_t consumed = 0;
        size_t produced = 0;
        bool finished = false;
    };
    // Does one library call over `in` and `out`. An error drops what the step wrote to `out`; to
    // have those bytes read, a step must return them first and the error at the next call, as
    // LzmaDecoder does.
    virtual Result<Step> step(std::span<const std::byte> in, std::span<std::byte> out, bool input_ended) = 0;

private:
    std::unique_ptr<ByteSource> input_;
    std::unique_ptr<std::byte[]> buffer_;
    // The bytes from begin_ up to end_ are read but not yet consumed.
    size_t begin_ = 0, end_ = 0;
    bool input_ended_ = false;
    bool done_ = false;
    bool failed_ = false;
};

// For byte-sized types only, as callers pass the span's size on as the count.
template <typename T>
T* bytes_as(std::span<std::byte> s) {
    return reinterpret_cast<T*>(s.data());
}
template <typename T>
const T* bytes_as(std::span<const std::byte> s) {
    return reinterpret_cast<const T*>(s.data());
}

// --- liblzma: LZMA, LZMA2 and the filters ---------------------------------

std::string lzma_text(lzma_ret ret) {
    switch (ret) {
        case LZMA_MEMLIMIT_ERROR: return "memory limit reached";
        case LZMA_OPTIONS_ERROR: return "unsupported LZMA options";
        case LZMA_DATA_ERROR: return "the LZMA data is damaged";
        case LZMA_BUF_ERROR: return "the LZMA data ends early";
        default: return fmt::format("LZMA error {}", static_cast<int>(ret));
    }
}

// Carries the options of each kind by value, so a filter can be copied whole; start hands liblzma
// the struct that fits `id`.
struct LzmaFilter {
    lzma_vli id = 0;
    lzma_options_lzma lzma{};
    lzma_options_delta delta{};
    lzma_options_bcj bcj{};
};

// The last filter of a chain, and optionally one in front of it.
class LzmaDecoder final : public StreamDecoder {
public:
    LzmaDecoder(std::unique_ptr<ByteSource> input, LzmaFilter last) : StreamDecoder(std::move(input)) {
        filters_.push_back(last);
    }
    LzmaDecoder(std::unique_ptr<ByteSource> input, LzmaFilter filter, LzmaFilter last)
        : LzmaDecoder(std::move(input), last) {
        // liblzma lists a chain in encoding order. Decoding runs it backwards, so `last` sees the
        // packed bytes and `filter` works on its output.
        filters_.insert(filters_.begin(), filter);
    }
    // LZMA_STREAM_INIT makes this valid also when no step ever ran.
    ~LzmaDecoder() override { lzma_end(&stream_); }

protected:
    Result<Step> step(std::span<const std::byte> in, std::span<std::byte> out, bool input_ended) override {
        // The bytes before the damage went out with the step before. Handed over once: read then
        // sets failed_ and does not come back here.
        if (failure_) return *std::exchange(failure_, std::nullopt);
        // Setting up can fail, and a step can return that error where a constructor could not.
        if (!started_) VT_TRY(start());
        stream_.next_in = bytes_as<uint8_t>(in);
        stream_.avail_in = in.size();
        stream_.next_out = bytes_as<uint8_t>(out);
        stream_.avail_out = out.size();
        // input_ended comes only with an empty `in` and stays set, so LZMA_FINISH is passed from
        // then on. liblzma does not accept LZMA_RUN again after it.
        lzma_ret ret = lzma_code(&stream_, input_ended ? LZMA_FINISH : LZMA_RUN);
        Step s{in.size() - stream_.avail_in, out.size() - stream_.avail_out, ret == LZMA_STREAM_END};
        // LZMA_BUF_ERROR says that no progress was possible; together with produced bytes it does
        // not count as a failure.
        if (ret != LZMA_OK && ret != LZMA_STREAM_END && !(ret == LZMA_BUF_ERROR && s.produced != 0)) {
            if (ret == LZMA_MEM_ERROR) return out_of_memory(decode_to_do);
            if (ret == LZMA_OPTIONS_ERROR) return unsupported(library_error(lzma_text(ret)));
            // The bytes decoded before the damage go out first, so that the
            // failure falls on the file they belong to.
            if (s.produced == 0) return damaged_data(lzma_text(ret));
            failure_ = damaged_data(lzma_text(ret));
        }
        return s;
    }

private:
    Status start() {
        // One slot more than liblzma's longest chain, for the terminator.
        std::array<lzma_filter, LZMA_FILTERS_MAX + 1> chain{};
        for (size_t i = 0; i < filters_.size(); ++i) {
            LzmaFilter& f = filters_[i];
            chain[i].id = f.id;
            // liblzma reads `options` as the struct that belongs to the id. What is neither LZMA
            // nor delta here is a branch filter, which takes the bcj one.
            if (f.id == LZMA_FILTER_LZMA1EXT || f.id == LZMA_FILTER_LZMA2)
                chain[i].options = &f.lzma;
            else if (f.id == LZMA_FILTER_DELTA)
                chain[i].options = &f.delta;
            else
                chain[i].options = &f.bcj;
        }
        chain[filters_.size()].id = LZMA_VLI_UNKNOWN;
        // When library_memory_fault() returns true, the set-up takes the same path as a failed
        // allocation in liblzma. The other decoders use it the same way.
        lzma_ret ret = library_memory_fault() ? LZMA_MEM_ERROR : lzma_raw_decoder(&stream_, chain.data());
        if (ret == LZMA_MEM_ERROR) return out_of_memory(decode_to_do);
        // The property bytes were in range, yet liblzma may not decode them: a first LZMA byte of
        // 13 means lc 4 and lp 1, and liblzma takes a sum of at most 4.
        if (ret != LZMA_OK) return unsupported(library_error(lzma_text(ret)));
        started_ = true;
        return ok_status();
    }

    std::vector<LzmaFilter> filters_;
    lzma_stream stream_ = LZMA_STREAM_INIT;
    bool started_ = false;
    std::optional<EngineError> failure_;  // found after the bytes of the last step
};

// A filter's input, ended where the coder before it found damage: the filter
// then gives out every byte before the damage, the few it was holding back
// left as they are, as at the end of its data.
class EndAtDamage final : public ByteSource {
public:
    explicit EndAtDamage(std::unique_ptr<ByteSource> input) : input_(std::move(input)) {}
    Result<size_t> read(std::span<std::byte> out) override {
        // While the damage is held, the input is not read again and the filter sees a plain end.
        if (damage_) return size_t{0};
        Result<size_t> n = input_->read(out);
        // Only damage is held back; errors of other kinds, such as a lack of memory, pass through
        // at once.
        if (n || !n.error().is(ErrorKind::Damaged)) return n;
        damage_ = std::move(n).error();
        return size_t{0};
    }
    // Public because DamageAfterFilter takes the error out of here.
    std::optional<EngineError> damage_;

private:
    std::unique_ptr<ByteSource> input_;
};

// The filter's output, then the damage its input ended at.
class DamageAfterFilter final : public ByteSource {
public:
    DamageAfterFilter(std::unique_ptr<ByteSource> filter, EndAtDamage& input) : filter_(std::move(filter)), input_(input) {}
    Result<size_t> read(std::span<std::byte> out) override {
        size_t n = VT_TRY(filter_->read(out));
        // An empty `out` gives 0 as well without the filter being done, so the damage waits for a
        // read that had room.
        if (n != 0 || out.empty() || !input_.damage_) return n;
        return *std::exchange(input_.damage_, std::nullopt);
    }

private:
    std::unique_ptr<ByteSource> filter_;
    EndAtDamage& input_;  // within filter_
};

// `make` builds the filter over the input it is given.
template <typename MakeFilter>
std::unique_ptr<ByteSource> filter_until_damage(std::unique_ptr<ByteSource> input, MakeFilter make) {
    auto ended = std::make_unique<EndAtDamage>(std::move(input));
    // Taken before `ended` moves into the filter. The object itself stays where it is on the heap,
    // and the filter that owns it lives in the DamageAfterFilter.
    EndAtDamage& at = *ended;
    return std::make_unique<DamageAfterFilter>(make(std::move(ended)), at);
}

// Hands the input out as LZMA2 chunks of stored data, so that a liblzma
// filter, which cannot end a chain, runs over plain bytes.
class StoredLzma2Chunks final : public ByteSource {
public:
    explicit StoredLzma2Chunks(std::unique_ptr<ByteSource> input) : input_(std::move(input)) {}
    Result<size_t> read(std::span<std::byte> out) override {
        size_t done = 0;
        while (done < out.size() && !finished_) {
            // Leaves at least one byte to copy, the end marker if nothing else, so the loop keeps
            // moving.
            if (pos_ == chunk_size_) VT_TRY(next_chunk());
            size_t n = std::min(out.size() - done, chunk_size_ - pos_);
            std::memcpy(out.data() + done, chunk_.data() + pos_, n);
            pos_ += n;
            done += n;
            // ended_ is set when the end marker is put into chunk_, but the stream is finished
            // only once that byte has been handed out.
            finished_ = pos_ == chunk_size_ && ended_;
        }
        return done;
    }

private:
    Status next_chunk() {
        // Reads behind the three bytes kept for the header, so the data need not be moved. 65536
        // bytes are the most that a stored chunk's 16-bit size can say.
        size_t got = ended_ ? 0 : VT_TRY(read_fully(*input_, std::span(chunk_).subspan(3, 65536)));
        pos_ = 0;
        if (got == 0) {
            ended_ = true;
            chunk_[0] = std::byte{0x00};  // end of the LZMA2 data
            chunk_size_ = 1;
            return ok_status();
        }
        chunk_[0] = std::byte{first_ ? uint8_t{0x01} : uint8_t{0x02}};  // stored, with a dictionary reset first
        first_ = false;
        // The size is stored less one, high byte first: 300 bytes give 0x01 0x2B, 65536 give 0xFF
        // 0xFF.
        chunk_[1] = std::byte(static_cast<uint8_t>((got - 1) >> 8));
        chunk_[2] = std::byte(static_cast<uint8_t>(got - 1));
        chunk_size_ = got + 3;
        return ok_status();
    }

    std::unique_ptr<ByteSource> input_;
    std::array<std::byte, 65536 + 3> chunk_{};
    size_t chunk_size_ = 0, pos_ = 0;
    bool first_ = true, ended_ = false, finished_ = false;
};

// Put together byte by byte, so neither the host's byte order nor the alignment matters. `p` must
// hold at least four bytes.
uint32_t le32(std::span<const std::byte> p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// No match reaches further back than the data decoded so far, so a
// dictionary larger than the output is never used: this caps what a
// header's claim can make us allocate.
uint32_t dictionary_for(uint32_t dict_size, uint64_t unpack_size) {
    // The lower bound is liblzma's own minimum of 4096 bytes: a claim of 64 MiB for 1000 bytes of
    // output gives 4096, for 1 MiB of output 1 MiB.
    return static_cast<uint32_t>(
        std::max<uint64_t>(std::min<uint64_t>(dict_size, unpack_size), LZMA_DICT_SIZE_MIN));
}

// The properties are one byte that packs lc, lp and pb, then the dictionary size as a
// little-endian 32-bit number.
Result<LzmaFilter> lzma1_filter(std::span<const std::byte> props, uint64_t unpack_size) {
    if (props.size() != 5) return damaged(error_msg_static("the LZMA properties are malformed"));
    LzmaFilter f;
    f.id = LZMA_FILTER_LZMA1EXT;
    // Fills in the option fields that are not set below.
    lzma_lzma_preset(&f.lzma, 6);
    unsigned d = static_cast<uint8_t>(props[0]);
    // The byte is (pb * 5 + lp) * 9 + lc with lc below 9 and the others below 5, so 224 is the
    // largest valid value.
    if (d >= 9 * 5 * 5) return damaged(error_msg_static("the LZMA properties are malformed"));
    // For example 0x5D is 93: lc is 93 % 9 = 3, lp is 10 % 5 = 0 and pb is 93 / 45 = 2.
    f.lzma.lc = d % 9;
    f.lzma.lp = (d / 9) % 5;
    f.lzma.pb = d / 45;
    f.lzma.dict_size = dictionary_for(le32(props.subspan(1)), unpack_size);
    // The size set below ends the data, but an end marker in the stream is accepted too.
    f.lzma.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
    f.lzma.ext_size_low = static_cast<uint32_t>(unpack_size);
    f.lzma.ext_size_high = static_cast<uint32_t>(unpack_size >> 32);
    return f;
}

Result<LzmaFilter> lzma2_filter(std::span<const std::byte> props, uint64_t unpack_size) {
    // 40 is the last code the format has. Higher ones would also shift out of 32 bits below.
    if (props.size() != 1 || static_cast<uint8_t>(props[0]) > 40)
        return damaged(error_msg_static("the LZMA2 properties are malformed"));
    LzmaFilter f;
    f.id = LZMA_FILTER_LZMA2;
    lzma_lzma_preset(&f.lzma, 6);
    unsigned bits = static_cast<uint8_t>(props[0]);
    // Even codes give powers of two, odd ones half as much again: 24 gives 2 << 23 = 16 MiB, 25
    // gives 3 << 23 = 24 MiB. Code 40 stands apart because 2 << 31 does not fit into 32 bits.
    f.lzma.dict_size = dictionary_for(bits == 40 ? 0xFFFFFFFFu : (2u | (bits & 1)) << (bits / 2 + 11), unpack_size);
    return f;
}

Result<LzmaFilter> branch_filter(SevenZipMethod method, std::span<const std::byte> props) {
    LzmaFilter f;
    switch (method) {
        case SevenZipMethod::X86: f.id = LZMA_FILTER_X86; break;
        case SevenZipMethod::PowerPc: f.id = LZMA_FILTER_POWERPC; break;
        case SevenZipMethod::Ia64: f.id = LZMA_FILTER_IA64; break;
        case SevenZipMethod::Arm: f.id = LZMA_FILTER_ARM; break;
        case SevenZipMethod::ArmThumb: f.id = LZMA_FILTER_ARMTHUMB; break;
        case SevenZipMethod::Sparc: f.id = LZMA_FILTER_SPARC; break;
        case SevenZipMethod::Arm64: f.id = LZMA_FILTER_ARM64; break;
        case SevenZipMethod::Delta:
            f.id = LZMA_FILTER_DELTA;
            f.delta.type = LZMA_DELTA_TYPE_BYTE;
            if (props.size() > 1) return damaged(error_msg_static("the delta properties are malformed"));
            // The distance is stored less one, so byte 0 means 1 and byte 255 means 256; without
            // properties it is 1.
            f.delta.dist = props.empty() ? 1 : static_cast<uint8_t>(props[0]) + 1u;
            // Returns here because the four-byte rule below is for the branch filters' start
            // offset, not for delta.
            return f;
        default: return error_msg_static("not a branch filter");
    }
    if (!props.empty()) {
        if (props.size() != 4) return damaged(error_msg_static("the branch filter's properties are malformed"));
        // liblzma refuses an offset that does not fit the filter's alignment, which then shows up
        // in LzmaDecoder::start.
        f.bcj.start_offset = le32(props);
    }
    return f;
}

// --- zlib, bzip2, zstd, brotli, lz4 ----------------------------------------

class InflateDecoder final : public StreamDecoder {
public:
    explicit InflateDecoder(std::unique_ptr<ByteSource> input) : StreamDecoder(std::move(input)) {
        // Negative window bits mean raw deflate, without zlib's header and checksum; 15 allows the
        // full 32 KiB window. The result is kept for the first step to report.
        started_ = library_memory_fault() ? Z_MEM_ERROR : inflateInit2(&z_, -15);
    }
    // If the set-up failed, z_ has no state, and inflateEnd returns an error without doing
    // anything.
    ~InflateDecoder() override { inflateEnd(&z_); }

protected:
    Result<Step> step(std::span<const std::byte> in, std::span<std::byte> out, bool) override {
        if (started_ == Z_MEM_ERROR) return out_of_memory(decode_to_do);
        if (started_ != Z_OK) return library_error("zlib could not start");
        // zlib's pointer is not const, but inflate does not write to its input.
        z_.next_in = const_cast<Bytef*>(bytes_as<Bytef>(in));
        // zlib counts in uInt, which is narrower than size_t on 64-bit systems. The cap keeps the
        // cast from cutting a large size; the rest is left for later steps.
        z_.avail_in = static_cast<uInt>(std::min<size_t>(in.size(), 1u << 30));
        z_.next_out = bytes_as<Bytef>(out);
        z_.avail_out = static_cast<uInt>(std::min<size_t>(out.size(), 1u << 30));
        // Taken after the cap, so the differences below count only what zlib was offered.
        uInt in_before = z_.avail_in, out_before = z_.avail_out;
        int ret = inflate(&z_, Z_NO_FLUSH);
        if (ret == Z_MEM_ERROR) return out_of_memory(decode_to_do);
        // Z_BUF_ERROR only says that nothing could move; read decides whether the data ended
        // early.
        if (ret != Z_OK && ret != Z_STREAM_END && ret != Z_BUF_ERROR)
            return damaged_data(fmt::format("the deflate data is damaged ({})", z_.msg ? z_.msg : "zlib error"));
        return Step{in_before - z_.avail_in, out_before - z_.avail_out, ret == Z_STREAM_END};
    }

private:
    z_stream z_{};
    int started_ = Z_STREAM_ERROR;
};

// Decodes bzip2 streams one after another. The end of one stream is not the end of the data, so
// stream_ended_ carries that state over to the next step.
class Bzip2Decoder final : public StreamDecoder {
public:
    explicit Bzip2Decoder(std::unique_ptr<ByteSource> input) : StreamDecoder(std::move(input)) {
        started_ = library_memory_fault() ? BZ_MEM_ERROR : BZ2_bzDecompressInit(&bz_, 0, 0);
    }
    ~Bzip2Decoder() override { BZ2_bzDecompressEnd(&bz_); }

protected:
    Result<Step> step(std::span<const std::byte> in, std::span<std::byte> out, bool) override {
        if (started_ == BZ_MEM_ERROR) return out_of_memory(decode_to_do);
        if (started_ != BZ_OK) return library_error("libbz2 could not start");
        if (stream_ended_) {
            // Parallel bzip2 writers join whole streams; another may follow.
            if (in.empty()) return Step{0, 0, true};
            // A libbz2 state serves a single stream, so it is released and set up anew for the
            // next one.
            BZ2_bzDecompressEnd(&bz_);
            // Without a state in bz_, the destructor's call does nothing should the new set-up
            // fail.
            bz_ = {};
            started_ = library_memory_fault() ? BZ_MEM_ERROR : BZ2_bzDecompressInit(&bz_, 0, 0);
            stream_ended_ = false;
            if (started_ == BZ_MEM_ERROR) return out_of_memory(decode_to_do);
            if (started_ != BZ_OK) return library_error("libbz2 could not start");
        }
        bz_.next_in = const_cast<char*>(bytes_as<char>(in));
        bz_.avail_in = static_cast<unsigned>(std::min<size_t>(in.size(), 1u << 30));
        bz_.next_out = bytes_as<char>(out);
        bz_.avail_out = static_cast<unsigned>(std::min<size_t>(out.size(), 1u << 30));
        unsigned in_before = bz_.avail_in, out_before = bz_.avail_out;
        int ret = BZ2_bzDecompress(&bz_);
        if (ret == BZ_MEM_ERROR) return out_of_memory(decode_to_do);
        if (ret != BZ_OK && ret != BZ_STREAM_END)
            return damaged_data(fmt::format("the bzip2 data is damaged (libbz2 error {})", ret));
        // Whatever follows is handed to a new decoder, so bytes that do not start a bzip2 stream
        // come back as an error.
        stream_ended_ = ret == BZ_STREAM_END;
        Step s{in_before - bz_.avail_in, out_before - bz_.avail_out, false};
        // Ends only once the input is used up: asked again, an empty input finishes.
        return s;
    }

private:
    bz_stream bz_{};
    int started_ = BZ_PARAM_ERROR;
    bool stream_ended_ = false;
};

class ZstdDecoder final : public StreamDecoder {
public:
    explicit ZstdDecoder(std::unique_ptr<ByteSource> input) : StreamDecoder(std::move(input)), ctx_(ZSTD_createDCtx()) {
        // By default zstd refuses to stream windows above 2^27 bytes. This admits up to 2^30, so a
        // frame may make the decoder allocate about 1 GiB.
        if (ctx_) ZSTD_DCtx_setParameter(ctx_, ZSTD_d_windowLogMax, 30);
    }
    ~ZstdDecoder() override { ZSTD_freeDCtx(ctx_); }

protected:
    Result<Step> step(std::span<const std::byte> in, std::span<std::byte> out, bool input_ended) override {
        // ctx_ is null when its allocation failed; ZSTD_freeDCtx accepts null.
        if (!ctx_ || library_memory_fault()) return out_of_memory(decode_to_do);
        ZSTD_inBuffer zin{in.data(), in.size(), 0};
        ZSTD_outBuffer zout{out.data(), out.size(), 0};
        size_t ret = ZSTD_decompressStream(ctx_, &zout, &zin);
        if (ZSTD_isError(ret) && ZSTD_getErrorCode(ret) == ZSTD_error_memory_allocation)
            return out_of_memory(decode_to_do);
        if (ZSTD_isError(ret))
            return damaged_data(fmt::format("the Zstandard data is damaged ({})", ZSTD_getErrorName(ret)));
        // Frames may follow each other; the data ends with the input at a frame's end.
        at_frame_end_ = ret == 0 || (at_frame_end_ && zin.pos == 0 && zout.pos == 0);
        // Finishing takes a step that writes nothing. Input that stops inside a frame leaves
        // at_frame_end_ false, and read then reports that the data ends early.
        return Step{zin.pos, zout.pos, input_ended && zin.pos == in.size() && zout.pos == 0 && at_frame_end_};
    }

private:
    ZSTD_DCtx* ctx_;
    // Set when zstd returns 0 for a completed frame. A later call without input returns a size
    // hint instead, so the flag is kept over steps that move no bytes.
    bool at_frame_end_ = false;
};

class Lz4Decoder final : public StreamDecoder {
public:
    explicit Lz4Decoder(std::unique_ptr<ByteSource> input) : StreamDecoder(std::move(input)) {
        // A failure here is remembered in ok_ and comes out of the first step as a lack of memory.
        ok_ = !LZ4F_isError(LZ4F_createDecompressionContext(&ctx_, LZ4F_VERSION));
    }
    ~Lz4Decoder() override { LZ4F_freeDecompressionContext(ctx_); }

protected:
    Result<Step> step(std::span<const std::byte> in, std::span<std::byte> out, bool input_ended) override {
        if (!ok_ || library_memory_fault()) return out_of_memory(decode_to_do);
        size_t in_size = in.size(), out_size = out.size();
        // in_size and out_size go in as the room available and come back as the bytes consumed and
        // written.
        size_t ret = LZ4F_decompress(ctx_, out.data(), &out_size, in.data(), &in_size, nullptr);
        if (LZ4F_isError(ret) && LZ4F_getErrorCode(ret) == LZ4F_ERROR_allocation_failed)
            return out_of_memory(decode_to_do);
        if (LZ4F_isError(ret))
            return damaged_data(fmt::format("the LZ4 data is damaged ({})", LZ4F_getErrorName(ret)));
        // Skippable frames (the multi-threaded writers' size records) and
        // further frames are read through; the data ends with the input at a frame's end.
        at_frame_end_ = ret == 0 || (at_frame_end_ && in_size == 0 && out_size == 0);
        // As with zstd, the last step is one without output, after a frame that was read to its
        // end.
        return Step{in_size, out_size, input_ended && in_size == in.size() && out_size == 0 && at_frame_end_};
    }

private:
    LZ4F_dctx* ctx_ = nullptr;
    bool ok_ = false;
    bool at_frame_end_ = false;
};

// The 16-byte record that the multi-threaded 7-Zip writers put in front of
// each Brotli stream (skippable-frame magic 0x184D2A50, record size 8, the
// stream's compressed size, "BR", a size hint) is taken out here; data
// without it passes unchanged.
class BrotliFrameRecords final : public ByteSource {
public:
    explicit BrotliFrameRecords(std::unique_ptr<ByteSource> input) : input_(std::move(input)) {}

    Result<size_t> read(std::span<std::byte> out) override {
        if (out.empty()) return size_t{0};
        if (!started_) {
            started_ = true;
            // Unframed data may be shorter than a record, so a short read is no error yet. If no
            // magic is found, record_ holds the data's first bytes until they are handed out.
            pending_ = VT_TRY(read_fully(*input_, record_));
            framed_ = pending_ >= 4 && le32(record_) == 0x184D2A50u;
            if (framed_) VT_TRY(take_record(pending_));
        }
        if (!framed_) {
            // The bytes read ahead go out before the input is read directly again.
            if (taken_ < pending_) {
                size_t n = std::min(out.size(), pending_ - taken_);
                std::memcpy(out.data(), record_.data() + taken_, n);
                taken_ += n;
                return n;
            }
            return input_->read(out);
        }
        // At a frame's end there is either another record or the end of the input.
        if (frame_left_ == 0) {
            size_t got = VT_TRY(read_fully(*input_, record_));
            if (got == 0) return size_t{0};
            VT_TRY(take_record(got));
        }
        // Stops at the frame's end, or the next record would reach the Brotli decoder as data.
        if (out.size() > frame_left_) out = out.first(frame_left_);
        size_t n = VT_TRY(input_->read(out));
        if (n == 0) return damaged_data("a Brotli frame ends early");
        frame_left_ -= n;
        return n;
    }

private:
    Status take_record(size_t got) {
        // The length is checked first: a short read leaves bytes of the record before in record_,
        // and these must not be taken for fields.
        if (got != record_.size() || le32(record_) != 0x184D2A50u || le32(std::span(record_).subspan(4)) != 8 ||
            record_[12] != std::byte{'B'} || record_[13] != std::byte{'R'})
            return damaged_data("a Brotli frame record is malformed");
        // Only the compressed size is used; the hint in the last two bytes is not read.
        frame_left_ = le32(std::span(record_).subspan(8));
        return ok_status();
    }

    std::unique_ptr<ByteSource> input_;
    std::array<std::byte, 16> record_{};
    size_t pending_ = 0, taken_ = 0;
    size_t frame_left_ = 0;
    bool started_ = false, framed_ = false;
};

// One Brotli stream after another until the input ends.
// The codes by which the decoder says an allocation failed.
bool brotli_memory_error(BrotliDecoderErrorCode code) {
    // Brotli's error codes are negative, so the first name is the upper end of the range and the
    // second the lower.
    return code <= BROTLI_DECODER_ERROR_ALLOC_CONTEXT_MODES && code >= BROTLI_DECODER_ERROR_ALLOC_BLOCK_TYPE_TREES;
}

// Uses one decoder instance per stream, made when bytes arrive and dropped when the stream ends.
// Brotli data has no magic of its own, so any bytes behind a stream are decoded as another.
class BrotliDecoder final : public StreamDecoder {
public:
    explicit BrotliDecoder(std::unique_ptr<ByteSource> input)
        : StreamDecoder(std::make_unique<BrotliFrameRecords>(std::move(input))) {}
    ~BrotliDecoder() override {
        if (state_) BrotliDecoderDestroyInstance(state_);
    }

protected:
    Result<Step> step(std::span<const std::byte> in, std::span<std::byte> out, bool input_ended) override {
        if (!state_) {
            // No instance means that the step stands between streams, so input ending here ends
            // the data. If it ends with an instance still open, read reports an early end.
            if (in.empty()) return Step{0, 0, input_ended};
            state_ = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
            if (!state_) return out_of_memory(decode_to_do);
        }
        if (library_memory_fault()) return out_of_memory(decode_to_do);
        size_t avail_in = in.size(), avail_out = out.size();
        const uint8_t* next_in = bytes_as<uint8_t>(in);
        uint8_t* next_out = bytes_as<uint8_t>(out);
        BrotliDecoderResult ret = BrotliDecoderDecompressStream(state_, &avail_in, &next_in, &avail_out, &next_out, nullptr);
        if (ret == BROTLI_DECODER_RESULT_ERROR && brotli_memory_error(BrotliDecoderGetErrorCode(state_)))
            return out_of_memory(decode_to_do);
        if (ret == BROTLI_DECODER_RESULT_ERROR)
            return damaged_data(fmt::format("the Brotli data is damaged ({})",
                                            BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state_))));
        if (ret == BROTLI_DECODER_RESULT_SUCCESS) {
            BrotliDecoderDestroyInstance(state_);
            // The next step then either finishes or starts an instance on the bytes left in the
            // buffer.
            state_ = nullptr;
        }
        return Step{in.size() - avail_in, out.size() - avail_out, false};
    }

private:
    BrotliDecoderState* state_ = nullptr;
};

// For decoders that take their first input by reference. The inputs go into the holder first, so
// that the reference is to a source the holder owns.
template <typename Decoder, typename... Args>
std::unique_ptr<ByteSource> borrowing(std::vector<std::unique_ptr<ByteSource>> inputs, Args&&... args) {
    auto holder = std::make_unique<Holder>(std::move(inputs));
    holder->set(std::make_unique<Decoder>(holder->input(0), std::forward<Args>(args)...));
    return holder;
}

}  // namespace

// check_sevenz_block compares this with the folder's count, and open_sevenz_coder relies on it
// when it indexes `inputs`.
uint32_t sevenz_method_inputs(SevenZipMethod method) { return method == SevenZipMethod::Bcj2 ? 4 : 1; }

// Takes over `inputs`, which must hold as many sources as sevenz_method_inputs gives. Fails on
// malformed properties or a missing password; most damage in the data shows up only when the
// result is read.
Result<std::unique_ptr<ByteSource>> open_sevenz_coder(SevenZipMethod method, const SevenZipCoder& coder,
                                                      std::vector<std::unique_ptr<ByteSource>> inputs,
                                                      uint64_t unpack_size, KeyCache* keys, uint32_t threads) {
    const auto& props = coder.properties;
    std::unique_ptr<ByteSource> decoder;
    using M = SevenZipMethod;
    switch (method) {
        // The input itself serves as the decoder; limit_sevenz_output gives it its size.
        case M::Copy: decoder = std::move(inputs[0]); break;
        case M::Lzma: decoder = std::make_unique<LzmaDecoder>(std::move(inputs[0]), VT_TRY(lzma1_filter(props, unpack_size))); break;
        case M::Lzma2: {
            LzmaFilter filter = VT_TRY(lzma2_filter(props, unpack_size));
            // With one thread there is nothing to decode side by side, so the streaming decoder is
            // used from the start.
            if (threads <= 1) {
                decoder = std::make_unique<LzmaDecoder>(std::move(inputs[0]), filter);
                break;
            }
            decoder = open_parallel_lzma2(std::move(inputs[0]), filter.lzma.dict_size, threads,
                                          [filter](std::unique_ptr<ByteSource> input) -> std::unique_ptr<ByteSource> {
                                              // `filter` is captured by copy, because this runs
                                              // during some later read, when open_sevenz_coder has
                                              // long returned.
                                              return std::make_unique<LzmaDecoder>(std::move(input), filter);
                                          });
            break;
        }
        case M::Delta:
        case M::X86:
        case M::PowerPc:
        case M::Ia64:
        case M::Arm:
        case M::ArmThumb:
        case M::Sparc:
        case M::Arm64: {
            // The filter reads plain bytes wrapped as stored LZMA2 chunks, even
            // straight on top of an LZMA coder: in one liblzma chain, damage the
            // LZMA coder finds takes with it the bytes before it that the filter
            // has not given out yet.
            LzmaFilter filter = VT_TRY(branch_filter(method, props));
            // Code 0 gives 2 << 11 = 4096 bytes, the smallest dictionary. Stored chunks hold no
            // matches, so it is enough.
            LzmaFilter stored = VT_TRY(lzma2_filter(std::array{std::byte{0}}, 0));
            decoder = filter_until_damage(std::move(inputs[0]), [&](std::unique_ptr<ByteSource> input) {
                // Runs before filter_until_damage returns, so capturing by reference holds.
                // `stored` comes last in the chain: it unwraps the chunks, and `filter` works on
                // the plain bytes.
                return std::make_unique<LzmaDecoder>(std::make_unique<StoredLzma2Chunks>(std::move(input)), filter, stored);
            });
            break;
        }
        case M::RiscV: {
            uint32_t start = 0;
            if (!props.empty()) {
                if (props.size() != 4) return damaged(error_msg_static("the RISC-V filter's properties are malformed"));
                start = le32(props);
            }
            decoder = filter_until_damage(std::move(inputs[0]), [start](std::unique_ptr<ByteSource> input) {
                std::vector<std::unique_ptr<ByteSource>> held;
                held.push_back(std::move(input));
                return borrowing<RiscvBcjDecoder>(std::move(held), start);
            });
            break;
        }
        case M::Bcj2: {
            auto holder = std::make_unique<Holder>(std::move(inputs));
            // The four streams are passed in the order of the coder's inputs, which
            // GraphBuilder::build keeps when it fills the vector.
            holder->set(std::make_unique<Bcj2Decoder>(holder->input(0), holder->input(1), holder->input(2),
                                                      holder->input(3), unpack_size));
            decoder = std::move(holder);
            break;
        }
        case M::Ppmd: {
            auto holder = std::make_unique<Holder>(std::move(inputs));
            // If opening fails, the holder goes out of scope and takes the inputs with it.
            holder->set(VT_TRY(Ppmd7Decoder::open(holder->input(0), props, unpack_size)));
            decoder = std::move(holder);
            break;
        }
        case M::Deflate: decoder = std::make_unique<InflateDecoder>(std::move(inputs[0])); break;
        case M::Deflate64: decoder = borrowing<Deflate64Decoder>(std::move(inputs)); break;
        case M::Bzip2: decoder = std::make_unique<Bzip2Decoder>(std::move(inputs[0])); break;
        case M::Zstd: decoder = std::make_unique<ZstdDecoder>(std::move(inputs[0])); break;
        case M::Brotli: decoder = std::make_unique<BrotliDecoder>(std::move(inputs[0])); break;
        case M::Lz4: decoder = std::make_unique<Lz4Decoder>(std::move(inputs[0])); break;
        case M::Aes: {
            // Comes before the properties are parsed, so a missing password is reported ahead of
            // malformed properties.
            if (!keys) return password_needed();
            auto aes_props = VT_TRY(parse_sevenz_aes_properties(props));
            decoder = VT_TRY(SevenZipAesDecryptor::open(std::move(inputs[0]), aes_props, unpack_size, *keys));
            break;
        }
    }
    return decoder;
}

// The guard is applied by the block decoder, which knows where the output goes.
std::unique_ptr<ByteSource> limit_sevenz_output(std::unique_ptr<ByteSource> source, uint64_t size) {
    return std::make_unique<Limited>(std::move(source), size);
}

}  // namespace vantrel
