#include "core/archive/sevenz/sevenz_pieces.h"

#include "core/archive/sevenz/lzma2_pieces.h"
#include "core/archive/sevenz/sevenz_block_decoder.h"
#include "core/archive/sevenz/sevenz_coders.h"
#include "core/archive/sevenz/sevenz_file_data.h"
#include "core/archive/sevenz/sevenz_methods.h"
#include "core/out_of_memory.h"
#include "core/worker_thread.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace vantrel {
namespace {

constexpr uint64_t min_pieces_size = uint64_t{2} << 20;

// A piece's packed bytes, then the end marker that closes an LZMA2 stream.
class EndMarked final : public ByteSource {
public:
    explicit EndMarked(std::unique_ptr<ByteSource> packed) : packed_(std::move(packed)) {}
    Result<size_t> read(std::span<std::byte> out) override {
        if (out.empty()) return size_t{0};
        if (!packed_ended_) {
            size_t n = VT_TRY(packed_->read(out));
            if (n != 0) return n;
            packed_ended_ = true;
        }
        if (marked_) return size_t{0};
        marked_ = true;
        out[0] = std::byte{0x00};
        return size_t{1};
    }

private:
    std::unique_ptr<ByteSource> packed_;
    bool packed_ended_ = false;
    bool marked_ = false;
};

// A piece's output, which stops once an earlier piece has failed, and whose
// CRC-32 is kept for a check of the whole block.
class PieceOutput final : public ByteSource {
public:
    PieceOutput(std::unique_ptr<ByteSource> decoded, const std::atomic<size_t>& first_failed, size_t piece)
        : decoded_(std::move(decoded)), first_failed_(first_failed), piece_(piece) {}
    Result<size_t> read(std::span<std::byte> out) override {
        if (first_failed_.load(std::memory_order_relaxed) < piece_) return paused();
        size_t n = VT_TRY(decoded_->read(out));
        crc_ = sevenz_crc_update(crc_, out.first(n));
        read_ += n;
        return n;
    }
    uint32_t crc() const { return crc_; }
    uint64_t read_so_far() const { return read_; }

private:
    std::unique_ptr<ByteSource> decoded_;
    const std::atomic<size_t>& first_failed_;
    const size_t piece_;
    uint32_t crc_ = 0;
    uint64_t read_ = 0;
};

// An entry's bytes in the block's output: none for a file without data.
struct EntrySpan {
    uint64_t start = 0;
    uint64_t size = 0;
    uint64_t end() const { return start + size; }
};

// A file whose bytes two or more pieces decode.
struct Crossing {
    size_t entry = 0;
    size_t first_piece = 0;
    std::unique_ptr<EntrySlices> slices;  // null: the sink passes the file over
    std::vector<uint32_t> crcs;           // of its slice in each piece from first_piece on
};

uint32_t crc_combine(uint32_t first, uint32_t second, uint64_t second_size) {
    return static_cast<uint32_t>(crc32_combine64(first, second, static_cast<z_off64_t>(second_size)));
}

class PieceExtraction {
public:
    PieceExtraction(const SevenZipFormat& format, size_t block, const Part& part, std::vector<Lzma2Piece> pieces,
                    std::vector<EntrySpan> spans)
        : format_(format), header_(format.header()), block_(block), folder_(header_.folders[block]),
          block_crc_(sevenz_block_crc(folder_)), first_file_(header_.folder_first_file[block]), part_(part),
          pieces_(std::move(pieces)), spans_(std::move(spans)) {}

    // The files that cross a piece's end, or false where one is not a regular file.
    bool find_crossings() {
        for (size_t k = 0; k < spans_.size(); ++k) {
            const EntrySpan& span = spans_[k];
            if (span.size == 0) continue;
            const size_t p = piece_of(span.start);
            const Lzma2Piece& piece = pieces_[p];
            if (span.end() <= piece.start + piece.size) continue;
            if (!part_.entries[k].kind.is_file()) return false;
            Crossing crossing;
            crossing.entry = k;
            crossing.first_piece = p;
            crossing.crcs.resize(piece_of(span.end() - 1) - p + 1);
            crossings_.push_back(std::move(crossing));
        }
        return true;
    }

