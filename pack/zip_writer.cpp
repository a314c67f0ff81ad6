// ZIP in one pass: a large entry's local header is written with
// placeholders and completed once its data is known; no data descriptors,
// no temporary file. Deflate through zlib, WinZip AES-256 (AE-2) with a
// password, ZIP64 for entries whose walked size needs it; an entry without it
// stores at most what 32-bit sizes hold, as its local header, written before
// the data, has no room for larger ones.
#include "core/archive/crypto/winzip_aes.h"
#include "core/utf8.h"
#include "pack/out_of_memory.h"
#include "pack/parallel_deflate.h"
#include "pack/write_archive.h"
#include "platform/fs.h"

#include <sys/stat.h>
#include <tbb/parallel_for.h>
#include <zlib.h>

#include <array>
#include <cerrno>
#include <ctime>
#include <fmt/format.h>
#include <optional>
#include <unordered_set>

namespace vantrel {
namespace {

constexpr size_t read_size = 8192;
constexpr uint64_t zip32_limit = 0xFFFFFFFF;
constexpr uint16_t method_stored = 0;
constexpr uint16_t method_deflate = 8;
constexpr uint8_t aes_256 = 3;
constexpr uint16_t flag_encrypted = 1;
constexpr uint16_t flag_utf8 = 1 << 11;
constexpr uint16_t made_by_unix = (3 << 8) | 63;

using Bytes = std::vector<std::byte>;

void put_le(Bytes& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::byte>(value >> (8 * i)));
}

void put_text(Bytes& out, std::string_view text) {
    for (char c : text) out.push_back(static_cast<std::byte>(c));
}

EngineError invalid_zip(std::string detail) { return format_error("invalid Zip archive: {}", detail); }

struct DosTime {
    uint16_t time = 0;
    uint16_t date = (1 << 5) | 1;  // 1980-01-01 00:00:00
};

// DOS fields are local time by convention; the UTC time goes in the 0x5455 extra.
DosTime dos_time_of(time_t when) {
    struct tm local {};
    if (!localtime_r(&when, &local) || local.tm_year < 80 || local.tm_year > 207) return {};
    return {static_cast<uint16_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2),
            static_cast<uint16_t>((local.tm_year - 80) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday)};
}

struct ZipRecord {
    std::string name;  // its bytes; the UTF-8 flag only when they are UTF-8
    uint64_t offset = 0;  // of the local header
    uint16_t flags = flag_utf8;
    uint16_t method = method_stored;  // the real one; 99 is recorded with AES
    bool aes = false;
    bool zip64 = false;  // chosen from the walked size before the data
    DosTime dos;
    int64_t mtime = 0;
    uint32_t crc = 0;
    uint64_t compressed = 0;
    uint64_t uncompressed = 0;
    uint32_t mode = 0;  // st_mode: type and permission bits

    uint16_t recorded_method() const { return aes ? winzip_aes_method : method; }
    uint16_t version_needed() const { return aes ? 51 : zip64 ? 45 : 20; }
};

void put_extended_time(Bytes& out, int64_t mtime) {
    put_le(out, 0x5455, 2);
    put_le(out, 5, 2);
    put_le(out, 1, 1);  // the modification time alone
    put_le(out, static_cast<uint32_t>(static_cast<int32_t>(std::clamp<int64_t>(mtime, INT32_MIN, INT32_MAX))), 4);
}

void put_aes_extra(Bytes& out, uint16_t method) {
    put_le(out, winzip_aes_extra_id, 2);
    put_le(out, 7, 2);
    put_le(out, 2, 2);  // AE-2: no CRC is stored, the authentication code checks the data
    put_text(out, "AE");
    put_le(out, aes_256, 1);
    put_le(out, method, 2);
}

Bytes local_extra(const ZipRecord& r) {
    Bytes extra;
    if (r.zip64) {
        put_le(extra, 0x0001, 2);
        put_le(extra, 16, 2);
        put_le(extra, r.uncompressed, 8);
        put_le(extra, r.compressed, 8);
    }
    put_extended_time(extra, r.mtime);
    if (r.aes) put_aes_extra(extra, r.method);
    return extra;
}

Bytes local_header(const ZipRecord& r) {
    const Bytes extra = local_extra(r);
    Bytes out;
    put_le(out, 0x04034b50, 4);
    put_le(out, r.version_needed(), 2);
    put_le(out, r.flags, 2);
    put_le(out, r.recorded_method(), 2);
    put_le(out, r.dos.time, 2);
    put_le(out, r.dos.date, 2);
    put_le(out, r.crc, 4);
    put_le(out, r.zip64 ? zip32_limit : r.compressed, 4);
    put_le(out, r.zip64 ? zip32_limit : r.uncompressed, 4);
    put_le(out, r.name.size(), 2);
    put_le(out, extra.size(), 2);
    put_text(out, r.name);
    out.insert(out.end(), extra.begin(), extra.end());
    return out;
}

