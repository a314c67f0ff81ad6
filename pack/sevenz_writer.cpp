// 7z, not solid: every file is its own block, LZMA2-coded at the level's
// settings and, with a password, AES-256-encrypted with an IV of its own. The
// header is LZMA-coded (and encrypted with a password, so names cannot be
// listed without it) and the start header is written last. Entries carry
// their Unix modes in the attributes, as 7z writers on Unix store them.
#include "core/archive/crypto/sevenz_aes.h"
#include "core/archive/restore/sevenz_header_writer.h"
#include "core/archive/sevenz/sevenz_names.h"
#include "core/engine/driver.h"
#include "core/engine/file_time.h"
#include "core/utf8.h"
#include "pack/write_archive.h"
#include "platform/fs.h"

#include <lzma.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <deque>
#include <fmt/format.h>
#include <functional>
#include <optional>
#include <unordered_map>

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

// The Unix-extension bit says the high 16 bits hold st_mode; the low ones are
// what a Windows reader expects: folder, or archive and read-only.
uint32_t unix_attributes(mode_t mode) {
    constexpr uint32_t unix_extension = 0x8000, directory = 0x10, archive = 0x20, read_only = 0x01;
    const bool folder = S_ISDIR(mode);
    const uint32_t unix_mode = (folder ? S_IFDIR : S_IFREG) | (mode & 0777);
    const uint32_t windows = folder ? directory : archive | ((mode & 0200) ? 0 : read_only);
    return unix_mode << 16 | unix_extension | windows;
}

EngineError lzma_failure(lzma_ret rc) { return library_error(fmt::format("the LZMA encoder failed (code {})", static_cast<int>(rc))); }

// One coded stream as it went into the archive.
struct CodedStream {
    uint64_t size = 0;        // plain bytes
    uint32_t crc = 0;         // of the plain bytes
    uint64_t coded = 0;       // LZMA output
    uint64_t packed = 0;      // stored (after padding to AES blocks)
    Bytes aes_properties;     // empty without encryption
};

using Sink = std::function<Status(std::span<const std::byte>)>;

// An encoder reused from stream to stream, so its buffers are allocated once.
struct LzmaEncoder {
    lzma_stream stream = LZMA_STREAM_INIT;
    LzmaEncoder() = default;
    LzmaEncoder(const LzmaEncoder&) = delete;
    LzmaEncoder& operator=(const LzmaEncoder&) = delete;
    ~LzmaEncoder() { lzma_end(&stream); }
};

struct Lzma2Filters {
    lzma_options_lzma options;
    std::array<lzma_filter, 2> chain;

    explicit Lzma2Filters(uint32_t level) : options(base_options()) {
        const Lzma2Settings& s = lzma2_levels[level];
        options.dict_size = s.dictionary;
        options.mode = s.mode;
        options.mf = s.match_finder;
        options.nice_len = s.nice_length;
        options.depth = s.depth;
        chain = {{{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}}};
    }
    Lzma2Filters(const Lzma2Filters&) = delete;
};

// The archive's AES key (one salt and one derivation per archive); every
// coded stream gets an IV of its own.
struct ArchiveKey {
    std::array<std::byte, salt_size> salt{};
    std::optional<SecretBytes> key;
};

// Codes what `pull` gives through `filters` (and AES when keyed) into `sink`.
Result<CodedStream> code_stream(LzmaEncoder& encoder, const lzma_filter* filters, const ArchiveKey& key,
                                const Pull& pull, const Sink& sink) {
    lzma_stream& lzma = encoder.stream;
    lzma_ret rc = lzma_raw_encoder(&lzma, filters);
    if (rc != LZMA_OK) return lzma_failure(rc);
    CodedStream coded;
    std::optional<SevenZipAesEncryptor> aes;
    if (key.key) {
        aes = VT_TRY(SevenZipAesEncryptor::start(*key.key, key_cycles_power, key.salt));
        coded.aes_properties = aes->properties();
    }
    Bytes encrypted;
    auto emit = [&](std::span<const std::byte> bytes) -> Status {
        coded.coded += bytes.size();
        if (!aes) {
            coded.packed += bytes.size();
            return sink(bytes);
        }
        encrypted.clear();
        VT_TRY(aes->update(bytes, encrypted));
        coded.packed += encrypted.size();
        return sink(encrypted);
    };
    std::array<std::byte, read_size> in;
    std::vector<std::byte> out(64 * 1024);
    for (bool ended = false; !ended;) {
        size_t n = VT_TRY(pull(in));
        coded.size += n;
        coded.crc = static_cast<uint32_t>(crc32_z(coded.crc, reinterpret_cast<const Bytef*>(in.data()), n));
        lzma.next_in = reinterpret_cast<const uint8_t*>(in.data());
        lzma.avail_in = n;
        const lzma_action action = n == 0 ? LZMA_FINISH : LZMA_RUN;
        do {
            lzma.next_out = reinterpret_cast<uint8_t*>(out.data());
            lzma.avail_out = out.size();
            rc = lzma_code(&lzma, action);
            if (rc != LZMA_OK && rc != LZMA_STREAM_END) return lzma_failure(rc);
            VT_TRY(emit(std::span(out).first(out.size() - lzma.avail_out)));
        } while (lzma.avail_in > 0 || (action == LZMA_FINISH && rc != LZMA_STREAM_END));
        ended = action == LZMA_FINISH;
    }
    if (aes) {
        encrypted.clear();
        VT_TRY(aes->finish(encrypted));
        coded.packed += encrypted.size();
        VT_TRY(sink(encrypted));
    }
    return coded;
}

