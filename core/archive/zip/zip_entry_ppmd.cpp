/*
 * Decodes PPMd entry data by presenting it to libarchive as a small ZIP stream with a single
 * entry. A read callback, given the object as its context, first feeds a made-up local header and
 * then the packed bytes from the input. start() opens that stream and steps to the entry, and must
 * succeed before read() pulls decoded bytes until the promised size is reached. An error from the
 * input is set aside in the callback, which can only signal failure by a number, and failure()
 * brings it back.
 */
#include "core/archive/zip/zip_entry_ppmd.h"

#include "core/archive/zip/zip_bytes.h"
#include "core/out_of_memory.h"

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <vector>

namespace vantrel {
namespace {

constexpr uint16_t ppmd_method = 98;

// A local header for one entry named "e" with known sizes (ZIP64 fields when
// they do not fit 32 bits), so libarchive's streaming reader takes the data
// that follows as the entry's.
std::vector<std::byte> local_header(uint64_t packed, uint64_t unpacked) {
    // 0xFFFFFFFF is itself the mark for a size kept in the ZIP64 field, so a size of exactly that
    // value needs the wide form too.
    const bool wide = packed >= 0xFFFFFFFFu || unpacked >= 0xFFFFFFFFu;
    std::vector<std::byte> h;
    put_zip_u32(h, 0x04034B50);
    put_zip_u16(h, wide ? 45 : 63);
    put_zip_u16(h, 0);  // flags
    put_zip_u16(h, ppmd_method);
    put_zip_u32(h, 0);  // time, date
    put_zip_u32(h, 0);  // CRC-32: checked by the caller, not here
    put_zip_u32(h, wide ? 0xFFFFFFFFu : static_cast<uint32_t>(packed));
    put_zip_u32(h, wide ? 0xFFFFFFFFu : static_cast<uint32_t>(unpacked));
    put_zip_u16(h, 1);
    // The extra field takes 2 bytes of id, 2 of length and 16 for two 64-bit sizes, 20 in all; its
    // own length field below counts just the 16.
    put_zip_u16(h, wide ? 20 : 0);
    h.push_back(std::byte{'e'});
    if (wide) {
        put_zip_u16(h, 0x0001);
        put_zip_u16(h, 16);
        // The ZIP64 field puts the uncompressed size first, the reverse of the order in the fixed
        // part above.
        put_zip_u64(h, unpacked);
        put_zip_u64(h, packed);
    }
    return h;
}

class PpmdSource final : public ByteSource {
public:
    PpmdSource(ByteSource& input, uint64_t packed, uint64_t unpacked)
        : input_(input), header_(local_header(packed, unpacked)), packed_left_(packed), unpacked_left_(unpacked),
          chunk_(256 * 1024) {}
    ~PpmdSource() override {
        // Runs before the members are destroyed, so the buffers libarchive was given are still
        // alive while it closes.
        if (archive_) archive_read_free(archive_);
    }

    Status start() {
        allocation_fault_point();
        archive_ = archive_read_new();
        if (!archive_) return out_of_memory(decode_to_do);
        archive_read_support_format_zip_streamable(archive_);
        // The made-up header has a CRC of 0, so libarchive's own check would reject good data.
        archive_read_set_format_option(archive_, "zip", "ignorecrc32", "1");
        // libarchive keeps `this` for its callbacks, so the object must stay at one address from
        // here on. Opening and reading the header can already call feed, so an input error may
        // surface in start().
        if (archive_read_open(archive_, this, nullptr, &PpmdSource::feed, nullptr) != ARCHIVE_OK) return failure();
        archive_entry* entry = nullptr;
        if (archive_read_next_header(archive_, &entry) != ARCHIVE_OK) return failure();
        return {};
    }

    Result<size_t> read(std::span<std::byte> out) override {
        if (unpacked_left_ == 0 || out.empty()) return size_t{0};
        const size_t want = static_cast<size_t>(std::min<uint64_t>(out.size(), unpacked_left_));
        la_ssize_t n = archive_read_data(archive_, out.data(), want);
        // The model's memory is taken at the first read, as the library would fail to.
        if (!model_taken_ && n >= 0 && library_memory_fault()) {
            archive_set_error(archive_, ENOMEM, "Unable to allocate memory for PPMd8 stream");
            n = ARCHIVE_FATAL;
        }
        model_taken_ = true;
        if (n < 0) return failure();
        // Output is still owed at this point, so 0 from libarchive is an early end and not a
        // normal finish.
        if (n == 0) return damaged(error_msg_static("its compressed data ends early"));
        unpacked_left_ -= static_cast<uint64_t>(n);
        return static_cast<size_t>(n);
    }

private:
    static la_ssize_t feed(struct archive*, void* self, const void** buffer) {
        return static_cast<PpmdSource*>(self)->next_bytes(buffer);
    }

    la_ssize_t next_bytes(const void** buffer) {
        if (!header_sent_) {
            header_sent_ = true;
            *buffer = header_.data();
            return static_cast<la_ssize_t>(header_.size());
        }
        if (packed_left_ == 0) return 0;
        const size_t want = static_cast<size_t>(std::min<uint64_t>(chunk_.size(), packed_left_));
        Result<size_t> got = input_.read(std::span(chunk_).first(want));
        if (!got) {
            input_error_.emplace(std::move(got).error());
            return -1;
        }
        packed_left_ -= *got;
        // A return of 0 tells libarchive that the stream is over. Clearing the count makes that
        // final, and the input is not asked again.
        if (*got == 0) packed_left_ = 0;
        *buffer = chunk_.data();
        return static_cast<la_ssize_t>(*got);
    }

    EngineError failure() {
        // The input's own error comes first, as whatever libarchive reports after it is only a
        // consequence.
        if (input_error_) {
            EngineError e = std::move(*input_error_);
            input_error_.reset();
            return e;
        }
        // libarchive says a failed allocation (the model's memory, a buffer) by ENOMEM.
        if (!archive_ || archive_errno(archive_) == ENOMEM) return out_of_memory(decode_to_do);
        const char* text = archive_error_string(archive_);
        return damaged(format_error("its compressed data is damaged ({})", text ? text : "PPMd error"));
    }

    ByteSource& input_;
    std::vector<std::byte> header_;
    bool header_sent_ = false;
    bool model_taken_ = false;
    uint64_t packed_left_;
    uint64_t unpacked_left_;
    // libarchive reads header_ and chunk_ in place, so a block must stay unchanged until the next
    // callback.
    std::vector<std::byte> chunk_;
    std::optional<EngineError> input_error_;
    struct archive* archive_ = nullptr;
};

}  // namespace

Result<std::unique_ptr<ByteSource>> open_zip_ppmd_decoder(ByteSource& input, uint64_t packed_size,
                                                          uint64_t uncompressed_size) {
    auto source = std::make_unique<PpmdSource>(input, packed_size, uncompressed_size);
    VT_TRY(source->start());
    return std::unique_ptr<ByteSource>(std::move(source));
}

}  // namespace vantrel
