#include "core/archive/tar_probes.h"

#include <bzlib.h>
#include <lzma.h>
#include <zstd.h>

#include <cstring>
#include <memory>
#include <vector>

namespace vantrel {
namespace {

constexpr size_t input_chunk = 64 * 1024;

EngineError cut_short() { return library_error("the compressed stream ends early"); }

// Compressed input pulled in chunks from a volume reader.
class ProbeInput {
public:
    explicit ProbeInput(VolumeReader& reader) : reader_(reader), buf_(input_chunk) {}

    // The buffered bytes, refilled when empty; empty only at the end of the set.
    Result<std::span<const std::byte>> available() {
        if (pos_ == len_) {
            pos_ = len_ = 0;
            VT_TRY(fill());
        }
        return std::span<const std::byte>(buf_.data() + pos_, len_ - pos_);
    }
    void consume(size_t n) { pos_ += n; }

    // Whether the unread input begins with `magic` (false at the end).
    Result<bool> next_starts_with(std::string_view magic) {
        if (len_ - pos_ < magic.size()) {
            std::memmove(buf_.data(), buf_.data() + pos_, len_ - pos_);
            len_ -= pos_;
            pos_ = 0;
            while (len_ < magic.size()) {
                size_t before = len_;
                VT_TRY(fill());
                if (len_ == before) return false;
            }
        }
        return std::memcmp(buf_.data() + pos_, magic.data(), magic.size()) == 0;
    }

    Status seek(uint64_t pos) {
        VT_TRY(reader_.seek(SeekFrom::start(pos)));
        pos_ = len_ = 0;
        return ok_status();
    }

private:
    // Appends one read's worth behind the buffered bytes.
    Status fill() {
        size_t got = VT_TRY(reader_.read(std::span<std::byte>(buf_.data() + len_, buf_.size() - len_)));
        len_ += got;
        return ok_status();
    }