Pull pull_from(std::span<const std::byte> bytes) {
    return [bytes, at = size_t{0}](std::span<std::byte> buffer) mutable -> Result<size_t> {
        size_t n = std::min(buffer.size(), bytes.size() - at);
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), n, buffer.begin());
        at += n;
        return n;
    };
}

// An entry waiting in a group: a folder, or a small file read whole.
struct HeldEntry {
    SevenZipFile file;
    Bytes data;     // plain, then as stored
    CodedStream coded;
};

// Small files are read in order and held in groups, each group's files
// coded in parallel (one encoder per thread), then written in order; a
// larger file ends the group and is coded as it is read. Reads stay on this
// thread, so the stop flag and progress work as they do for one coder.
class SevenZipWriter {
public:
    SevenZipWriter(ArchiveFile& out, PackProgress& progress, const PackOptions& options)
        : out_(out), progress_(progress), options_(options), filters_(options.effective_level()),
          arena_(coder_threads(filters_.chain.data())) {}

    Status start() {
        static constexpr std::array<std::byte, sevenz_start_header_size> zeros{};
        VT_TRY(out_.write(zeros));
        if (!options_.has_password()) return ok_status();
        if (RAND_bytes(reinterpret_cast<unsigned char*>(key_.salt.data()), static_cast<int>(key_.salt.size())) != 1)
            return openssl_error("making a 7z AES salt");
        key_.key = VT_TRY(derive_sevenz_aes_key(std::as_bytes(std::span(*options_.password)), key_cycles_power, key_.salt));
        return ok_status();
    }

    Status add_folder(const PackEntry& entry) {
        const struct stat st = VT_TRY(platform::lstat_path(entry.source));
        HeldEntry& held = group_.emplace_back();
        held.file.entry.name = entry.name;
        held.file.entry.is_dir = true;
        held.file.entry.attributes = unix_attributes(st.st_mode);
        return ok_status();
    }

