// The per-format reader a plan holds, and the objects its operations
// exchange with the engine. The engine sees an archive only through this
// interface once the classifier has opened it.
#pragma once

#include "core/engine/plan_types.h"
#include "core/result.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

class TarStreamOpener;

// A readable byte stream over one entry's decoded data: fills up to buf.size()
// bytes and returns the count, 0 only for an empty buffer or at the end.
class ByteReader {
public:
    virtual ~ByteReader() = default;
    virtual Result<size_t> read(std::span<std::byte> buf) = 0;
};

// The engine's receiver of a part's entries. An error ends the decoding of the
// part and is returned unchanged (the password proof stops with ProbeDone).
class EntrySlices;

class EntrySink {
public:
    virtual ~EntrySink() = default;
    virtual Status take_entry(const PlanEntry& entry, ByteReader& data) = 0;
    // take_entry for a file whose bytes a later check covers as well (a 7z
    // block's CRC-32 over files without one of their own): once written, it
    // waits under its working name for release_held.
    virtual Status take_held_entry(const PlanEntry& entry, ByteReader& data) { return take_entry(entry, data); }
    // Gives the files held so far their final names when `checked` passed,
    // and removes them all when it failed; `checked`, or a naming failure.
    virtual Status release_held(Status checked) { return checked; }

    // A decoder may feed one part from several threads, where the sink allows
    // it: each thread takes entries through a sibling of its own, and a file
    // whose data several threads decode arrives in slices. Null: this sink
    // takes entries in the part's order only.
    virtual std::unique_ptr<EntrySink> sibling() { return nullptr; }
    // Takes over what a sibling gathered (its links and held files);
    // siblings are adopted in part order.
    virtual void adopt(EntrySink& sibling) { (void)sibling; }
    // A regular file entry whose data comes in slices, or null for one the
    // sink passes over. Only sinks that give siblings are asked.
    virtual Result<std::unique_ptr<EntrySlices>> take_entry_slices(const PlanEntry& entry) {
        (void)entry;
        return std::unique_ptr<EntrySlices>();
    }
};

// One file entry's data taken in slices, from several threads at once. One
// left unfinished leaves nothing behind.
class EntrySlices {
public:
    virtual ~EntrySlices() = default;
    // Writes all of `data` at `offset` in the entry.
    virtual Status take_slice(uint64_t offset, ByteReader& data) = 0;
    // Completes the entry once every slice is taken: `checked` is the
    // decoder's verdict on the whole (a failure is returned with the entry's
    // context, and the file is not kept).
    virtual Status finish(Status checked) = 0;
};

// Decodes parts for one thread. Holds a reference to the ArchiveFormat that
// made it, so it must not outlive it.
class EntryStreams {
public:
    virtual ~EntryStreams() = default;
    // Calls the sink once per entry of the part, in the part's order, each time
    // with a reader limited to that entry's data (empty for entries without).
    virtual Status stream_part(const Part& part, EntrySink& sink) = 0;
    Status decode_part(const Part& part, EntrySink& sink) { return stream_part(part, sink); }
};

using PartDecoder = EntryStreams;

// Where the single entry of a part lies, for resuming inside it byte-exactly.
struct StoredRange {
    std::optional<uint32_t> crc32;  // absent for tar
    uint64_t start = 0;             // offset of the stored bytes in the joined stream
    uint64_t size = 0;              // length of the stored bytes
    bool deflated = false;          // one raw deflate stream rather than the data as is
    bool operator==(const StoredRange&) const = default;
};

// How a password is proved.
enum class PasswordCheck : uint8_t {
    DecodePrefix,  // decoding up to 64 MiB of the first encrypted part
    CheckValues,   // check values stored in the archive; check_password decides
    DecodeWhole,   // the first encrypted part decoded to its end
};

// Shared by the engine's threads: implementations keep no mutable state
// outside the objects they return.
class ArchiveFormat {
public:
    virtual ~ArchiveFormat() = default;

    // `threads` (at least 1) is the decoder thread budget of one EntryStreams.
    virtual Result<std::unique_ptr<EntryStreams>> entry_streams(uint32_t threads) const = 0;
    // Asked only for an unencrypted part holding one file entry. An error counts as none.
    virtual Result<std::optional<StoredRange>> stored_range(const Part& part) const {
        (void)part;
        return std::optional<StoredRange>();
    }
    // Present exactly when the archive is one compressed tar stream.
    virtual const TarStreamOpener* as_tar_stream() const { return nullptr; }
    // True when parts can only be decoded in one pass from the archive's start.
    virtual bool sequential_only() const { return false; }
    // Why the archive cannot be extracted in place at all: a lower-case
    // sentence without a final full stop.
    virtual std::optional<std::string> format_blocker() const { return std::nullopt; }
    virtual PasswordCheck password_probe_entry() const { return PasswordCheck::DecodePrefix; }
    // Called only after password_probe_entry answered CheckValues.
    virtual Status check_password() const { return ok_status(); }
};

// What the classifier returns.
struct OpenedArchive {
    std::vector<Part> parts;  // in archive order
    // One of "zip", "split-zip", "7z", "rar", "tar", "tar.gz", "tar.xz", "tar.bz2", "tar.zst".
    std::string_view format;
    std::unique_ptr<ArchiveFormat> reader;
    // Start of the index region: every byte from here to the end of the set.
    uint64_t tail_start = 0;
    // ZIP: some name reads differently under ZipNameRule::FlagOnly (the journal records it).
    bool names_beyond_flag_rule = false;
    // ZIP: some name reads differently under ZipNameRule::Unix (the journal records it).
    bool names_beyond_unix_rule = false;
};

// A reader over bytes held in memory (a symbolic link's target, say).
class MemoryReader final : public ByteReader {
public:
    explicit MemoryReader(std::span<const std::byte> bytes) : bytes_(bytes) {}
    Result<size_t> read(std::span<std::byte> buf) override {
        size_t n = std::min(buf.size(), bytes_.size() - pos_);
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(pos_), n, buf.begin());
        pos_ += n;
        return n;
    }

private:
    std::span<const std::byte> bytes_;
    size_t pos_ = 0;
};

// A reader with no data.
class EmptyReader final : public ByteReader {
public:
    Result<size_t> read(std::span<std::byte>) override { return size_t{0}; }
};

}  // namespace vantrel