Bytes central_header(const ZipRecord& r) {
    const bool big_u = r.zip64 || r.uncompressed >= zip32_limit;
    const bool big_c = r.zip64 || r.compressed >= zip32_limit;
    const bool big_o = r.offset >= zip32_limit;
    Bytes extra;
    if (big_u || big_c || big_o) {
        Bytes fields;
        if (big_u) put_le(fields, r.uncompressed, 8);
        if (big_c) put_le(fields, r.compressed, 8);
        if (big_o) put_le(fields, r.offset, 8);
        put_le(extra, 0x0001, 2);
        put_le(extra, fields.size(), 2);
        extra.insert(extra.end(), fields.begin(), fields.end());
    }
    put_extended_time(extra, r.mtime);
    if (r.aes) put_aes_extra(extra, r.method);

    Bytes out;
    put_le(out, 0x02014b50, 4);
    put_le(out, made_by_unix, 2);
    put_le(out, std::max<uint16_t>(r.version_needed(), big_u || big_c || big_o ? 45 : 20), 2);
    put_le(out, r.flags, 2);
    put_le(out, r.recorded_method(), 2);
    put_le(out, r.dos.time, 2);
    put_le(out, r.dos.date, 2);
    put_le(out, r.crc, 4);
    put_le(out, big_c ? zip32_limit : r.compressed, 4);
    put_le(out, big_u ? zip32_limit : r.uncompressed, 4);
    put_le(out, r.name.size(), 2);
    put_le(out, extra.size(), 2);
    put_le(out, 0, 2);  // comment
    put_le(out, 0, 2);  // disk
    put_le(out, 0, 2);  // internal attributes
    put_le(out, uint64_t{r.mode} << 16 | (S_ISDIR(r.mode) ? 0x10 : 0), 4);
    put_le(out, big_o ? zip32_limit : r.offset, 4);
    put_text(out, r.name);
    out.insert(out.end(), extra.begin(), extra.end());
    return out;
}

Bytes end_records(uint64_t entries, uint64_t cd_offset, uint64_t cd_size) {
    Bytes out;
    const bool zip64 = entries >= 0xFFFF || cd_offset >= zip32_limit || cd_size >= zip32_limit;
    if (zip64) {
        const uint64_t record_offset = cd_offset + cd_size;
        put_le(out, 0x06064b50, 4);
        put_le(out, 44, 8);
        put_le(out, made_by_unix, 2);
        put_le(out, 45, 2);
        put_le(out, 0, 4);
        put_le(out, 0, 4);
        put_le(out, entries, 8);
        put_le(out, entries, 8);
        put_le(out, cd_size, 8);
        put_le(out, cd_offset, 8);
        put_le(out, 0x07064b50, 4);
        put_le(out, 0, 4);
        put_le(out, record_offset, 8);
        put_le(out, 1, 4);
    }
    put_le(out, 0x06054b50, 4);
    put_le(out, 0, 2);
    put_le(out, 0, 2);
    put_le(out, std::min<uint64_t>(entries, 0xFFFF), 2);
    put_le(out, std::min<uint64_t>(entries, 0xFFFF), 2);
    put_le(out, std::min(cd_size, zip32_limit), 4);
    put_le(out, std::min(cd_offset, zip32_limit), 4);
    put_le(out, 0, 2);
    return out;
}

// A large entry's data on its way out: deflated in parallel chunks (or
// stored), then encrypted, straight into the archive.
class StreamedData {
public:
    StreamedData(ArchiveFile& out, ZipRecord& record, std::optional<WinZipAesEncryptor> aes, int level,
                 CoderWatch watch)
        : out_(out), record_(record), aes_(std::move(aes)), watch_(watch),
          deflate_(level, [this](std::span<std::byte> bytes) { return emit(bytes); }, watch) {}

    Status start() { return aes_ ? emit_raw(aes_->preamble()) : ok_status(); }

    Status add(std::span<std::byte> plain) {
        record_.uncompressed += plain.size();
        crc_ = crc32_z(crc_, reinterpret_cast<const Bytef*>(plain.data()), plain.size());
        if (record_.method == method_deflate) return deflate_.write(plain);
        watch_.count(plain.size());
        return emit(plain);
    }

