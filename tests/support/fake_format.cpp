/*
 * Answers the archive interfaces from a FakeArchive, which open_fake moves into a FakeFormat.
 * entry_streams gives out a FakeStreams, whose stream_part goes through a part's entries in order
 * and hands the sink a new FakeReader for each. The data is made up as it is read, so a long entry
 * costs no storage. FakeStreams and FakeReader only refer to the description inside the
 * FakeFormat, so the format must outlive them both.
 */
#include "support/fake_format.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace vantrel::testing {
namespace {

class FakeReader final : public ByteReader {
public:
    explicit FakeReader(const FakeStream& stream) : stream_(stream) {}
    Result<size_t> read(std::span<std::byte> buf) override {
        // With `fail` set, `length` plays no part: the data stops at `fail_at` and the error takes
        // the place of the end. For a buffer of 8, fail_at 10 gives 8 bytes, then 2, then the
        // error; length 10 without `fail` gives 8, 2, then 0 for the end.
        uint64_t end = stream_.fail ? stream_.fail_at : stream_.length;
        if (pos_ == end && stream_.fail) return stream_.fail();
        size_t n = static_cast<size_t>(std::min<uint64_t>(buf.size(), end - pos_));
        std::fill_n(buf.begin(), n, std::byte{'x'});
        pos_ += n;
        return n;
    }

private:
    const FakeStream& stream_;
    uint64_t pos_ = 0;
};

class FakeStreams final : public EntryStreams {
public:
    explicit FakeStreams(const std::map<std::string, FakeStream>& streams) : streams_(streams) {}
    Status stream_part(const Part& part, EntrySink& sink) override {
        // Static, since the reader keeps a reference to it rather than a copy.
        static const FakeStream empty;
        for (const PlanEntry& entry : part.entries) {
            auto found = streams_.find(entry.path.generic_string());
            FakeReader reader(found == streams_.end() ? empty : found->second);
            VT_TRY(sink.take_entry(entry, reader));
        }
        return ok_status();
    }

private:
    const std::map<std::string, FakeStream>& streams_;
};

}  // namespace

Result<std::unique_ptr<EntryStreams>> FakeFormat::entry_streams(uint32_t) const {
    // A set open_error may still answer nothing, and the streams then open as usual. It is asked
    // on each call, so it can fail one opening and let the next through.
    if (archive_.open_error)
        if (auto error = archive_.open_error()) return std::move(*error);
    return std::unique_ptr<EntryStreams>(std::make_unique<FakeStreams>(archive_.streams));
}

Result<std::optional<StoredRange>> FakeFormat::stored_range(const Part& part) const {
    auto found = archive_.stored_ranges.find(part.start);
    // A part without a range is a successful answer that holds nothing, not an error.
    if (found == archive_.stored_ranges.end()) return std::optional<StoredRange>();
    return std::optional(found->second);
}

Result<std::unique_ptr<TarWalker>> FakeFormat::open_walker(const std::optional<Resume>&) const {
    return error_msg_static("the fake format has no stream to walk");
}

OpenedArchive open_fake(FakeArchive archive) {
    // Read out before the archive is moved away below. The parts are copied because the FakeFormat
    // keeps its own description whole.
    std::vector<Part> parts = archive.parts;
    uint64_t tail_start = archive.tail_start;
    std::string_view format = archive.format;
    return OpenedArchive{std::move(parts), format, std::make_unique<FakeFormat>(std::move(archive)), tail_start};
}

std::shared_ptr<VolumeSet> sparse_volume_set(const std::filesystem::path& file, uint64_t length) {
    int fd = ::open(file.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(length)) != 0) throw std::runtime_error("cannot make " + file.string());
    ::close(fd);
    auto set = discover_volumes(file, ArchiveUse::Read);
    if (!set) throw std::runtime_error(set.error().full_text());
    return std::make_shared<VolumeSet>(std::move(set).value());
}

PlanEntry file_entry(std::string_view path, uint64_t size) {
    return PlanEntry{std::filesystem::path(path), EntryKind::File{}, 0644, size, std::nullopt};
}

PlanEntry folder_entry(std::string_view path) {
    return PlanEntry{std::filesystem::path(path), EntryKind::Folder{}, 0755, 0, std::nullopt};
}

PlanEntry symlink_entry(std::string_view path) {
    return PlanEntry{std::filesystem::path(path), EntryKind::Symlink{}, std::nullopt, 4, std::nullopt};
}

PlanEntry hard_link_entry(std::string_view path, std::string_view target) {
    return PlanEntry{std::filesystem::path(path), EntryKind::HardLink{std::filesystem::path(target)}, std::nullopt, 0,
                     std::nullopt};
}

Part make_part(uint64_t start, std::vector<PlanEntry> entries, uint64_t index, bool encrypted) {
    return Part{std::move(entries), start, index, encrypted};
}

std::vector<std::string> entry_paths(const Part& part) {
    std::vector<std::string> paths;
    for (const PlanEntry& entry : part.entries) paths.push_back(entry.path.generic_string());
    return paths;
}

}  // namespace vantrel::testing