    Status take_crossings(EntrySink& sink) {
        for (Crossing& crossing : crossings_)
            crossing.slices = VT_TRY(sink.take_entry_slices(part_.entries[crossing.entry]));
        return ok_status();
    }

    Status run(EntrySink& sink, uint32_t threads) {
        const size_t count = pieces_.size();
        // A piece no thread took is a failure, never a silent success.
        results_.reserve(count);
        for (size_t i = 0; i < count; ++i) results_.push_back(error_msg_static("a piece of the block was not decoded"));
        sinks_.resize(count);
        piece_crcs_.resize(count);
        entry_at_.resize(count);
        const uint32_t workers = static_cast<uint32_t>(std::min<size_t>(threads, count));
        std::vector<std::thread> helpers;
        for (uint32_t t = 1; t < workers; ++t) {
            try {
                thread_fault_point();
                helpers.emplace_back([this, &sink] { work(sink); });
            } catch (const std::system_error&) {
                break;  // fewer threads do the same work
            } catch (const std::bad_alloc&) {
                break;
            }
        }
        work(sink);
        for (std::thread& helper : helpers) helper.join();

        // The files the pieces hold go to `sink`, which names them once the
        // block's CRC-32 has passed, or removes them.
        for (const std::unique_ptr<EntrySink>& piece_sink : sinks_)
            if (piece_sink) sink.adopt(*piece_sink);
        Status decoded = first_failure();
        if (decoded) decoded = check_block();
        // A file across pieces is complete only now, after the block's check.
        if (decoded) decoded = finish_crossings();
        return sink.release_held(std::move(decoded));
    }

private:
    // The first failure in the part's order, as decoding in order would meet
    // it; a piece halted by an earlier one's failure, or by the user's pause,
    // stands behind any other.
    Status first_failure() {
        Status* halted = nullptr;
        for (size_t i = 0; i < results_.size(); ++i) {
            Status& result = results_[i];
            if (result) continue;
            if (result.error().is(ErrorKind::Paused)) {
                if (!halted) halted = &result;
                continue;
            }
            // A file across pieces that ends before the failing entry was met
            // first, where its joined CRC-32 does not match.
            if (!halted)
                if (Status crossing = crossing_mismatch_before(entry_at_[i]); !crossing) return crossing;
            return std::move(result);
        }
        if (halted) return std::move(*halted);
        return ok_status();
    }

    // Every piece before the one that reached `entry` decoded: the first file
    // across pieces ahead of it whose CRC-32 does not match, given up.
    Status crossing_mismatch_before(size_t entry) {
        for (Crossing& crossing : crossings_) {
            if (crossing.entry >= entry) break;
            const std::optional<uint32_t>& expected = header_.files[first_file_ + crossing.entry].crc;
            if (crossing.slices && expected && whole_crc(crossing) != *expected)
                return crossing.slices->finish(sevenz_crc_mismatch());
        }
        return ok_status();
    }

    Status check_block() const {
        if (!block_crc_) return ok_status();
        uint32_t crc = piece_crcs_[0];
        for (size_t i = 1; i < pieces_.size(); ++i) crc = crc_combine(crc, piece_crcs_[i], pieces_[i].size);
        if (crc != *block_crc_) return sevenz_block_crc_mismatch(block_, part_.entries.size());
        return ok_status();
    }

    Status finish_crossings() {
        for (Crossing& crossing : crossings_) {
            if (!crossing.slices) continue;
            const std::optional<uint32_t>& expected = header_.files[first_file_ + crossing.entry].crc;
            Status checked;
            if (expected && whole_crc(crossing) != *expected) checked = sevenz_crc_mismatch();
            VT_TRY(crossing.slices->finish(std::move(checked)));
        }
        return ok_status();
    }