    Status end() {
        if (record_.method == method_deflate) VT_TRY(deflate_.finish());
        if (aes_) {
            auto code = VT_TRY(aes_->finish());
            VT_TRY(emit_raw(std::as_bytes(std::span(code))));
        }
        if (!record_.zip64 && record_.compressed >= zip32_limit)
            return error_msg_static("Large file option has not been set");
        record_.crc = record_.aes ? 0 : static_cast<uint32_t>(crc_);
        return ok_status();
    }

private:
    Status emit_raw(std::span<const std::byte> bytes) {
        record_.compressed += bytes.size();
        return out_.write(bytes);
    }

    Status emit(std::span<std::byte> bytes) {
        if (aes_) VT_TRY(aes_->encrypt(bytes));
        return emit_raw(bytes);
    }

    ArchiveFile& out_;
    ZipRecord& record_;
    std::optional<WinZipAesEncryptor> aes_;
    const CoderWatch watch_;
    ParallelDeflate deflate_;
    uLong crc_ = 0;
};

// An entry read whole into memory, coded beside others of its group.
struct HeldEntry {
    ZipRecord record;
    std::vector<std::byte> data;  // plain, then as stored
};

// Small files are read in order and held in groups, each group's entries
// coded (and encrypted) in parallel, then written in order; a file larger
// than a chunk ends the group and is streamed. Reads stay on this thread,
// so the stop flag and progress work as they do for one coder.
class ZipWriter {
public:
    ZipWriter(ArchiveFile& out, PackProgress& progress, const PackOptions& options)
        : out_(out), progress_(progress), options_(options), level_(static_cast<int>(options.effective_level())) {}

    Status add_folder(const PackEntry& entry) {
        const struct stat st = VT_TRY(platform::lstat_path(entry.source));
        HeldEntry& held = group_.emplace_back();
        ZipRecord& r = held.record;
        r.name = entry.name.ends_with('/') || entry.name.ends_with('\\') ? entry.name : entry.name + "/";
        r.mode = S_IFDIR | (st.st_mode & 0777);
        return prepare(r, st.st_mtim.tv_sec);
    }

