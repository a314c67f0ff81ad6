// Shared by the 7z reader tests: a sink that keeps every entry's bytes, and
// the planner run over an archive on disk.
#pragma once

#include "core/archive/format.h"
#include "core/archive/sevenz/lzma2_pieces.h"
#include "core/archive/sevenz/sevenz_block_decoder.h"
#include "core/archive/sevenz/sevenz_format.h"
#include "core/archive/sevenz/sevenz_plan.h"
#include "core/archive/storage/volume_set.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vantrel::testing {

// A read of zero bytes marks the end. A read error goes to the caller, and the bytes gathered so
// far are dropped.
inline Result<std::string> read_all(ByteReader& data) {
    std::string bytes;
    std::string buf(65536, '\0');
    for (;;) {
        size_t n = VT_TRY(data.read(std::as_writable_bytes(std::span(buf))));
        if (n == 0) return bytes;
        // A read may fill only part of the buffer, so just the `n` bytes it returned are kept: the
        // last read of a 70000-byte entry cannot fill all 65536.
        bytes.append(buf.data(), n);
    }
}

// Reads each entry to its end; the first read error ends the part. Takes a
// part from several threads, as the extraction's sink does.
class CollectingSink final : public EntrySink {
public:
    std::map<std::string, std::string> contents;  // path -> bytes ("<folder>" for folders)

    // The data is read to its end even for a folder, so a read error shows there too. A path taken
    // twice keeps its later contents.
    Status take_entry(const PlanEntry& entry, ByteReader& data) override {
        std::string bytes = VT_TRY(read_all(data));
        contents[entry.path.generic_string()] = entry.kind.is_folder() ? "<folder>" : bytes;
        return ok_status();
    }
    // A sibling has a map of its own, so a thread can fill it without a lock; its entries reach
    // this sink only through `adopt`.
    std::unique_ptr<EntrySink> sibling() override { return std::make_unique<CollectingSink>(); }
    // A path present in both maps keeps the contents already here, since `merge` does not
    // overwrite.
    void adopt(EntrySink& sibling) override { contents.merge(dynamic_cast<CollectingSink&>(sibling).contents); }
    Result<std::unique_ptr<EntrySlices>> take_entry_slices(const PlanEntry& entry) override {
        return std::unique_ptr<EntrySlices>(std::make_unique<Slices>(*this, entry));
    }

private:
    class Slices final : public EntrySlices {
    public:
        // The buffer has the entry's full size from the start, so slices may arrive in any order.
        // A range no slice covers stays zero bytes and shows up when contents are compared. The
        // sink is held by reference and must outlive this object.
        Slices(CollectingSink& sink, const PlanEntry& entry)
            : sink_(sink), path_(entry.path.generic_string()), bytes_(entry.size, '\0') {}
        Status take_slice(uint64_t offset, ByteReader& data) override {
            // Reading happens before the lock is taken, so several threads can decode their slices
            // at once and wait only for the copy.
            std::string slice = VT_TRY(read_all(data));
            std::lock_guard lock(mutex_);
            // The first test keeps the subtraction from wrapping, and subtracting avoids an
            // overflowing `offset + slice.size()`. In a 100-byte entry, 20 bytes at offset 90 are
            // refused because only 10 remain.
            if (offset > bytes_.size() || slice.size() > bytes_.size() - offset)
                return error_msg_static("a slice beyond the file's end");
            bytes_.replace(offset, slice.size(), slice);
            return ok_status();
        }
        // A failed check is handed back and the path never enters the sink's contents. On success
        // the buffer is moved out, so no slice may follow.
        Status finish(Status checked) override {
            VT_TRY(std::move(checked));
            sink_.contents[path_] = std::move(bytes_);
            return ok_status();
        }

    private:
        CollectingSink& sink_;
        std::string path_;
        std::mutex mutex_;
        std::string bytes_;
    };
};

inline Result<OpenedArchive> plan_7z_file(const std::filesystem::path& archive,
                                          const std::optional<std::string>& password = std::nullopt) {
    auto set = std::make_shared<VolumeSet>(VT_TRY(discover_volumes(archive, ArchiveUse::Read)));
    return plan_7z(std::move(set), nullptr, password);
}

// The pieces a multi-threaded encoder cut the archive's first block into.
inline std::vector<Lzma2Piece> lzma2_pieces_of(const std::filesystem::path& archive) {
    // Each failure on the way yields an empty list rather than an error, so callers assert a
    // minimum count before they index into it.
    auto opened = plan_7z_file(archive);
    if (!opened) return {};
    const auto& format = dynamic_cast<const SevenZipFormat&>(*opened->reader);
    VolumeReader reader = open_volume_reader(format.volumes());
    auto ranges = sevenz_packed_ranges(format.header(), 0);
    if (!ranges || ranges->empty()) return {};
    // Only the first packed stream of block 0 is searched.
    auto pieces = find_lzma2_pieces(reader, (*ranges)[0].start, (*ranges)[0].size);
    return pieces ? std::move(*pieces) : std::vector<Lzma2Piece>();
}

// Every entry of every part through one EntryStreams.
inline Result<std::map<std::string, std::string>> extract_all(const OpenedArchive& opened, uint32_t threads = 1) {
    auto streams = VT_TRY(opened.reader->entry_streams(threads));
    CollectingSink sink;
    for (const Part& part : opened.parts) VT_TRY(streams->stream_part(part, sink));
    return sink.contents;
}

// What a tree on disk holds, in the sink's terms.
inline std::map<std::string, std::string> tree_contents(const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> out;
    for (auto& e : fs::recursive_directory_iterator(root)) {
        // Forward slashes make the keys match those of CollectingSink. `is_directory` and the read
        // both follow links, so a link to a file appears with its target's bytes.
        std::string key = e.path().lexically_relative(root).generic_string();
        out[key] = e.is_directory() ? "<folder>" : read_file(e.path());
    }
    return out;
}

// The braces send the output of the whole command list to /dev/null, not just that of its last
// command. The assertion leaves only this function; a caller that must stop as well wraps the call
// in ASSERT_NO_FATAL_FAILURE.
inline void run_in(const std::filesystem::path& dir, const std::string& command) {
    ASSERT_EQ(run_command("export LC_ALL=C.UTF-8; cd '" + dir.string() + "' && { " + command + "; } >/dev/null 2>&1"), 0) << command;
}

}  // namespace vantrel::testing
