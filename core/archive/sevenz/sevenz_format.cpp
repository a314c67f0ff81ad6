#include "core/archive/sevenz/sevenz_format.h"

#include "core/archive/sevenz/sevenz_block_decoder.h"
#include "core/archive/sevenz/sevenz_file_data.h"
#include "core/archive/sevenz/sevenz_methods.h"
#include "core/archive/sevenz/sevenz_pieces.h"

#include <vector>

namespace vantrel {
namespace {

constexpr size_t buffer_size = size_t{1} << 20;
// A block without any CRC is proved by decoding this much of it.
constexpr uint64_t prefix_proof_size = uint64_t{64} << 20;

// The block's output, whose CRC-32 is taken as it is read.
class BlockCrcCheck final : public ByteSource {
public:
    BlockCrcCheck(std::unique_ptr<ByteSource> input, uint64_t size, uint32_t expected)
        : input_(std::move(input)), left_(size), expected_(expected) {}
    Result<size_t> read(std::span<std::byte> out) override {
        size_t n = VT_TRY(input_->read(out));
        crc_ = sevenz_crc_update(crc_, out.first(n));
        left_ -= std::min<uint64_t>(left_, n);
        return n;
    }
    uint64_t left() const { return left_; }
    // Once every byte is read.
    bool matches() const { return crc_ == expected_; }

private:
    std::unique_ptr<ByteSource> input_;
    uint64_t left_;
    uint32_t expected_;
    uint32_t crc_ = 0;
};

// A block's decoded output, and the check of its CRC-32 where its files share it.
struct BlockOutput {
    std::unique_ptr<ByteSource> source;
    BlockCrcCheck* check = nullptr;  // within `source`
};

Result<BlockOutput> open_block_output(const SevenZipFormat& format, size_t block, VolumeReader& reader,
                                      uint32_t threads) {
    const SevenZipFolder& folder = format.header().folders[block];
    BlockOutput output;
    output.source = VT_TRY_CONTEXT(open_sevenz_block(format.header(), block, reader, format.keys(), threads),
                                   "decoding a 7z block");
    if (std::optional<uint32_t> crc = sevenz_block_crc(folder)) {
        auto check = std::make_unique<BlockCrcCheck>(std::move(output.source), folder.unpack_size(), *crc);
        output.check = check.get();
        output.source = std::move(check);
    }
    return output;
}

// The decoded bytes a proof of block `b` needs, and the file it checks.
struct ProofTarget {
    size_t block = 0;
    uint64_t cost = 0;
    std::optional<size_t> file;  // none: no CRC in the block, a prefix is decoded
};

std::optional<ProofTarget> cheapest_proof(const SevenZipHeader& header) {
    std::optional<ProofTarget> best;
    for (size_t b = 0; b < header.folders.size(); ++b) {
        const SevenZipFolder& folder = header.folders[b];
        if (!sevenz_block_encrypted(folder) || header.folder_file_count[b] == 0) continue;
        ProofTarget target{b, 0, std::nullopt};
        uint64_t offset = 0;
        uint64_t first = header.folder_first_file[b];
        for (uint64_t f = first; f < first + header.folder_file_count[b]; ++f) {
            const SevenZipFile& file = header.files[f];
            if (!file.has_data) continue;
            offset += file.entry.size;
            if (file.crc && file.entry.size != 0) {
                target = {b, offset, f};
                break;
            }
        }
        if (!target.file) target.cost = std::min(folder.unpack_size(), prefix_proof_size) + (uint64_t{1} << 62);
        if (!best || target.cost < best->cost) best = target;
    }
    return best;
}

}  // namespace

bool sevenz_block_encrypted(const SevenZipFolder& folder) {
    for (const auto& coder : folder.coders)
        if (is_sevenz_aes(coder.method_id)) return true;
    return false;
}

Result<std::unique_ptr<EntryStreams>> SevenZipFormat::entry_streams(uint32_t threads) const {
    return std::unique_ptr<EntryStreams>(std::make_unique<SevenZipEntryStreams>(*this, threads));
}

Status SevenZipFormat::check_password() const {
    auto target = cheapest_proof(*header_);
    if (!target) return ok_status();
    if (!keys_) return password_needed();
    VolumeReader reader = open_volume_reader(*volumes_);
    auto proved = [&]() -> Status {
        BlockOutput output = VT_TRY(open_block_output(*this, target->block, reader, 1));
        ByteSource* block = output.source.get();
        std::vector<std::byte> buffer(buffer_size);
        if (!target->file) {
            uint64_t left = std::min(header_->folders[target->block].unpack_size(), prefix_proof_size);
            while (left != 0) {
                size_t n = VT_TRY(block->read(std::span(buffer).first(static_cast<size_t>(std::min<uint64_t>(left, buffer.size())))));
                if (n == 0) break;
                left -= n;
            }
            // A block read whole is checked whole.
            if (output.check && output.check->left() == 0 && !output.check->matches()) return sevenz_crc_mismatch();
            return ok_status();
        }
        uint64_t first = header_->folder_first_file[target->block];
        for (uint64_t f = first; f <= *target->file; ++f) {
            const SevenZipFile& file = header_->files[f];
            if (!file.has_data) continue;
            SevenZipFileReader data(*block, file.entry.size, f == *target->file ? file.crc : std::nullopt);
            VT_TRY(drain(data));
        }
        return ok_status();
    }();
    if (proved || proved.error().is(ErrorKind::Io) || proved.error().is(ErrorKind::PasswordNeeded) ||
        proved.error().is(ErrorKind::Paused) || proved.error().is(ErrorKind::Unsupported) ||
        proved.error().is(ErrorKind::OutOfMemory))
        return proved;
    return wrong_password();
}

SevenZipEntryStreams::SevenZipEntryStreams(const SevenZipFormat& format, uint32_t threads)
    : reader_(open_volume_reader(format.volumes())), format_(format), threads_(threads) {}

Status SevenZipEntryStreams::stream_part(const Part& part, EntrySink& sink) {
    if (part.index == sevenz_no_block) {
        for (const PlanEntry& entry : part.entries) {
            EmptyReader empty;
            VT_TRY(sink.take_entry(entry, empty));
        }
        return ok_status();
    }
    const SevenZipHeader& header = format_.header();
    if (part.index >= header.folders.size()) return format_error("the plan names 7z block {}, which does not exist", part.index + 1);
    size_t block = static_cast<size_t>(part.index);
    if (sevenz_block_encrypted(header.folders[block]) && !format_.keys()) return password_needed();

    if (VT_TRY(extract_block_in_pieces(format_, block, part, sink, reader_, threads_))) return ok_status();
    BlockOutput output = VT_TRY(open_block_output(format_, block, reader_, threads_));
    uint64_t first = header.folder_first_file[block];
    uint64_t count = header.folder_file_count[block];
    if (count != part.entries.size()) return error_msg_static("this 7z archive's header is inconsistent");
    Status streamed = [&]() -> Status {
        for (uint64_t k = 0; k < count; ++k) {
            const SevenZipFile& file = header.files[first + k];
            const PlanEntry& entry = part.entries[k];
            if (!file.has_data || file.entry.size == 0) {
                EmptyReader empty;
                VT_TRY(sink.take_entry(entry, empty));
                continue;
            }
            SevenZipFileReader data(*output.source, file.entry.size, file.crc);
            // A file without a CRC-32 of its own waits for the block's.
            VT_TRY(output.check && !file.crc ? sink.take_held_entry(entry, data) : sink.take_entry(entry, data));
            VT_TRY(drain(data));
        }
        if (!output.check) return ok_status();
        SevenZipFileReader rest(*output.source, output.check->left(), std::nullopt);
        VT_TRY(drain(rest));
        if (!output.check->matches()) return sevenz_block_crc_mismatch(block, part.entries.size());
        return ok_status();
    }();
    return sink.release_held(std::move(streamed));
}

}  // namespace vantrel
