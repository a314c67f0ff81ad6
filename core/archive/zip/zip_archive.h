// The ZIP reader: reads a single-file ZIP's end records and central directory
// from a positioned reader into a shared entry table. Split sets reach it as
// a rebuilt single-part index placed over the joined volumes.
//
// Two modes. Checking: the recorded positions must hold (the central
// directory starts, with its signature, exactly where the end records say,
// and a ZIP64 locator leads to a ZIP64 end record). Lenient: a ZIP64 locator
// whose record cannot be found is passed over for the 32-bit end record, and
// the index is also looked for where it lies when every recorded offset is
// shifted by data placed before the archive (self-extracting files).
#pragma once

#include "core/archive/storage/volume_reader.h"
#include "core/archive/zip/cp437.h"
#include "core/result.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

enum class ZipOpenMode { Checking, Lenient };

// A modification time found in a central directory extra field.
struct ZipTimeField {
    enum class Kind { ExtendedTimestamp, Ntfs };
    Kind kind = Kind::ExtendedTimestamp;
    // Unix seconds for an extended timestamp, a FILETIME for an NTFS block;
    // none when the block carries no modification time.
    std::optional<uint64_t> mtime;
};

// What extraction, testing and resume read of an entry once planning is
// done; the table keeps one of these per entry and nothing larger.
struct ZipEntryRecord {
    uint64_t header_start = 0;  // local header, absolute in the reader's stream
    uint64_t compressed_size = 0;
    uint64_t uncompressed_size = 0;
    uint32_t crc32 = 0;
    uint16_t flags = 0;
    uint16_t method = 0;
    uint16_t dos_time = 0;  // ZipCrypto's check byte when the sizes follow the data

    bool encrypted() const { return (flags & 0x0001) != 0; }
};

// An entry as planning reads it: its record with what only planning needs.
struct ZipEntry : ZipEntryRecord {
    std::string_view name;  // as text, by the index's ZipNameRule
    uint16_t version_made_by = 0;
    uint16_t dos_date = 0;
    uint32_t external_attributes = 0;
    std::optional<uint64_t> extra_filetime;  // see zip_extra_filetime

    uint8_t host_system() const { return static_cast<uint8_t>(version_made_by >> 8); }
};

// The entry table, shared by every reader over the same archive. Records are
// fixed once read; data starts are filled in once, on first use. Names are
// kept only for the entries that opening can refuse by name.
class ZipIndex {
public:
    struct KeptName {
        size_t entry;
        size_t end;  // in the kept names' bytes
    };

    ZipIndex(std::vector<ZipEntryRecord> records, uint64_t cd_start, std::string kept_bytes,
             std::vector<KeptName> kept, bool names_beyond_flag_rule, bool names_beyond_unix_rule);

    size_t size() const { return records_.size(); }
    const ZipEntryRecord& record(size_t i) const { return records_[i]; }
    const std::vector<ZipEntryRecord>& records() const { return records_; }
    // The name of entry `i` when zip_entry_refusable holds for it, else empty.
    std::string_view kept_name(size_t i) const;
    uint64_t central_directory_start() const { return cd_start_; }
    // Some name reads differently under ZipNameRule::FlagOnly, so a journal
    // must record that the names were read by the Unix rule.
    bool names_beyond_flag_rule() const { return names_beyond_flag_rule_; }
    // Some name reads differently under ZipNameRule::Unix (a name from a
    // Unix-like host kept as bytes), so a journal must record that rule.
    bool names_beyond_unix_rule() const { return names_beyond_unix_rule_; }

    // Where entry `i`'s data begins, from the cache or its local header read
    // through `reader`. Threads asking at once wait for the first answer.
    Result<uint64_t> data_start(size_t i, VolumeReader& reader) const;
    // Reads every local header not read yet in the order they lie, a run of
    // neighbours at a time, and keeps their data starts. A header that cannot
    // be read is left for data_start, which reports it.
    void read_data_starts(VolumeReader& reader) const;

private:
    std::vector<ZipEntryRecord> records_;
    uint64_t cd_start_;
    std::string kept_bytes_;
    std::vector<KeptName> kept_;  // in entry order
    bool names_beyond_flag_rule_;
    bool names_beyond_unix_rule_;
    mutable std::mutex mutex_;
    // From each local header to its data; 0 until read (a header is at least 30 bytes).
    mutable std::vector<uint32_t> header_lengths_;
};

// What planning reads of an entry beyond its record; dropped with the archive.
struct ZipEntryDetails {
    uint64_t name_end = 0;        // in the archive's name bytes
    uint64_t extra_filetime = 0;  // 0 for none (no such time is 0)
    uint32_t external_attributes = 0;
    uint16_t version_made_by = 0;
    uint16_t dos_date = 0;
};

class ZipArchive {
public:
    // Reads the index through `source` (whose limit is the archive's end).
    static Result<ZipArchive> open(VolumeReader source, ZipOpenMode mode, ZipNameRule names = ZipNameRule::HostBytes);

    size_t size() const { return index_->size(); }
    ZipEntry entry(size_t i) const;
    uint64_t central_directory_start() const { return index_->central_directory_start(); }
    const std::shared_ptr<const ZipIndex>& index() const { return index_; }
    VolumeReader& source() { return source_; }

    Result<uint64_t> data_start(size_t i) { return index_->data_start(i, source_); }
    // The entry's name as a relative path ("/" and "\" separate, "." dropped,
    // ".." removes the component before it), or none for a NUL, a root or
    // drive prefix, a ".." with nothing to remove, or a component that cannot
    // be created. Empty for a name of separators and "." alone.
    std::optional<std::filesystem::path> safe_name(size_t i) const;

private:
    ZipArchive(VolumeReader source, std::shared_ptr<const ZipIndex> index, std::string names,
               std::vector<ZipEntryDetails> details);

    VolumeReader source_;
    std::shared_ptr<const ZipIndex> index_;
    std::string names_;
    std::vector<ZipEntryDetails> details_;
};

// The safe-name rule of ZipArchive::safe_name over a decoded name.
std::optional<std::filesystem::path> zip_safe_name(std::string_view name);

// The reader's own refusal of what it cannot read, "invalid ZIP archive: {}".
EngineError invalid_zip_archive(std::string_view reason);

}  // namespace vantrel
