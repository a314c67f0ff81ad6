// 7z, not solid: every file is its own block, LZMA2-coded at the level's
// settings and, with a password, AES-256-encrypted with a fresh IV. The
// header is LZMA-coded (and encrypted with a password, so names cannot be
// listed without it) and the start header is written last.
#include "core/archive/crypto/sevenz_aes.h"
#include "core/archive/restore/sevenz_header_writer.h"
#include "core/engine/file_time.h"
#include "pack/write_archive.h"

#include <lzma.h>
#include <openssl/rand.h>
#include <zlib.h>

#include <array>
#include <deque>
#include <fmt/format.h>
#include <functional>
#include <optional>

namespace vantrel {
namespace {

constexpr size_t read_size = 4096;
constexpr uint8_t key_cycles_power = 19;
constexpr size_t salt_size = 16;
constexpr uint32_t header_dictionary = 1 << 20;

using Bytes = std::vector<std::byte>;
using Pull = std::function<Result<size_t>(std::span<std::byte>)>;

struct Lzma2Settings {
    uint32_t dictionary;
    lzma_mode mode;
    lzma_match_finder match_finder;
    uint32_t nice_length;
    uint32_t depth;
};

constexpr std::array<Lzma2Settings, max_pack_level + 1> lzma2_levels = {{
    {256u << 10, LZMA_MODE_FAST, LZMA_MF_HC4, 128, 4},
    {1u << 20, LZMA_MODE_FAST, LZMA_MF_HC4, 128, 8},
    {2u << 20, LZMA_MODE_FAST, LZMA_MF_HC4, 273, 24},
    {4u << 20, LZMA_MODE_FAST, LZMA_MF_HC4, 273, 48},
    {4u << 20, LZMA_MODE_NORMAL, LZMA_MF_BT4, 16, 0},
    {8u << 20, LZMA_MODE_NORMAL, LZMA_MF_BT4, 32, 0},
    {8u << 20, LZMA_MODE_NORMAL, LZMA_MF_BT4, 64, 0},
    {16u << 20, LZMA_MODE_NORMAL, LZMA_MF_BT4, 64, 0},
    {32u << 20, LZMA_MODE_NORMAL, LZMA_MF_BT4, 64, 0},
    {64u << 20, LZMA_MODE_NORMAL, LZMA_MF_BT4, 64, 0},
}};

Bytes method(std::initializer_list<uint8_t> id) {
    Bytes out;
    for (uint8_t b : id) out.push_back(std::byte{b});
    return out;
}

lzma_options_lzma base_options() {
    lzma_options_lzma o{};
    lzma_lzma_preset(&o, 6);
    o.lc = 3;
    o.lp = 0;
    o.pb = 2;
    return o;
}

EngineError lzma_failure(lzma_ret rc) { return library_error(fmt::format("the LZMA encoder failed (code {})", static_cast<int>(rc))); }

// One coded stream as it went into the archive.
struct CodedStream {
    uint64_t size = 0;        // plain bytes
    uint32_t crc = 0;         // of the plain bytes
    uint64_t coded = 0;       // LZMA output
    uint64_t packed = 0;      // written to the archive (after padding to AES blocks)
    Bytes aes_properties;     // empty without encryption
};

class SevenZipWriter {
public:
    SevenZipWriter(ArchiveFile& out, PackProgress& progress, const PackOptions& options)
        : out_(out), progress_(progress), options_(options) {}
    ~SevenZipWriter() { lzma_end(&lzma_); }

    Status start() {
        static constexpr std::array<std::byte, sevenz_start_header_size> zeros{};
        VT_TRY(out_.write(zeros));
        if (!options_.has_password()) return ok_status();
        if (RAND_bytes(reinterpret_cast<unsigned char*>(salt_.data()), static_cast<int>(salt_.size())) != 1)
            return openssl_error("making a 7z AES salt");
        key_ = VT_TRY(derive_sevenz_aes_key(std::as_bytes(std::span(*options_.password)), key_cycles_power, salt_));
        return ok_status();
    }