    size_t piece_of(uint64_t offset) const {
        auto after = std::upper_bound(pieces_.begin(), pieces_.end(), offset,
                                      [](uint64_t at, const Lzma2Piece& piece) { return at < piece.start; });
        return static_cast<size_t>(after - pieces_.begin()) - 1;
    }

    // The first entry not wholly before `offset`: a file that ends after it,
    // or one without data at it or later.
    size_t first_entry_from(uint64_t offset) const {
        auto first = std::partition_point(spans_.begin(), spans_.end(), [offset](const EntrySpan& span) {
            return span.size == 0 ? span.start < offset : span.end() <= offset;
        });
        return static_cast<size_t>(first - spans_.begin());
    }

    Crossing& crossing_of(size_t entry) {
        return *std::lower_bound(crossings_.begin(), crossings_.end(), entry,
                                 [](const Crossing& c, size_t k) { return c.entry < k; });
    }

    uint32_t whole_crc(const Crossing& crossing) const {
        const EntrySpan& span = spans_[crossing.entry];
        uint32_t crc = crossing.crcs[0];
        for (size_t j = 1; j < crossing.crcs.size(); ++j) {
            const Lzma2Piece& piece = pieces_[crossing.first_piece + j];
            crc = crc_combine(crc, crossing.crcs[j], std::min(span.end(), piece.start + piece.size) - piece.start);
        }
        return crc;
    }

    void work(EntrySink& sink) {
        std::optional<VolumeReader> opened;
        try {
            opened.emplace(open_volume_reader(format_.volumes()));
        } catch (const std::exception&) {
            return;  // the other threads take the pieces, or they stay failures
        }
        VolumeReader& reader = *opened;
        for (;;) {
            const size_t i = next_.fetch_add(1);
            if (i >= pieces_.size()) return;
            Status result;
            if (first_failed_.load() < i) {
                result = paused();
            } else {
                try {
                    result = in_memory(decode_to_do, [&] {
                        sinks_[i] = sink.sibling();
                        return sinks_[i] ? decode_piece(i, reader, *sinks_[i])
                                         : Status(error_msg_static("the sink cannot take a piece"));
                    });
                } catch (const std::exception& e) {
                    result = error_msg(e.what());
                }
            }
            if (!result) {
                size_t seen = first_failed_.load();
                while (i < seen && !first_failed_.compare_exchange_weak(seen, i)) {
                }
            }
            results_[i] = std::move(result);
        }
    }

    Status decode_piece(size_t i, VolumeReader& reader, EntrySink& sink) {
        const Lzma2Piece& piece = pieces_[i];
        std::vector<std::unique_ptr<ByteSource>> inputs;
        inputs.push_back(std::make_unique<EndMarked>(open_packed_range(reader, {piece.packed_start, piece.packed_size})));
        auto decoder = VT_TRY_CONTEXT(open_sevenz_coder(SevenZipMethod::Lzma2, folder_.coders[0], std::move(inputs),
                                                        piece.size, nullptr, 1),
                                      "decoding a 7z block");
        PieceOutput output(limit_sevenz_output(std::move(decoder), piece.size), first_failed_, i);
        const uint64_t end = piece.start + piece.size;
        const bool last = i + 1 == pieces_.size();
        size_t& k = entry_at_[i];
        for (k = first_entry_from(piece.start); k < spans_.size() && (last || spans_[k].start < end); ++k) {
            const EntrySpan& span = spans_[k];
            const PlanEntry& entry = part_.entries[k];
            if (span.size == 0) {
                EmptyReader empty;
                VT_TRY(sink.take_entry(entry, empty));
            } else if (span.start >= piece.start && span.end() <= end) {
                const std::optional<uint32_t>& crc = header_.files[first_file_ + k].crc;
                SevenZipFileReader data(output, span.size, crc);
                // A file without a CRC-32 of its own waits for the block's.
                VT_TRY(block_crc_ && !crc ? sink.take_held_entry(entry, data) : sink.take_entry(entry, data));
                VT_TRY(drain(data));
            } else {
                Crossing& crossing = crossing_of(k);
                const uint64_t from = std::max(span.start, piece.start);
                SevenZipFileReader slice(output, std::min(span.end(), end) - from, std::nullopt);
                if (crossing.slices) VT_TRY(crossing.slices->take_slice(from - span.start, slice));
                VT_TRY(drain(slice));
                crossing.crcs[i - crossing.first_piece] = slice.crc();
            }
        }
        k = spans_.size();
        if (block_crc_) {
            SevenZipFileReader rest(output, piece.size - output.read_so_far(), std::nullopt);
            VT_TRY(drain(rest));
            piece_crcs_[i] = output.crc();
        }
        return ok_status();
    }