    Status add_file(const PackEntry& entry) {
        auto reader = VT_TRY(open_source_file(progress_, entry.source));
        SevenZipFile file;
        file.entry.name = entry.name;
        const struct stat& st = reader.metadata();
        file.entry.mtime = file_time_of(st.st_mtim).ticks();
        file.entry.atime = file_time_of(st.st_atim).ticks();
        file.entry.attributes = unix_attributes(st.st_mode);
        if (reader.birth_time()) file.entry.ctime = file_time_of(*reader.birth_time()).ticks();

        // Held whole while it is small; one that grew past that is coded as it is read.
        Bytes head;
        std::array<std::byte, read_size> buffer;
        for (;;) {
            auto n = reader.read(buffer);
            if (!n) return encode_failure(std::move(n).error(), entry.name);
            if (*n == 0) return hold(std::move(file), std::move(head));
            head.insert(head.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*n));
            if (head.size() > hold_limit) break;
        }
        VT_TRY(write_group());
        auto pull = [&, at = size_t{0}](std::span<std::byte> out) mutable -> Result<size_t> {
            if (at < head.size()) {
                size_t n = std::min(out.size(), head.size() - at);
                std::copy_n(head.begin() + static_cast<std::ptrdiff_t>(at), n, out.begin());
                at += n;
                return n;
            }
            return reader.read(out);
        };
        auto coded = code_stream(encoder_, filters_.chain.data(), key_, pull,
                                 [this](std::span<const std::byte> bytes) { return out_.write(bytes); });
        if (!coded) return encode_failure(std::move(coded).error(), entry.name);
        return add_stream(std::move(file), *coded);
    }

    Status finish() {
        VT_TRY(write_group());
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
        auto coded = VT_TRY(code_stream(encoder_, filters.data(), key_, pull_from(header),
                                        [this](std::span<const std::byte> bytes) { return out_.write(bytes); }));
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
    // Most files fit, so the cores stay busy; a group's plain and coded bytes stay bounded.
    static constexpr size_t hold_limit = 64 << 20;
    static constexpr size_t group_limit = 256 << 20;

    static EngineError encode_failure(EngineError error, const std::string& name) {
        return error_context(std::move(error), fmt::format("Encode entry:{}", utf8_lossy(name)));
    }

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

    Status hold(SevenZipFile file, Bytes data) {
        group_bytes_ += data.size();
        group_.push_back({std::move(file), std::move(data), {}});
        return group_bytes_ >= group_limit ? write_group() : ok_status();
    }

    // As many coders as processors, and as a quarter of the memory holds at
    // the coder's full size (small inputs touch far less of it).
    static int coder_threads(const lzma_filter* filters) {
        const uint64_t per_coder = std::max<uint64_t>(1, lzma_raw_encoder_memusage(filters));
        const long pages = ::sysconf(_SC_PHYS_PAGES);
        const long page_size = ::sysconf(_SC_PAGE_SIZE);
        const uint64_t budget = pages > 0 && page_size > 0 ? static_cast<uint64_t>(pages) * page_size / 4 : per_coder;
        return static_cast<int>(std::clamp<uint64_t>(budget / per_coder, 1, std::max(1u, logical_processors())));
    }

    Status write_group() {
        std::vector<std::optional<EngineError>> failures(group_.size());
        arena_.execute([&] { tbb::parallel_for(size_t{0}, group_.size(), [&](size_t i) {
            HeldEntry& held = group_[i];
            if (held.file.entry.is_dir) return;
            Bytes stored;
            auto coded = code_stream(thread_encoders_.local(), filters_.chain.data(), key_, pull_from(held.data),
                                     [&](std::span<const std::byte> bytes) {
                                         stored.insert(stored.end(), bytes.begin(), bytes.end());
                                         return ok_status();
                                     });
            if (!coded) {
                failures[i] = encode_failure(std::move(coded).error(), held.file.entry.name);
                return;
            }
            held.coded = std::move(*coded);
            held.data = std::move(stored);
        }); });
        for (size_t i = 0; i < group_.size(); ++i) {
            if (failures[i]) return std::move(*failures[i]);
            HeldEntry& held = group_[i];
            if (held.file.entry.is_dir) {
                files_.push_back(std::move(held.file));
                continue;
            }
            VT_TRY(out_.write(held.data));
            VT_TRY(add_stream(std::move(held.file), held.coded));
        }
        group_.clear();
        group_bytes_ = 0;
        return ok_status();
    }

    Status add_stream(SevenZipFile file, const CodedStream& coded) {
        std::array<uint8_t, 1> dictionary_property{};
        if (lzma_properties_encode(filters_.chain.data(), dictionary_property.data()) != LZMA_OK)
            return library_error("the LZMA2 properties cannot be encoded");
        SevenZipFile& stored = files_.emplace_back(std::move(file));
        stored.has_data = true;
        stored.crc = coded.crc;
        stored.entry.size = coded.size;
        SevenZipFolder& folder = folders_.emplace_back(
            block_of(method({0x21}), Bytes{std::byte{dictionary_property[0]}}, coded));
        blocks_.push_back({&folder, {coded.packed}, {&stored}});
        return ok_status();
    }

    ArchiveFile& out_;
    PackProgress& progress_;
    const PackOptions& options_;
    const Lzma2Filters filters_;
    ArchiveKey key_;
    LzmaEncoder encoder_;
    tbb::task_arena arena_;
    tbb::enumerable_thread_specific<LzmaEncoder> thread_encoders_;
    std::deque<SevenZipFile> files_;  // stable addresses for the header's lists
    std::deque<SevenZipFolder> folders_;
    std::vector<SevenZipBlockFiles> blocks_;
    std::vector<HeldEntry> group_;
    size_t group_bytes_ = 0;
};

}  // namespace

// A name that is not UTF-8 is stored in its byte form (U+EF80 and up), which
// another name could spell too: two entries of one name are refused.
Status check_sevenz_names(const std::vector<PackEntry>& entries) {
    std::unordered_map<std::u16string, const PackEntry*> seen;
    for (const PackEntry& entry : entries) {
        auto [at, added] = seen.emplace(sevenz_name_units(entry.name), &entry);
        if (added || at->second->name == entry.name) continue;
        const bool this_one_is_odd = !is_valid_utf8(entry.name);
        return format_error("{} cannot be stored in a 7z archive: its name is not UTF-8, and 7z would give it the "
                            "name of {}",
                            path_text(this_one_is_odd ? entry.source : at->second->source),
                            path_text(this_one_is_odd ? at->second->source : entry.source));
    }
    return ok_status();
}

Status write_sevenz(const std::vector<PackEntry>& entries, ArchiveFile& out, PackProgress& progress,
                    const PackOptions& options) {
    SevenZipWriter writer(out, progress, options);
    VT_TRY(writer.start());
    for (const PackEntry& entry : entries) VT_TRY(entry.is_dir ? writer.add_folder(entry) : writer.add_file(entry));
    return writer.finish();
}

}  // namespace vantrel