    void add_folder(const PackEntry& entry) {
        SevenZipFile& file = files_.emplace_back();
        file.entry.name = entry.name;
        file.entry.is_dir = true;
    }

    Status add_file(const PackEntry& entry) {
        auto reader = VT_TRY(open_source_file(progress_, entry.source));
        SevenZipFile& file = files_.emplace_back();
        file.entry.name = entry.name;
        const struct stat& st = reader.metadata();
        file.entry.mtime = file_time_of(st.st_mtim).ticks();
        file.entry.atime = file_time_of(st.st_atim).ticks();
        if (reader.birth_time()) file.entry.ctime = file_time_of(*reader.birth_time()).ticks();

        const Lzma2Settings& level = lzma2_levels[options_.effective_level()];
        lzma_options_lzma o = base_options();
        o.dict_size = level.dictionary;
        o.mode = level.mode;
        o.mf = level.match_finder;
        o.nice_len = level.nice_length;
        o.depth = level.depth;
        std::array<lzma_filter, 2> filters{{{LZMA_FILTER_LZMA2, &o}, {LZMA_VLI_UNKNOWN, nullptr}}};
        auto coded = code_stream(filters.data(), [&](std::span<std::byte> buffer) { return reader.read(buffer); });
        if (!coded) return error_context(std::move(coded).error(), fmt::format("Encode entry:{}", entry.name));

        std::array<uint8_t, 1> dictionary_property{};
        if (lzma_properties_encode(filters.data(), dictionary_property.data()) != LZMA_OK)
            return library_error("the LZMA2 properties cannot be encoded");
        file.has_data = true;
        file.crc = coded->crc;
        file.entry.size = coded->size;
        SevenZipFolder& folder = folders_.emplace_back(
            block_of(method({0x21}), Bytes{std::byte{dictionary_property[0]}}, *coded));
        blocks_.push_back({&folder, {coded->packed}, {&file}});
        return ok_status();
    }

    Status finish() {
        std::vector<const SevenZipFile*> files;
        for (const SevenZipFile& file : files_) files.push_back(&file);
        const Bytes header = VT_TRY(sevenz_header_bytes(blocks_, files));

        // The header, LZMA-coded without an end marker (its size is recorded).
        lzma_options_lzma o = base_options();
        o.dict_size = header_dictionary;
        o.ext_flags = 0;
        o.ext_size_low = static_cast<uint32_t>(header.size());
        o.ext_size_high = static_cast<uint32_t>(static_cast<uint64_t>(header.size()) >> 32);
        std::array<lzma_filter, 2> filters{{{LZMA_FILTER_LZMA1EXT, &o}, {LZMA_VLI_UNKNOWN, nullptr}}};
        const uint64_t pack_pos = out_.position() - sevenz_start_header_size;
        size_t at = 0;
        auto coded = VT_TRY(code_stream(filters.data(), [&](std::span<std::byte> buffer) -> Result<size_t> {
            size_t n = std::min(buffer.size(), header.size() - at);
            std::copy_n(header.begin() + static_cast<std::ptrdiff_t>(at), n, buffer.begin());
            at += n;
            return n;
        }));
        Bytes properties{std::byte{static_cast<uint8_t>((o.pb * 5 + o.lp) * 9 + o.lc)}};
        for (int i = 0; i < 4; ++i) properties.push_back(static_cast<std::byte>(o.dict_size >> (8 * i)));
        SevenZipFolder folder = block_of(method({0x03, 0x01, 0x01}), std::move(properties), coded);
        folder.crc = coded.crc;

        const uint64_t record_offset = out_.position();
        const Bytes record = sevenz_encoded_header(folder, pack_pos, coded.packed);
        VT_TRY(out_.write(record));
        return out_.write_at(0, sevenz_start_header(record_offset, record));
    }

private:
    // The block of one coded stream: the coder, then AES before it on the packed side.
    static SevenZipFolder block_of(Bytes method_id, Bytes properties, const CodedStream& coded) {
        SevenZipFolder folder;
        folder.coders.push_back({std::move(method_id), 1, std::move(properties)});
        folder.unpack_sizes.push_back(coded.size);
        if (!coded.aes_properties.empty()) {
            folder.coders.push_back({Bytes(sevenz_aes_coder_id.begin(), sevenz_aes_coder_id.end()), 1,
                                     coded.aes_properties});
            folder.bind_pairs.push_back({0, 1});
            folder.unpack_sizes.push_back(coded.coded);
        }
        return folder;
    }