    const SevenZipFormat& format_;
    const SevenZipHeader& header_;
    const size_t block_;
    const SevenZipFolder& folder_;
    const std::optional<uint32_t> block_crc_;  // where the block's files share it
    const uint64_t first_file_;
    const Part& part_;
    const std::vector<Lzma2Piece> pieces_;
    const std::vector<EntrySpan> spans_;
    std::vector<Crossing> crossings_;  // by entry

    std::atomic<size_t> next_{0};
    std::atomic<size_t> first_failed_{SIZE_MAX};  // the earliest piece that failed
    std::vector<Status> results_;                   // by piece
    std::vector<std::unique_ptr<EntrySink>> sinks_;  // by piece
    std::vector<uint32_t> piece_crcs_;              // by piece, for block_crc_
    std::vector<size_t> entry_at_;                  // by piece, the entry it decoded last
};

}  // namespace

Result<bool> extract_block_in_pieces(const SevenZipFormat& format, size_t block, const Part& part, EntrySink& sink,
                                     VolumeReader& reader, uint32_t threads) {
    if (threads < 2) return false;
    const SevenZipHeader& header = format.header();
    const SevenZipFolder& folder = header.folders[block];
    // Encoders cut their blocks at a MiB or more: a smaller block is one piece,
    // and not worth looking through.
    if (folder.unpack_size() < min_pieces_size) return false;
    if (folder.coders.size() != 1 || folder.packed_inputs.size() != 1 || !check_sevenz_block(folder)) return false;
    if (sevenz_method(folder.coders[0].method_id) != SevenZipMethod::Lzma2) return false;
    const uint64_t first = header.folder_first_file[block];
    const uint64_t count = header.folder_file_count[block];
    if (count != part.entries.size() || !sink.sibling()) return false;

    auto ranges = sevenz_packed_ranges(header, block);
    if (!ranges || ranges->size() != 1) return false;
    // Damaged chunk headers are reported by the decoding in order.
    auto pieces = find_lzma2_pieces(reader, (*ranges)[0].start, (*ranges)[0].size);
    if (!pieces || pieces->size() < 2) return false;
    uint64_t decoded = 0;
    for (const Lzma2Piece& piece : *pieces) decoded += piece.size;
    if (decoded != folder.unpack_size()) return false;

    std::vector<EntrySpan> spans;
    spans.reserve(static_cast<size_t>(count));
    uint64_t at = 0;
    for (uint64_t k = 0; k < count; ++k) {
        const SevenZipFile& file = header.files[first + k];
        const uint64_t size = file.has_data ? file.entry.size : 0;
        if (size > decoded - at) return false;
        spans.push_back(EntrySpan{at, size});
        at += size;
    }

    PieceExtraction extraction(format, block, part, std::move(*pieces), std::move(spans));
    if (!extraction.find_crossings()) return false;
    VT_TRY(extraction.take_crossings(sink));
    VT_TRY(extraction.run(sink, threads));
    return true;
}

}  // namespace vantrel
