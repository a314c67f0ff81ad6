// Journal: the persisted record of one in-place extraction, committed whole
// before any archive byte is given back, and its compact JSON form.
#pragma once

#include "core/journal/resume_record.h"
#include "core/result.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

// A link created after the extracted files; both paths relative to the output folder.
struct Link {
    std::string path;
    std::string target;
    bool hard = false;
    bool operator==(const Link&) const = default;
};

// Existing destination files at entry paths and what becomes of them.
struct Replace {
    bool moved = false;
    std::vector<std::string> keep;
    std::vector<std::string> both;
    bool operator==(const Replace&) const = default;
};

// The folders file's record count and CRC-32.
struct Saved {
    uint64_t count = 0;
    uint32_t crc = 0;
    bool operator==(const Saved&) const = default;
};

// One volume of the set and its size when the journal was created.
struct JournalPart {
    std::filesystem::path path;
    uint64_t size = 0;
    bool operator==(const JournalPart&) const = default;
};

// Archive bytes a restore is about to overwrite, kept to undo it.
struct RestoreRange {
    uint64_t offset = 0;
    std::vector<uint8_t> bytes;
    bool operator==(const RestoreRange&) const = default;
};

struct Journal {
    uint32_t version = 3;
    std::string format;
    std::vector<JournalPart> parts;
    uint64_t tail_start = 0;
    uint32_t tail_crc = 0;
    std::filesystem::path output;
    uint64_t total_size = 0;
    uint64_t committed_len = 0;
    std::vector<Link> links;
    std::optional<Resume> resume;
    bool done = false;
    std::optional<std::vector<RestoreRange>> restoring;
    bool keep = false;
    std::optional<Replace> replace;
    std::vector<std::string> case_folders;
    bool case_beyond_ascii = false;
    std::optional<Saved> folders;
    bool folders_left = false;
    std::optional<std::vector<std::string>> only;
    // ZIP names were read by ZipNameRule::Unix where that differs from the
    // flag-only rule of journals before it (format 10).
    bool unix_zip_names = false;
    // ZIP names made on Unix-like hosts kept their bytes where the Unix rule
    // reads them as CP437 (ZipNameRule::HostBytes, format 11).
    bool host_zip_names = false;
    bool operator==(const Journal&) const = default;
};

// The format number the journal's optional keys call for.
uint32_t journal_format_for(const Journal& journal);

// The journal's bytes; fails with "path contains invalid UTF-8 characters"
// when a volume's or the destination's path cannot be stored, returning no
// text. Entry names are kept as bytes (JsonWriter::path).
Result<std::string> serialize_journal(const Journal& journal);

// Reads a parsed JSON value as a Journal.
Result<Journal> read_journal(const JsonValue& value);
// Parses a JSON text as a Journal; only whitespace may follow it.
Result<Journal> deserialize_journal(std::string_view text);

}  // namespace vantrel
