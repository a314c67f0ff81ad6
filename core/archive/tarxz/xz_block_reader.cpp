#include "core/archive/tarxz/xz_block_reader.h"

#include "core/archive/codecs/riscv_bcj.h"
#include "core/out_of_memory.h"

#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <limits>

namespace vantrel {
namespace {

constexpr size_t input_piece = 128 * 1024;
constexpr uint64_t gib = uint64_t{1} << 30;

std::string lzma_text(lzma_ret ret) {
    switch (ret) {
        case LZMA_OPTIONS_ERROR: return "unsupported options";
        case LZMA_DATA_ERROR: return "compressed data is corrupt";
        case LZMA_BUF_ERROR: return "unexpected end of input";
        case LZMA_PROG_ERROR: return "internal error in the xz library";
        default: return fmt::format("xz library error {}", static_cast<int>(ret));
    }
}

EngineError lzma_failure(lzma_ret ret) {
    if (ret == LZMA_MEM_ERROR) return out_of_memory(decode_to_do);
    return library_error(lzma_text(ret));
}

// The smallest dictionary that still covers every distance the block can
// use: a block never refers to bytes before its own start.
uint32_t block_dictionary(uint32_t declared, uint64_t uncompressed) {
    uint64_t dict = std::min<uint64_t>({declared, std::max<uint64_t>(uncompressed, 4096),
                                        std::numeric_limits<uint32_t>::max()});
    dict = (dict + 15) / 16 * 16;
    return static_cast<uint32_t>(std::min<uint64_t>(dict, std::numeric_limits<uint32_t>::max() & ~uint64_t{15}));
}

// The filters liblzma decodes: the chain's tail, which ends with LZMA2.
class LzmaChainSource final : public ByteSource {
public:
    explicit LzmaChainSource(uint64_t compressed) : input_(input_piece), input_left_(compressed) {}
    ~LzmaChainSource() override { lzma_end(&stream_); }

