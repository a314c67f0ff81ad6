/*
 * Checks a 7z block's coder graph and builds it into nested sources, from the main coder through
 * the bind pairs down to the packed streams. GraphBuilder does both: check_sevenz_block runs it
 * without packed streams, only to walk the graph, and open_sevenz_block runs it again with them
 * once the check has passed. The build indexes without bounds checks and relies on that order. All
 * packed streams of a block read through one VolumeReader.
 */
#include "core/archive/sevenz/sevenz_block_decoder.h"

#include "core/archive/sevenz/sevenz_coders.h"
#include "core/archive/sevenz/sevenz_methods.h"

#include <limits>
#include <vector>

namespace vantrel {
namespace {

// Also bounds how deep GraphBuilder::build recurses, since a coder is entered at most once.
constexpr uint64_t max_coders = 64;

// One packed stream: reads its range of the joined archive stream, seeking
// each time so that several streams of a block share one reader.
class PackedStream final : public ByteSource {
public:
    PackedStream(VolumeReader& reader, uint64_t start, uint64_t size) : reader_(reader), pos_(start), left_(size) {}
    Result<size_t> read(std::span<std::byte> out) override {
        if (left_ == 0 || out.empty()) return size_t{0};
        if (out.size() > left_) out = out.first(static_cast<size_t>(left_));
        VT_TRY(reader_.seek(SeekFrom::start(pos_)));
        size_t n = VT_TRY(reader_.read(out));
        // left_ is not zero here, so a read of nothing means that the archive stops before the
        // range does.
        if (n == 0) return damaged(error_msg_static("the packed data ends early"));
        pos_ += n;
        left_ -= n;
        return n;
    }

private:
    VolumeReader& reader_;
    uint64_t pos_;
    uint64_t left_;
};

// Where each coder's inputs start in the block's input numbering.
std::vector<uint64_t> first_inputs(const SevenZipFolder& folder) {
    std::vector<uint64_t> first;
    uint64_t total = 0;
    for (const auto& coder : folder.coders) {
        // The total before this coder's own inputs: coders with 4, 1 and 1 inputs start at 0, 4
        // and 5.
        first.push_back(total);
        total += coder.inputs;
    }
    return first;
}

// The result points into `folder`, so it holds only while the folder's pairs are left alone; null
// when no coder feeds `in`.
const SevenZipBindPair* pair_for_input(const SevenZipFolder& folder, uint64_t in) {
    for (const auto& pair : folder.bind_pairs)
        if (pair.in_index == in) return &pair;
    return nullptr;
}

// The position in packed_inputs is also the stream's index among the block's packed streams, as
// sevenz_packed_ranges lists them in that order.
std::optional<size_t> packed_index_for_input(const SevenZipFolder& folder, uint64_t in) {
    for (size_t i = 0; i < folder.packed_inputs.size(); ++i)
        if (folder.packed_inputs[i] == in) return i;
    return std::nullopt;
}

// Good for one build: used_ is not cleared, and the packed streams are moved out as they are
// placed.
class GraphBuilder {
public:
    GraphBuilder(const SevenZipFolder& folder, std::vector<std::unique_ptr<ByteSource>>* packed, KeyCache* keys,
                 uint32_t threads)
        : folder_(folder), first_(first_inputs(folder)), packed_(packed), keys_(keys), threads_(threads),
          used_(folder.coders.size()) {}

    // The output of coder `c` over its inputs; with no packed streams given,
    // only checks that it could be built.
    Result<std::unique_ptr<ByteSource>> build(size_t c) {
        // Marked before the recursion below, so a loop comes back here and ends. Two inputs fed by
        // one output end here too, since a source can be read only once.
        if (used_[c]) return error_msg_static("a block's coders form a loop or share an output");
        used_[c] = true;
        const SevenZipCoder& coder = folder_.coders[c];
        std::vector<std::unique_ptr<ByteSource>> inputs;
        for (uint32_t j = 0; j < coder.inputs; ++j) {
            uint64_t in = first_[c] + j;
            const SevenZipBindPair* pair = pair_for_input(folder_, in);
            auto packed = packed_index_for_input(folder_, in);
            if (pair && packed) return error_msg_static("a block's coder input is fed twice");
            if (pair) {
                // check_sevenz_block has compared out_index with the coder count.
                inputs.push_back(VT_TRY(build(static_cast<size_t>(pair->out_index))));
            } else if (packed) {
                // A check has no stream to hand over; the null only keeps the input's place.
                inputs.push_back(packed_ ? std::move((*packed_)[*packed]) : nullptr);
            } else {
                return error_msg_static("a block names a coder input that no stream feeds");
            }
        }
        // The inputs have been walked by now, which is all that a check needs.
        if (!packed_) return std::unique_ptr<ByteSource>();
        // An unknown method was refused by check_sevenz_block, so there is a value to take.
        auto method = *sevenz_method(coder.method_id);
        auto decoder = VT_TRY(open_sevenz_coder(method, coder, std::move(inputs), folder_.unpack_sizes[c], keys_, threads_));
        // Coders inside the graph are limited as well as the main one, so the next coder sees no
        // more than the size in the header.
        return limit_sevenz_output(std::move(decoder), folder_.unpack_sizes[c]);
    }

