/*
 * Opens a ZIP entry for reading and tells beforehand whether entries can be decoded. Opening
 * builds a chain: a range source reads the packed bytes, a decryptor sits on it if the entry is
 * encrypted, a decompressor follows unless the data is stored, and the outer reader computes the
 * CRC of the plain bytes. The chain reads through the caller's VolumeReader, which must outlive
 * the result. Callers must read until 0 comes back, because the CRC and the authentication code
 * are checked only at the end of the data.
 */
#include "core/archive/zip/zip_entry_reader.h"

#include "core/archive/crypto/winzip_aes.h"
#include "core/archive/crypto/zipcrypto.h"
#include "core/archive/zip/zip_bytes.h"
#include "core/archive/zip/zip_entry_codecs.h"
#include "core/archive/zip/zip_read.h"

#include <fmt/format.h>
#include <libdeflate.h>

#include <array>
#include <limits>
#include <optional>

namespace vantrel {
namespace {

constexpr uint16_t flag_strong_encryption = 0x0040;
constexpr uint16_t flag_central_masked = 0x2000;

// The entry's compressed bytes as they lie in the archive.
class ZipRangeSource final : public ByteSource {
public:
    // `start + size` must not overflow; open_zip_entry tests this before it builds the source.
    ZipRangeSource(VolumeReader& reader, uint64_t start, uint64_t size)
        : reader_(reader), pos_(start), end_(start + size) {}

    Result<size_t> read(std::span<std::byte> out) override {
        const uint64_t left = end_ - pos_;
        const size_t n = static_cast<size_t>(std::min<uint64_t>(out.size(), left));
        if (n == 0) return size_t{0};
        // The VolumeReader is shared and may have been moved since the last read, so the position
        // is compared each time. Reads that follow one another need no seek.
        if (reader_.position() != pos_) VT_TRY_CONTEXT(reader_.seek(SeekFrom::start(pos_)), "reading the archive");
        size_t got = VT_TRY_CONTEXT(reader_.read(out.first(n)), "reading the archive");
        // Bytes of the entry are still due here, so 0 means the archive stops too soon and must
        // not pass for the end of the data.
        if (got == 0) return error_context_static(error_msg_static("failed to fill whole buffer"), "reading the archive");
        pos_ += got;
        return got;
    }

private:
    VolumeReader& reader_;
    uint64_t pos_;
    uint64_t end_;
};

// Decoded data with the end-of-data checks. `raw_` is the decoder's input,
// so it is declared first and outlives it.
class ZipEntryReader final : public ByteReader {
public:
    ZipEntryReader(std::unique_ptr<ByteSource> raw, std::optional<uint32_t> crc)
        : raw_(std::move(raw)), expected_crc_(crc) {}

    // A null decoder stands for stored data, which read() then takes from raw_ directly.
    void set_decoder(std::unique_ptr<ByteSource> decoder) { decoder_ = std::move(decoder); }
    ByteSource& raw() { return *raw_; }