    lzma_stream& stream() { return stream_; }
    // The block reader's archive reader, given before each read: the block
    // reader may have moved since the last one.
    void read_from(VolumeReader& reader) { reader_ = &reader; }
    Result<size_t> read(std::span<std::byte> out) override;

private:
    VolumeReader* reader_ = nullptr;
    std::vector<std::byte> input_;
    lzma_stream stream_ = LZMA_STREAM_INIT;
    uint64_t input_left_;  // compressed bytes of the block not yet read
    bool ended_ = false;   // the chain reported the end of its data
};

// Some bytes of the chain's output, or 0 when it gives no more.
Result<size_t> LzmaChainSource::read(std::span<std::byte> out) {
    if (ended_) return size_t{0};
    stream_.next_out = reinterpret_cast<uint8_t*>(out.data());
    stream_.avail_out = out.size();
    for (;;) {
        if (stream_.avail_in == 0 && input_left_ > 0) {
            size_t want = static_cast<size_t>(std::min<uint64_t>(input_.size(), input_left_));
            Result<size_t> got = reader_->read(std::span(input_).first(want));
            if (!got) {
                if (got.error().is_io(IoKind::Interrupted)) continue;
                return std::move(got).error();
            }
            // An archive cut short ends the input; the block then decodes short.
            input_left_ = *got == 0 ? 0 : input_left_ - *got;
            stream_.next_in = reinterpret_cast<const uint8_t*>(input_.data());
            stream_.avail_in = *got;
        }
        bool input_done = stream_.avail_in == 0 && input_left_ == 0;
        size_t in_before = stream_.avail_in;
        lzma_ret ret = lzma_code(&stream_, input_done ? LZMA_FINISH : LZMA_RUN);
        size_t produced = out.size() - stream_.avail_out;
        if (ret == LZMA_STREAM_END) {
            ended_ = true;
            return produced;
        }
        if (ret == LZMA_BUF_ERROR && input_done) return produced;
        if (ret != LZMA_OK) return lzma_failure(ret);
        if (produced > 0) return produced;
        if (input_done && stream_.avail_in == in_before) return size_t{0};
    }
}

}  // namespace

// liblzma 5.4 has no RISC-V filter, so a chain that starts with RISC-V
// filters is split: liblzma decodes the rest, our converters run over its
// output, the last filter of the header order converting last.
struct XzBlockReader::Decoder {
    std::array<lzma_filter, LZMA_FILTERS_MAX + 1> chain{};
    std::array<lzma_options_lzma, LZMA_FILTERS_MAX> lzma{};
    std::array<lzma_options_delta, LZMA_FILTERS_MAX> delta{};
    std::array<lzma_options_bcj, LZMA_FILTERS_MAX> bcj{};
    std::unique_ptr<LzmaChainSource> lzma_source;
    std::vector<std::unique_ptr<RiscvBcjDecoder>> riscv;  // innermost first
    ByteSource* top = nullptr;                           // what the block's bytes are read from
};

XzBlockReader::XzBlockReader(const XzStream& stream, const VolumeSet& set, uint64_t first, uint64_t end,
                             PlannedUnitChecks* checks)
    : check_(stream.check), reader_(open_volume_reader(set)), checks_(checks), index_(first) {
    end = std::min<uint64_t>(end, stream.blocks.size());
    first_ = std::min(first, end);
    blocks_.assign(stream.blocks.begin() + static_cast<ptrdiff_t>(first_),
                   stream.blocks.begin() + static_cast<ptrdiff_t>(end));
    finished_ = index_ >= first_ + blocks_.size();
}

std::optional<uint64_t> XzBlockReader::block_start() const {
    if (finished_) return std::nullopt;
    return block().start;
}

XzBlockReader::~XzBlockReader() = default;
XzBlockReader::XzBlockReader(XzBlockReader&&) noexcept = default;
XzBlockReader& XzBlockReader::operator=(XzBlockReader&&) noexcept = default;

Status XzBlockReader::open_block() {
    const XzBlock& block = this->block();
    if (!block.header_read)
        return error_msg_static(
            "the journal's resume point names a block this archive no longer holds whole, and will not be modified");
    auto decoder = std::make_unique<Decoder>();
    const std::vector<XzFilter>& filters = block.filters;
    size_t leading_riscv = 0;
    while (leading_riscv < filters.size() && filters[leading_riscv].id == xz_filter_riscv) ++leading_riscv;
    const size_t chained = filters.size() - leading_riscv;
    if (chained > LZMA_FILTERS_MAX)
        return unsupported(error_msg_static("a block of the archive uses an xz filter that is not supported"));
    for (size_t i = 0; i < chained; ++i) {
        const XzFilter& filter = filters[leading_riscv + i];
        lzma_filter& slot = decoder->chain[i];
        if (filter.kind == XzFilterKind::Lzma2) {
            if (filter.value > gib)
                return unsupported(error_msg_static(
                    "a block of the archive names an LZMA2 dictionary beyond 1 GiB, which is not supported"));
            decoder->lzma[i].dict_size = block_dictionary(filter.value, block.uncompressed_size);
            slot = {LZMA_FILTER_LZMA2, &decoder->lzma[i]};
        } else if (filter.kind == XzFilterKind::Delta) {
            decoder->delta[i].type = LZMA_DELTA_TYPE_BYTE;
            decoder->delta[i].dist = filter.value;
            slot = {LZMA_FILTER_DELTA, &decoder->delta[i]};
        } else if (filter.kind == XzFilterKind::Bcj && filter.id != xz_filter_riscv) {
            decoder->bcj[i].start_offset = filter.value;
            slot = {filter.id, &decoder->bcj[i]};
        } else {
            // Also a RISC-V filter behind another one: liblzma cannot hand it its input.
            return unsupported(error_msg_static("a block of the archive uses an xz filter that is not supported"));
        }
    }
    decoder->chain[chained] = {LZMA_VLI_UNKNOWN, nullptr};
    allocation_fault_point();
    decoder->lzma_source = std::make_unique<LzmaChainSource>(block.compressed_size);
    lzma_ret ret = library_memory_fault() ? LZMA_MEM_ERROR
                                          : lzma_raw_decoder(&decoder->lzma_source->stream(), decoder->chain.data());
    if (ret != LZMA_OK) return lzma_failure(ret);
    decoder->top = decoder->lzma_source.get();
    for (size_t i = leading_riscv; i-- > 0;) {
        decoder->riscv.push_back(std::make_unique<RiscvBcjDecoder>(*decoder->top, filters[i].value));
        decoder->top = decoder->riscv.back().get();
    }
    VT_TRY(reader_.seek(SeekFrom::start(block.data_start)));
    decoder_ = std::move(decoder);
    remaining_ = block.uncompressed_size;
    running_check_ = 0;
    return ok_status();
}

Result<size_t> XzBlockReader::decode(std::span<std::byte> out) {
    decoder_->lzma_source->read_from(reader_);
    return decoder_->top->read(out);
}

Status XzBlockReader::verify_check() {
    uint64_t number = index_ + 1;
    const XzBlock& block = this->block();
    std::string_view name;
    if (check_.kind == XzCheckKind::None) {
        if (!checks_) return ok_status();
        return checks_->agree(index_, static_cast<uint32_t>(running_check_))
            .context(fmt::format("checking the archive's block {}, which carries no check", number));
    }
    if (check_.kind == XzCheckKind::Crc32) name = "CRC-32";
    else if (check_.kind == XzCheckKind::Crc64) name = "CRC-64";
    else
        return unsupported(error_msg_static(
            "the archive's blocks are checked with a kind Vantrel does not verify, which is not supported"));
    std::vector<std::byte> stored = VT_TRY_CONTEXT(read_exact_at(reader_, block.check_offset, check_.size),
                                                   fmt::format("reading the check of the archive's block {}", number));
    uint64_t value = 0;
    for (size_t i = 0; i < stored.size(); ++i) value |= static_cast<uint64_t>(stored[i]) << (8 * i);
    if (value != running_check_)
        return format_error("the archive's block {} fails its {} check; it is damaged", number, name);
    return ok_status();
}

Result<size_t> XzBlockReader::read(std::span<std::byte> out) {
    if (out.empty()) return size_t{0};
    for (;;) {
        if (!decoder_) {
            if (index_ >= first_ + blocks_.size()) {
                finished_ = true;
                return size_t{0};
            }
            VT_TRY_CONTEXT(open_block(), fmt::format("decoding the archive's block {}", index_ + 1));
        }
        size_t want = static_cast<size_t>(std::min<uint64_t>(out.size(), remaining_));
        size_t got = 0;
        if (want > 0) {
            got = VT_TRY_CONTEXT(decode(out.first(want)), fmt::format("decoding the archive's block {}", index_ + 1));
            if (got == 0)
                return format_error("the archive's block {} decodes {} bytes short of what its container says; it is "
                                    "damaged",
                                    index_ + 1, remaining_);
        }
        remaining_ -= got;
        const auto* bytes = reinterpret_cast<const uint8_t*>(out.data());
        if (check_.kind == XzCheckKind::None && checks_)
            running_check_ = unit_crc32(static_cast<uint32_t>(running_check_), out.data(), got);
        else if (check_.kind == XzCheckKind::Crc32)
            running_check_ = crc32(static_cast<uLong>(running_check_), bytes, static_cast<uInt>(got));
        else if (check_.kind == XzCheckKind::Crc64)
            running_check_ = lzma_crc64(bytes, got, running_check_);  // complements inside, so chained from 0
        if (remaining_ > 0) return got;

        VT_TRY(verify_check());
        decoder_.reset();
        ++index_;
        finished_ = index_ >= first_ + blocks_.size();
        // A block of no data gives nothing to return; go on to the next one
        // rather than answer 0, which would end the stream early.
        if (got > 0 || finished_) return got;
    }
}

}  // namespace vantrel
