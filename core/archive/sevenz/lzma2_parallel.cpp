#include "core/archive/sevenz/lzma2_parallel.h"

#include "core/archive/codecs/ahead_memory.h"
#include "core/archive/codecs/read_once_buffer.h"
#include "core/archive/sevenz/lzma2_pieces.h"
#include "core/engine/driver.h"
#include "core/out_of_memory.h"

#include <lzma.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <future>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

namespace vantrel {
namespace {

// A piece larger than this is not held in memory: decoding goes on streaming.
constexpr uint64_t max_piece_size = uint64_t{256} << 20;
// Decoded bytes of the pieces in flight, at most: this decoder's share, by
// its threads, of 1 GiB within an eighth of the memory (blocks of an archive
// are decoded side by side, each on its share of the threads). Pieces are as
// large as the encoder's blocks (64 MiB at 7-Zip's -mx5), and every thread
// decoding needs one whole, so less would leave threads idle.
uint64_t in_flight_share(uint32_t threads) {
    const uint64_t processors = std::max(1u, logical_processors());
    return memory_share(uint64_t{1} << 30) * std::min<uint64_t>(threads, processors) / processors;
}

EngineError damaged_lzma2(std::string_view what) { return damaged(library_error(std::string(what))); }

// The held bytes first, then the rest of the input.
class Prefixed final : public ByteSource {
public:
    Prefixed(std::vector<std::byte> head, std::unique_ptr<ByteSource> rest) : head_(std::move(head)), rest_(std::move(rest)) {}
    Result<size_t> read(std::span<std::byte> out) override {
        if (pos_ < head_.size()) {
            size_t n = std::min(out.size(), head_.size() - pos_);
            std::memcpy(out.data(), head_.data() + pos_, n);
            pos_ += n;
            return n;
        }
        return rest_->read(out);
    }

private:
    std::vector<std::byte> head_;
    size_t pos_ = 0;
    std::unique_ptr<ByteSource> rest_;
};

// A piece's output as far as it decodes: a damaged piece still hands out the
// bytes before the damage, so that the failure falls on the file being read
// there, as a decode on one thread reports it.
struct DecodedPiece {
    ReadOnceBuffer bytes;
    size_t good = 0;  // bytes decoded before the damage; all of them when undamaged
    bool damaged = false;
};

Result<DecodedPiece> decode_piece(const std::vector<std::byte>& packed, uint64_t size, uint32_t dict_size) {
    lzma_options_lzma options{};
    lzma_lzma_preset(&options, 6);
    options.dict_size = static_cast<uint32_t>(std::max<uint64_t>(std::min<uint64_t>(dict_size, size), LZMA_DICT_SIZE_MIN));
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    DecodedPiece piece;
    piece.bytes = VT_TRY(ReadOnceBuffer::make(static_cast<size_t>(size)));
    std::span<std::byte> to = piece.bytes.bytes();
    // The stream's own decoder, not the one-call buffer decoder, which
    // forgets how far the output got when it fails.
    struct Stream {
        lzma_stream s = LZMA_STREAM_INIT;
        ~Stream() { lzma_end(&s); }
    } stream;
    lzma_ret ret = lzma_raw_decoder(&stream.s, filters);
    if (ret == LZMA_OK) {
        stream.s.next_in = reinterpret_cast<const uint8_t*>(packed.data());
        stream.s.avail_in = packed.size();
        stream.s.next_out = reinterpret_cast<uint8_t*>(to.data());
        stream.s.avail_out = to.size();
        ret = lzma_code(&stream.s, LZMA_FINISH);
        piece.good = to.size() - stream.s.avail_out;
    }
    if (ret == LZMA_MEM_ERROR) return out_of_memory(decode_to_do);
    piece.damaged = ret != LZMA_STREAM_END || piece.good != to.size();
    return piece;
}

class ParallelLzma2 final : public ByteSource {
public:
    ParallelLzma2(std::unique_ptr<ByteSource> input, uint32_t dict_size, uint32_t threads, Lzma2StreamingDecoder streaming)
        : input_(std::move(input)), dict_size_(dict_size), threads_(threads), max_in_flight_(in_flight_share(threads)),
          make_streaming_(std::move(streaming)) {}

    Result<size_t> read(std::span<std::byte> out) override {
        if (out.empty()) return size_t{0};
        for (;;) {
            if (pos_ < good_) {
                size_t n = current_.read_at(pos_, out.first(std::min(out.size(), good_ - pos_)));
                pos_ += n;
                return n;
            }
            if (damaged_) return damaged_lzma2("the LZMA data is damaged");
            VT_TRY(fill());
            if (!pieces_.empty()) {
                Piece piece = std::move(pieces_.front());
                pieces_.pop_front();
                in_flight_ -= piece.size;
                DecodedPiece decoded = VT_TRY(piece.decoded.get());
                current_ = std::move(decoded.bytes);
                good_ = decoded.good;
                damaged_ = decoded.damaged;
                pos_ = 0;
                continue;
            }
            if (streaming_) return streaming_->read(out);
            if (damage_) return *std::exchange(damage_, std::nullopt);
            return size_t{0};
        }
    }

private:
    struct Piece {
        uint64_t size;
        std::future<Result<DecodedPiece>> decoded;
    };