    VolumeReader& reader_;
    std::vector<std::byte> buf_;
    size_t pos_ = 0;
    size_t len_ = 0;
};

// A 512-byte block whose header checksum matches: what a tar walker takes as
// an entry header (an all-zero block ends a tar instead).
bool is_tar_header_block(std::string_view block) {
    if (block.size() < 512) return false;
    uint64_t sum = 0;
    bool all_zero = true;
    for (size_t i = 0; i < 512; ++i) {
        unsigned char c = static_cast<unsigned char>(block[i]);
        all_zero = all_zero && c == 0;
        sum += (i >= 148 && i < 156) ? ' ' : c;
    }
    if (all_zero) return false;
    uint64_t stored = 0;
    size_t i = 148;
    while (i < 156 && (block[i] == ' ' || block[i] == '\0')) ++i;
    size_t digits = 0;
    for (; i < 156 && block[i] >= '0' && block[i] <= '7'; ++i, ++digits) stored = stored * 8 + (block[i] - '0');
    for (; i < 156; ++i)
        if (block[i] != ' ' && block[i] != '\0') return false;
    return digits > 0 && stored == sum;
}

Result<std::string> xz_stream_start(VolumeReader& reader, size_t limit) {
    lzma_stream xz = LZMA_STREAM_INIT;
    if (lzma_stream_decoder(&xz, UINT64_MAX, LZMA_CONCATENATED) != LZMA_OK)
        return library_error("cannot start the xz decoder");
    std::unique_ptr<lzma_stream, void (*)(lzma_stream*)> guard(&xz, lzma_end);

    ProbeInput input(reader);
    std::string out(limit, '\0');
    while (xz.total_out < limit) {
        std::span<const std::byte> in = VT_TRY(input.available());
        xz.next_in = reinterpret_cast<const uint8_t*>(in.data());
        xz.avail_in = in.size();
        xz.next_out = reinterpret_cast<uint8_t*>(out.data() + xz.total_out);
        xz.avail_out = limit - xz.total_out;
        lzma_ret rc = lzma_code(&xz, in.empty() ? LZMA_FINISH : LZMA_RUN);
        input.consume(in.size() - xz.avail_in);
        if (rc == LZMA_STREAM_END) break;
        if (rc == LZMA_BUF_ERROR && in.empty()) return cut_short();
        if (rc != LZMA_OK) return library_error("invalid xz data");
    }
    out.resize(xz.total_out);
    return out;
}

// Parses every stream's header, index and footer, as opening the stream for
// extraction does, so that a cut or damaged xz file is not taken for a tar.
Status check_xz_index(VolumeReader& reader, uint64_t file_size) {
    lzma_stream xz = LZMA_STREAM_INIT;
    lzma_index* index = nullptr;
    if (lzma_file_info_decoder(&xz, &index, UINT64_MAX, file_size) != LZMA_OK)
        return library_error("cannot start the xz index decoder");
    std::unique_ptr<lzma_stream, void (*)(lzma_stream*)> guard(&xz, lzma_end);

    ProbeInput input(reader);
    VT_TRY(input.seek(0));
    for (;;) {
        std::span<const std::byte> in = VT_TRY(input.available());
        xz.next_in = reinterpret_cast<const uint8_t*>(in.data());
        xz.avail_in = in.size();
        lzma_ret rc = lzma_code(&xz, in.empty() ? LZMA_FINISH : LZMA_RUN);
        input.consume(in.size() - xz.avail_in);
        if (rc == LZMA_STREAM_END) {
            lzma_index_end(index, nullptr);
            return ok_status();
        }
        if (rc == LZMA_SEEK_NEEDED) {
            VT_TRY(input.seek(xz.seek_pos));
            continue;
        }
        if (rc != LZMA_OK || in.empty()) return library_error("invalid xz index");
    }
}

}  // namespace

bool starts_with_ustar_header(std::string_view start) {
    return start.size() >= 263 && start.substr(257, 5) == "ustar";
}

Result<std::string> bzip2_stream_start(VolumeReader& reader, size_t limit) {
    bz_stream bz{};
    if (BZ2_bzDecompressInit(&bz, 0, 0) != BZ_OK) return library_error("cannot start the bzip2 decoder");
    std::unique_ptr<bz_stream, int (*)(bz_stream*)> guard(&bz, BZ2_bzDecompressEnd);

    ProbeInput input(reader);
    std::string out(limit, '\0');
    size_t got = 0;
    while (got < limit) {
        std::span<const std::byte> in = VT_TRY(input.available());
        if (in.empty()) return cut_short();
        // libbz2 never writes through next_in.
        bz.next_in = const_cast<char*>(reinterpret_cast<const char*>(in.data()));
        bz.avail_in = static_cast<unsigned>(in.size());
        bz.next_out = out.data() + got;
        bz.avail_out = static_cast<unsigned>(limit - got);
        int rc = BZ2_bzDecompress(&bz);
        input.consume(in.size() - bz.avail_in);
        got = limit - bz.avail_out;
        if (rc == BZ_STREAM_END) {
            // Streams follow one another (as pbzip2 writes them).
            if (!VT_TRY(input.next_starts_with("BZh"))) break;
            BZ2_bzDecompressEnd(&bz);
            if (BZ2_bzDecompressInit(&bz, 0, 0) != BZ_OK)
                return library_error("cannot start the bzip2 decoder");
        } else if (rc != BZ_OK) {
            return library_error("invalid bzip2 data");
        }
    }
    out.resize(got);
    return out;
}

bool xz_holds_tar(const VolumeSet& set) {
    VolumeReader reader = open_volume_reader(set, nullptr);
    if (!check_xz_index(reader, reader.limit()).ok()) return false;
    if (!reader.seek(SeekFrom::start(0)).ok()) return false;
    Result<std::string> start = xz_stream_start(reader, 512);
    return start.ok() && is_tar_header_block(*start);
}

Result<bool> zstd_holds_tar(const VolumeSet& set) {
    std::unique_ptr<ZSTD_DStream, size_t (*)(ZSTD_DStream*)> zstd(ZSTD_createDStream(), ZSTD_freeDStream);
    if (!zstd) return library_error("cannot start the zstd decoder");

    VolumeReader reader = open_volume_reader(set, nullptr);
    ProbeInput input(reader);
    std::string out(512, '\0');
    ZSTD_outBuffer output{out.data(), out.size(), 0};
    size_t frame_left = 0;  // ZSTD's hint: 0 exactly at a frame boundary
    while (output.pos < output.size) {
        std::span<const std::byte> in = VT_TRY(input.available());
        if (in.empty()) {
            if (frame_left != 0) return cut_short();
            break;
        }
        ZSTD_inBuffer zin{in.data(), in.size(), 0};
        frame_left = ZSTD_decompressStream(zstd.get(), &output, &zin);
        input.consume(zin.pos);
        if (ZSTD_isError(frame_left)) return library_error(ZSTD_getErrorName(frame_left));
    }
    out.resize(output.pos);
    return starts_with_ustar_header(out);
}

}  // namespace vantrel