    Status add_file(const PackEntry& entry) {
        ZipRecord r;
        r.name = entry.name;
        r.zip64 = entry.size >= zip32_limit;
        r.method = level_ == 0 ? method_stored : method_deflate;
        r.aes = options_.has_password();
        if (r.aes) r.flags |= flag_encrypted;
        auto reader = VT_TRY(open_source_file(progress_, entry.source));
        r.mode = S_IFREG | (reader.metadata().st_mode & 0777);
        VT_TRY(prepare(r, reader.metadata().st_mtim.tv_sec));

        // Held whole while it fits one chunk; one that grew past that is streamed.
        std::vector<std::byte> head;
        std::array<std::byte, read_size> buffer;
        for (;;) {
            size_t n = VT_TRY(reader.read(buffer));
            if (n == 0) {
                reader.note_if_changed(entry.source);
                return hold(std::move(r), std::move(head));
            }
            allocation_fault_point("pack_alloc");
            head.insert(head.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
            if (head.size() > deflate_chunk_size) break;
        }
        VT_TRY(write_group());
        VT_TRY(stream(std::move(r), head, reader));
        reader.note_if_changed(entry.source);
        return ok_status();
    }

    Status finish() {
        VT_TRY(write_group());
        const uint64_t cd_offset = out_.position();
        for (const ZipRecord& r : records_) VT_TRY(out_.write(central_header(r)));
        return out_.write(end_records(records_.size(), cd_offset, out_.position() - cd_offset));
    }

private:
    static constexpr size_t group_limit = 64 << 20;

    Status prepare(ZipRecord& r, time_t mtime) {
        if (!names_.insert(r.name).second) return invalid_zip(fmt::format("Duplicate filename: {}", utf8_lossy(r.name)));
        if (!is_valid_utf8(r.name)) r.flags = static_cast<uint16_t>(r.flags & ~flag_utf8);
        r.mtime = mtime;
        r.dos = dos_time_of(mtime);
        // The name and the extra fields share the local header's 64 KiB.
        if (r.name.size() + local_extra(r).size() > 0xFFFF)
            return invalid_zip(fmt::format("the name is too long: {}", utf8_lossy(r.name)));
        return ok_status();
    }

    Result<std::optional<WinZipAesEncryptor>> encryptor(const ZipRecord& r) const {
        if (!r.aes) return std::optional<WinZipAesEncryptor>();
        return std::optional(VT_TRY(WinZipAesEncryptor::start(std::as_bytes(std::span(*options_.password)), aes_256)));
    }

    Status hold(ZipRecord r, std::vector<std::byte> data) {
        r.uncompressed = data.size();
        r.crc = static_cast<uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(data.data()), data.size()));
        group_bytes_ += data.size();
        group_.push_back({std::move(r), std::move(data)});
        return group_bytes_ >= group_limit ? write_group() : ok_status();
    }

    // A held entry is at most one chunk, so the stop is read at least that often.
    Status code_held(HeldEntry& held) {
        ZipRecord& r = held.record;
        if (S_ISDIR(r.mode)) return ok_status();
        if (progress_.stop_requested()) return stopped();
        allocation_fault_point("pack_alloc");
        if (r.method == method_deflate) held.data = VT_TRY(deflate_whole(held.data, level_));
        auto aes = VT_TRY(encryptor(r));
        if (aes) {
            VT_TRY(aes->encrypt(held.data));
            auto code = VT_TRY(aes->finish());
            held.data.insert(held.data.begin(), aes->preamble().begin(), aes->preamble().end());
            held.data.insert(held.data.end(), std::as_bytes(std::span(code)).begin(), std::as_bytes(std::span(code)).end());
            r.crc = 0;  // AE-2
        }
        r.compressed = held.data.size();
        progress_.coded.fetch_add(r.uncompressed, std::memory_order_relaxed);
        return ok_status();
    }

    Status write_group() {
        std::vector<std::optional<EngineError>> failures(group_.size());
        tbb::parallel_for(size_t{0}, group_.size(), [&](size_t i) {
            Status coded = in_memory([&] { return code_held(group_[i]); });
            if (!coded) failures[i] = std::move(coded).error();
        });
        progress_.report();
        for (size_t i = 0; i < group_.size(); ++i) {
            if (failures[i]) return std::move(*failures[i]);
            ZipRecord& r = group_[i].record;
            r.offset = out_.position();
            VT_TRY(out_.write(local_header(r)));
            VT_TRY(out_.write(group_[i].data));
            records_.push_back(std::move(r));
        }
        group_.clear();
        group_bytes_ = 0;
        return ok_status();
    }

    // How far an entry's file is read: with ZIP64, to its end. Without, its
    // stored size (salt, verifier and code included) must stay below the
    // 32-bit mark. A file that grows is read as far as data that does not
    // compress keeps it there, or, when it was already larger when opened, as
    // far as that size, where an unchanged file would end.
    Result<uint64_t> read_limit(const ZipRecord& r, uint64_t opened) const {
        if (r.zip64) return UINT64_MAX;
        const uint64_t room = zip32_limit - 1 - (r.aes ? WinZipAesExtra{.strength = aes_256}.overhead() : 0);
        uint64_t safe = room;
        if (r.method == method_deflate) {
            const uint64_t worst = VT_TRY(deflate_bound(room, level_));
            safe = room - std::min(room, worst - room);
        }
        return std::clamp(opened, safe, room);
    }

    Status stream(ZipRecord r, std::span<std::byte> head, CountingReader& reader) {
        r.offset = out_.position();
        VT_TRY(out_.write(local_header(r)));
        StreamedData data(out_, r, VT_TRY(encryptor(r)), level_, {&progress_.stop, nullptr, &progress_.coded});
        VT_TRY(data.start());
        VT_TRY(data.add(head));
        std::array<std::byte, read_size> buffer;
        // A file that grows past the limit is stored as far as it and named as changed.
        const uint64_t limit = VT_TRY(read_limit(r, static_cast<uint64_t>(reader.metadata().st_size)));
        while (r.uncompressed < limit) {
            const size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), limit - r.uncompressed));
            size_t n = VT_TRY(reader.read(std::span(buffer).first(want)));
            if (n == 0) break;
            VT_TRY(data.add(std::span(buffer).first(n)));
        }
        VT_TRY(data.end());
        progress_.report();
        VT_TRY(out_.write_at(r.offset, local_header(r)));
        records_.push_back(std::move(r));
        return ok_status();
    }

    ArchiveFile& out_;
    PackProgress& progress_;
    const PackOptions& options_;
    const int level_;
    std::vector<ZipRecord> records_;
    std::unordered_set<std::string> names_;
    std::vector<HeldEntry> group_;
    size_t group_bytes_ = 0;
};

}  // namespace

Status write_zip(const std::vector<PackEntry>& entries, ArchiveFile& out, PackProgress& progress,
                 const PackOptions& options) {
    ZipWriter zip(out, progress, options);
    for (const PackEntry& entry : entries) VT_TRY(entry.is_dir ? zip.add_folder(entry) : zip.add_file(entry));
    return zip.finish();
}

}  // namespace vantrel