    Status emit(std::span<const std::byte> bytes, std::optional<SevenZipAesEncryptor>& aes, CodedStream& coded) {
        coded.coded += bytes.size();
        if (!aes) {
            coded.packed += bytes.size();
            return out_.write(bytes);
        }
        encrypted_.clear();
        VT_TRY(aes->update(bytes, encrypted_));
        coded.packed += encrypted_.size();
        return out_.write(encrypted_);
    }

    Result<CodedStream> code_stream(const lzma_filter* filters, const Pull& pull) {
        lzma_ret rc = lzma_raw_encoder(&lzma_, filters);
        if (rc != LZMA_OK) return lzma_failure(rc);
        CodedStream coded;
        std::optional<SevenZipAesEncryptor> aes;
        if (key_) {
            aes = VT_TRY(SevenZipAesEncryptor::start(*key_, key_cycles_power, salt_));
            coded.aes_properties = aes->properties();
        }
        std::array<std::byte, read_size> in;
        std::array<std::byte, 64 * 1024> out;
        bool ended = false;
        while (!ended) {
            size_t n = VT_TRY(pull(in));
            coded.size += n;
            coded.crc = static_cast<uint32_t>(crc32_z(coded.crc, reinterpret_cast<const Bytef*>(in.data()), n));
            lzma_.next_in = reinterpret_cast<const uint8_t*>(in.data());
            lzma_.avail_in = n;
            const lzma_action action = n == 0 ? LZMA_FINISH : LZMA_RUN;
            do {
                lzma_.next_out = reinterpret_cast<uint8_t*>(out.data());
                lzma_.avail_out = out.size();
                rc = lzma_code(&lzma_, action);
                if (rc != LZMA_OK && rc != LZMA_STREAM_END) return lzma_failure(rc);
                VT_TRY(emit(std::span(out).first(out.size() - lzma_.avail_out), aes, coded));
            } while (lzma_.avail_in > 0 || (action == LZMA_FINISH && rc != LZMA_STREAM_END));
            ended = action == LZMA_FINISH;
        }
        if (aes) {
            encrypted_.clear();
            VT_TRY(aes->finish(encrypted_));
            coded.packed += encrypted_.size();
            VT_TRY(out_.write(encrypted_));
        }
        return coded;
    }

    ArchiveFile& out_;
    PackProgress& progress_;
    const PackOptions& options_;
    lzma_stream lzma_ = LZMA_STREAM_INIT;  // reused, so its buffers are allocated once
    std::array<std::byte, salt_size> salt_{};
    std::optional<SecretBytes> key_;
    std::deque<SevenZipFile> files_;  // stable addresses for the header's lists
    std::deque<SevenZipFolder> folders_;
    std::vector<SevenZipBlockFiles> blocks_;
    Bytes encrypted_;
};

}  // namespace

Status write_sevenz(const std::vector<PackEntry>& entries, ArchiveFile& out, PackProgress& progress,
                    const PackOptions& options) {
    SevenZipWriter writer(out, progress, options);
    VT_TRY(writer.start());
    for (const PackEntry& entry : entries) {
        if (entry.is_dir) {
            writer.add_folder(entry);
        } else {
            VT_TRY(writer.add_file(entry));
        }
    }
    return writer.finish();
}

}  // namespace vantrel