    Status read_exact(std::vector<std::byte>& to, size_t n) {
        size_t at = to.size();
        to.resize(at + n);
        size_t got = VT_TRY(read_fully(*input_, std::span(to).subspan(at)));
        if (got != n) return damaged_lzma2("the LZMA2 data ends early");
        return ok_status();
    }

    // Reads one chunk onto `to`; false at the end marker. Sets `reset` for a
    // chunk that resets the dictionary, and adds its decoded size to `size`.
    Result<bool> read_chunk(std::vector<std::byte>& to, bool& reset, uint64_t& size) {
        size_t start = to.size();
        VT_TRY(read_exact(to, 1));
        const size_t header = lzma2_header_size(static_cast<uint8_t>(to[start]));
        if (header == 0) return damaged_lzma2("the LZMA2 data is damaged");
        if (header == 1) {
            to.pop_back();
            return false;
        }
        VT_TRY(read_exact(to, header - 1));
        const Lzma2Chunk chunk = parse_lzma2_chunk(std::span(to).subspan(start, header));
        reset = chunk.reset;
        size += chunk.unpacked;
        VT_TRY(read_exact(to, static_cast<size_t>(chunk.packed)));
        return true;
    }

    // Cuts pieces and starts their decoding while threads and memory allow.
    Status fill() {
        while (!ended_ && !streaming_ && pieces_.size() < threads_ && in_flight_ < max_in_flight_) {
            std::vector<std::byte> piece = std::move(carry_);
            uint64_t size = carry_size_;
            carry_.clear();
            carry_size_ = 0;
            for (;;) {
                std::vector<std::byte> chunk;
                bool reset = false;
                uint64_t chunk_size = 0;
                Result<bool> got = read_chunk(chunk, reset, chunk_size);
                if (!got && got.error().is(ErrorKind::Damaged)) {
                    // The whole chunks before the damage still decode, and their bytes go out first.
                    damage_ = std::move(got).error();
                    ended_ = true;
                    break;
                }
                bool more = VT_TRY(std::move(got));
                if (!more) {
                    ended_ = true;
                    break;
                }
                if (piece.empty() && !reset) return damaged_lzma2("the LZMA2 data does not start with a reset");
                if (reset && !piece.empty()) {
                    carry_ = std::move(chunk);
                    carry_size_ = chunk_size;
                    break;
                }
                piece.insert(piece.end(), chunk.begin(), chunk.end());
                size += chunk_size;
                if (size > max_piece_size || piece.size() > max_piece_size) {
                    // Too large to hold: the rest decodes streaming from this piece's start.
                    streaming_ = make_streaming_(std::make_unique<Prefixed>(std::move(piece), std::move(input_)));
                    return ok_status();
                }
            }
            if (piece.empty()) break;
            piece.push_back(std::byte{0x00});
            in_flight_ += size;
            // The packed bytes go once decoded, not when the piece is read.
            auto shared = std::make_shared<const std::vector<std::byte>>(std::move(piece));
            auto task = [shared, size, dict = dict_size_]() mutable {
                auto decoded = in_memory(decode_to_do, [&] { return decode_piece(*shared, size, dict); });
                shared.reset();
                return decoded;
            };
            std::future<Result<DecodedPiece>> decoded;
            try {
                decoded = std::async(std::launch::async, task);
            } catch (const std::system_error&) {
                decoded = std::async(std::launch::deferred, task);  // no thread to spare: decode when read
            } catch (const std::bad_alloc&) {
                decoded = std::async(std::launch::deferred, task);
            }
            pieces_.push_back(Piece{size, std::move(decoded)});
        }
        return ok_status();
    }

    std::unique_ptr<ByteSource> input_;
    uint32_t dict_size_;
    uint32_t threads_;
    uint64_t max_in_flight_;
    Lzma2StreamingDecoder make_streaming_;
    std::unique_ptr<ByteSource> streaming_;
    std::vector<std::byte> carry_;  // the chunk that starts the next piece
    uint64_t carry_size_ = 0;
    std::deque<Piece> pieces_;
    uint64_t in_flight_ = 0;
    ReadOnceBuffer current_;
    size_t good_ = 0;  // of current_, the bytes to hand out
    bool damaged_ = false;  // current_ ends at damage
    size_t pos_ = 0;
    bool ended_ = false;
    std::optional<EngineError> damage_;  // in the chunk headers, after the last piece
};

}  // namespace

std::unique_ptr<ByteSource> open_parallel_lzma2(std::unique_ptr<ByteSource> input, uint32_t dict_size,
                                                uint32_t threads, Lzma2StreamingDecoder streaming) {
    return std::make_unique<ParallelLzma2>(std::move(input), dict_size, std::max<uint32_t>(threads, 1),
                                           std::move(streaming));
}

}  // namespace vantrel