    Result<size_t> read(std::span<std::byte> buf) override {
        if (ended_ || buf.empty()) return size_t{0};
        ByteSource& source = decoder_ ? *decoder_ : *raw_;
        size_t n = VT_TRY(source.read(buf));
        if (n != 0) {
            // Continues from the previous value, so the CRC covers the bytes of all reads in
            // order, however the caller splits them.
            crc_ = static_cast<uint32_t>(libdeflate_crc32(crc_, buf.data(), n));
            return n;
        }
        // Whatever the decoder left unread still passes the decryptor, whose
        // authentication code is checked at its end.
        if (decoder_) {
            std::array<std::byte, 4096> rest;
            // The bytes are thrown away; the loop runs for the error that the last of these reads
            // may return.
            while (VT_TRY(raw_->read(rest)) != 0) {
            }
        }
        if (expected_crc_ && crc_ != *expected_crc_)
            return damaged(error_msg_static("its data is damaged (CRC mismatch)"));
        // Set only after the checks have passed, so a mismatch is not remembered as a normal end.
        ended_ = true;
        return size_t{0};
    }

private:
    std::unique_ptr<ByteSource> raw_;
    std::unique_ptr<ByteSource> decoder_;
    std::optional<uint32_t> expected_crc_;
    uint32_t crc_ = 0;
    bool ended_ = false;
};

struct LocalHeader {
    uint64_t data_start = 0;
    std::vector<std::byte> extra;
};

Result<LocalHeader> read_local_header(const ZipIndex& index, size_t i, VolumeReader& reader) {
    const ZipEntryRecord& entry = index.record(i);
    const uint64_t data_start = VT_TRY(index.data_start(i, reader));
    // The fixed part of a local header takes 30 bytes. This test also keeps the subtraction in the
    // read below from wrapping.
    if (data_start < entry.header_start + 30) return invalid_zip_archive("a local file header is damaged");
    // One read for the fixed part, the name and the extra field.
    std::vector<std::byte> whole = VT_TRY(read_zip_bytes_at(reader, entry.header_start, data_start - entry.header_start));
    if (zip_u32(whole, 0) != 0x04034B50) return invalid_zip_archive("a local file header is damaged");
    // The length of the name is at offset 26 and the extra field follows the name, so a 5-byte
    // name puts it at 35.
    const size_t extra_at = 30 + size_t{zip_u16(whole, 26)};
    LocalHeader header{data_start, {}};
    // std::min keeps the start within the bytes read when a damaged name length points past them;
    // the extra field is then empty.
    header.extra.assign(whole.begin() + static_cast<std::ptrdiff_t>(std::min(extra_at, whole.size())), whole.end());
    return header;
}

// Either flag bit is enough, but only on an entry that is also marked encrypted.
bool strongly_encrypted(const ZipEntryRecord& entry) {
    return entry.encrypted() && (entry.flags & (flag_strong_encryption | flag_central_masked)) != 0;
}

EngineError method_unsupported(const ZipIndex& index, size_t i, uint16_t method) {
    return unsupported(format_error("'{}' is compressed with method {}, which this program cannot decode",
                                    index.kept_name(i), method));
}

EngineError aes_not_marked(const ZipIndex& index, size_t i) {
    return damaged(format_error("'{}' records AES encryption but is not marked encrypted", index.kept_name(i)));
}

Status check_encryption_supported(const ZipIndex& index, size_t i) {
    if (strongly_encrypted(index.record(i)))
        return unsupported(format_error("'{}' uses PKWARE strong encryption, which this program cannot decrypt",
                                        index.kept_name(i)));
    return {};
}

}  // namespace

// Answers from the central record alone, without reading the archive. An AES entry therefore
// counts as refusable whatever its real method is, since that is recorded in the local header's
// extra field.
bool zip_entry_refusable(const ZipEntryRecord& entry) {
    return strongly_encrypted(entry) || entry.method == winzip_aes_method || !zip_method_supported(entry.method);
}

Result<uint16_t> zip_entry_real_method(const ZipIndex& index, size_t i, VolumeReader& reader) {
    if (i >= index.size()) return library_error("the ZIP archive has no such entry");
    const ZipEntryRecord& entry = index.record(i);
    // For AES the method number is only a marker, and finding the real one costs a read of the
    // local header. Other entries are answered from the index.
    if (entry.method != winzip_aes_method) return entry.method;
    LocalHeader header = VT_TRY(read_local_header(index, i, reader));
    WinZipAesExtra aes = VT_TRY(parse_winzip_aes_extra(header.extra));
    return aes.actual_method;
}

// Makes the same encryption and method refusals as open_zip_entry in one pass and stops at the
// first. Nothing is decrypted, so no password is needed.
Status check_zip_entries_decodable(const ZipIndex& index, VolumeReader& reader) {
    for (size_t i = 0; i < index.size(); ++i) {
        const ZipEntryRecord& entry = index.record(i);
        VT_TRY(check_encryption_supported(index, i));
        if (entry.method == winzip_aes_method && !entry.encrypted()) return aes_not_marked(index, i);
        uint16_t method = VT_TRY(zip_entry_real_method(index, i, reader));
        if (!zip_method_supported(method)) return method_unsupported(index, i, method);
    }
    return {};
}

Result<std::unique_ptr<ByteReader>> open_zip_entry(const ZipIndex& index, size_t i, VolumeReader& reader,
                                                   const ZipPassword* password) {
    if (i >= index.size()) return library_error("the ZIP archive has no such entry");
    const ZipEntryRecord& entry = index.record(i);
    VT_TRY(check_encryption_supported(index, i));
    LocalHeader header = VT_TRY(read_local_header(index, i, reader));
    // Compared by subtraction because the sum of the two could itself wrap around.
    if (entry.compressed_size > std::numeric_limits<uint64_t>::max() - header.data_start)
        return invalid_zip_archive("an entry's data runs past any position");

    auto range = std::make_unique<ZipRangeSource>(reader, header.data_start, entry.compressed_size);
    std::unique_ptr<ByteSource> raw;
    uint16_t method = entry.method;
    // Reduced below by the encryption overhead, so decoders get the size of the compressed data
    // alone, while the range still covers all stored bytes.
    uint64_t packed = entry.compressed_size;
    std::optional<uint32_t> crc = entry.crc32;
    if (entry.encrypted()) {
        if (!password) return password_needed();
        if (entry.method == winzip_aes_method) {
            WinZipAesExtra aes = VT_TRY(parse_winzip_aes_extra(header.extra));
            // Must precede the subtraction, which would wrap to a huge size for a shorter entry.
            if (packed < aes.overhead())
                return damaged(error_msg_static("the AES-encrypted entry is shorter than its salt and authentication code"));
            packed -= aes.overhead();
            method = aes.actual_method;
            // AE-2 records no CRC; its authentication code is the check.
            if (!aes.stores_crc()) crc.reset();
            raw = VT_TRY(WinZipAesDecryptor::open(std::move(range), aes, password->keys));
        } else {
            if (packed < zipcrypto_header_size)
                return damaged(error_msg_static("the encrypted entry is shorter than its encryption header"));
            packed -= zipcrypto_header_size;
            // The check is a single byte, so about one wrong password in 256 passes it; the CRC at
            // the end of the data is then what reveals the mistake.
            const uint8_t check = zipcrypto_check_byte(entry.flags, entry.crc32, entry.dos_time);
            raw = VT_TRY(ZipCryptoDecryptor::open(std::move(range), password->text, check));
        }
    } else {
        if (entry.method == winzip_aes_method) return aes_not_marked(index, i);
        raw = std::move(range);
    }
    // Tested only now because the real method of an AES entry is known only once its extra field
    // has been parsed.
    if (!zip_method_supported(method)) return method_unsupported(index, i, method);

    auto out = std::make_unique<ZipEntryReader>(std::move(raw), crc);
    // The decoder is built on a source the reader already owns, so its reference stays valid as
    // long as the reader lives. If opening the decoder fails, `out` releases the whole chain.
    out->set_decoder(VT_TRY(open_zip_decompressor(method, entry.flags, out->raw(), packed, entry.uncompressed_size)));
    return std::unique_ptr<ByteReader>(std::move(out));
}

}  // namespace vantrel