    bool all_used() const {
        for (bool u : used_)
            if (!u) return false;
        return true;
    }

private:
    const SevenZipFolder& folder_;
    std::vector<uint64_t> first_;
    std::vector<std::unique_ptr<ByteSource>>* packed_;
    KeyCache* keys_;
    uint32_t threads_;
    std::vector<bool> used_;
};

}  // namespace

// The counts and indexes come first, because build uses them to index vectors. The graph walk
// comes last.
Status check_sevenz_block(const SevenZipFolder& folder) {
    if (folder.coders.empty() || folder.coders.size() > max_coders)
        return format_error("Too many coders: {}", folder.coders.size());
    for (const auto& coder : folder.coders) {
        auto method = sevenz_method(coder.method_id);
        if (!method) return format_error("unsupported method {}", sevenz_method_id_text(coder.method_id));
        // open_sevenz_coder takes a fixed number of inputs by method, so the folder's count has to
        // agree.
        if (coder.inputs != sevenz_method_inputs(*method))
            return error_msg_static("Multi input/output stream coders are not supported");
    }
    for (const auto& pair : folder.bind_pairs)
        if (pair.out_index >= folder.coders.size()) return error_msg_static("bind pair out index exceeds coder count");
    if (folder.unpack_sizes.size() != folder.coders.size())
        return error_msg_static("a block's sizes do not match its coders");
    auto main = folder.main_coder();
    if (!main) return error_msg_static("a block has no final output");
    // No decoder is opened in a check, so the keys are null and the thread count has no effect.
    GraphBuilder builder(folder, nullptr, nullptr, 1);
    VT_TRY(builder.build(*main));
    if (!builder.all_used()) return error_msg_static("a block holds a coder whose output nothing reads");
    return ok_status();
}

Result<std::vector<PackedRange>> sevenz_packed_ranges(const SevenZipHeader& header, size_t folder_index) {
    const SevenZipFolder& folder = header.folders.at(folder_index);
    constexpr uint64_t max = std::numeric_limits<uint64_t>::max();
    if (header.pack_pos > max - sevenz_start_header_size) return error_msg_static("pack position out of range");
    uint64_t start = sevenz_start_header_size + header.pack_pos;
    // Compared by subtraction, since a huge first_pack_stream could wrap the sum of the two.
    if (folder.first_pack_stream > header.pack_sizes.size() ||
        folder.packed_inputs.size() > header.pack_sizes.size() - folder.first_pack_stream)
        return error_msg_static("pack stream offset out of range");
    for (uint64_t i = 0; i < folder.first_pack_stream; ++i) {
        if (header.pack_sizes[i] > max - start) return error_msg_static("block offset out of range");
        // Skips the streams of earlier blocks: with sizes 100, 50 and 70 and first_pack_stream 1,
        // the first range starts 100 bytes further on.
        start += header.pack_sizes[i];
    }
    std::vector<PackedRange> ranges;
    for (size_t i = 0; i < folder.packed_inputs.size(); ++i) {
        uint64_t size = header.pack_sizes[folder.first_pack_stream + i];
        // Checked before the addition below, so start + size of a returned range does not
        // overflow.
        if (size > max - start) return error_msg_static("pack stream size out of range");
        ranges.push_back(PackedRange{start, size});
        start += size;
    }
    return ranges;
}

std::unique_ptr<ByteSource> open_packed_range(VolumeReader& reader, PackedRange range) {
    return std::make_unique<PackedStream>(reader, range.start, range.size);
}

Result<std::unique_ptr<ByteSource>> open_sevenz_block(const SevenZipHeader& header, size_t folder_index,
                                                      VolumeReader& reader, KeyCache* keys, uint32_t threads) {
    const SevenZipFolder& folder = header.folders.at(folder_index);
    VT_TRY(check_sevenz_block(folder));
    std::vector<std::unique_ptr<ByteSource>> packed;
    for (const PackedRange& range : VT_TRY(sevenz_packed_ranges(header, folder_index)))
        packed.push_back(open_packed_range(reader, range));
    GraphBuilder builder(folder, &packed, keys, threads);
    // A main coder exists, as check_sevenz_block fails without one.
    return builder.build(*folder.main_coder());
}

}  // namespace vantrel
