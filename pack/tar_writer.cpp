// tar.gz and tar.zst: GNU headers (a pax "path" record before a non-ASCII
// UTF-8 name, a GNU long-name record before a long one) over one compressed
// stream. A name that is not UTF-8 is stored as its bytes in the GNU fields,
// since a pax path is UTF-8 by definition.
#include "core/archive/tar/tar_header_writer.h"
#include "core/utf8.h"
#include "pack/compressed_sink.h"
#include "pack/write_archive.h"
#include "platform/fs.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <fmt/format.h>

namespace vantrel {
namespace {

// Large reads: every piece passes the checksum, the coder's hand-off and the
// progress report, each with a cost of its own per call.
constexpr size_t read_size = 128 * 1024;

bool has_non_ascii(std::string_view name) {
    return std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

Status put_header(CompressedSink& sink, const TarHeaderFields& fields) {
    std::vector<std::byte> records;
    if (has_non_ascii(fields.name) && is_valid_utf8(fields.name)) append_tar_pax_path(records, fields.name);
    if (tar_name_needs_long_record(fields.name)) append_tar_long_text(records, 'L', fields.name);
    const TarRecord header = tar_gnu_header(fields);
    records.insert(records.end(), header.begin(), header.end());
    return sink.write(records);
}

Status put_folder(CompressedSink& sink, const PackEntry& entry) {
    const struct stat st = VT_TRY(platform::lstat_path(entry.source));
    const std::string name = entry.name.ends_with('/') ? entry.name : entry.name + "/";
    return put_header(sink, {.typeflag = '5', .name = name, .mode = st.st_mode & 0777, .mtime = st.st_mtim.tv_sec});
}

// Exactly the header's size is stored, so the next header stays in place: a
// file that grew is stored as far as that size, and one that shrank is filled
// up with zeros. Either change, or a new modification time, is reported.
Status copy_data(CompressedSink& sink, CountingReader& reader, uint64_t size, PackProgress& progress,
                 const PackEntry& entry, std::span<std::byte> buffer) {
    uint64_t left = size;
    bool shrank = false;
    do {
        size_t want = static_cast<size_t>(std::min<uint64_t>(left, buffer.size()));
        if (shrank && progress.stop_requested()) return stopped();
        size_t n = shrank ? want : VT_TRY(reader.read(std::span(buffer).first(want)));
        if (n == 0 && want > 0) {
            shrank = true;
            std::fill(buffer.begin(), buffer.end(), std::byte{0});
            continue;
        }
        VT_TRY(sink.write(std::span(buffer).first(n)));
        left -= n;
    } while (left > 0);
    reader.note_if_changed(entry.source);
    static constexpr std::array<std::byte, tar_record_size> zeros{};
    const size_t tail = static_cast<size_t>(size % tar_record_size);
    if (tail != 0) VT_TRY(sink.write(std::span(zeros).first(tar_record_size - tail)));
    return ok_status();
}

// Passes the tar stream on and reports progress after each piece: the
// source bytes the compressor has finished, those read less what it holds.
class ReportingSink final : public CompressedSink {
public:
    ReportingSink(std::unique_ptr<CompressedSink> inner, PackProgress& progress)
        : inner_(std::move(inner)), progress_(progress) {}

    Status write(std::span<const std::byte> bytes) override {
        VT_TRY(inner_->write(bytes));
        report();
        return ok_status();
    }
    Status finish(const std::function<void()>&) override {
        VT_TRY(inner_->finish([this] { report(); }));
        report();
        return ok_status();
    }
    uint64_t accepted() const override { return inner_->accepted(); }
    uint64_t coded() const override { return inner_->coded(); }

private:
    void report() {
        const uint64_t held = accepted() - std::min(accepted(), coded());
        progress_.coded = progress_.done - std::min(progress_.done, held);
        progress_.report();
    }

    std::unique_ptr<CompressedSink> inner_;
    PackProgress& progress_;
};

Status put_file(CompressedSink& sink, PackProgress& progress, const PackEntry& entry, std::span<std::byte> buffer) {
    auto reader = VT_TRY(open_source_file(progress, entry.source));
    const struct stat& st = reader.metadata();
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    VT_TRY(put_header(sink, {.typeflag = '0', .name = entry.name, .size = size, .mode = st.st_mode & 0777,
                             .mtime = st.st_mtim.tv_sec}));
    return copy_data(sink, reader, size, progress, entry, buffer);
}

}  // namespace

Status write_tar(const std::vector<PackEntry>& entries, ArchiveFile& out, PackProgress& progress,
                 const PackOptions& options) {
    const int level = static_cast<int>(options.effective_level());
    const CoderWatch watch{&options.stop};
    ReportingSink sink(VT_TRY(options.format == PackFormat::TarZst ? zstd_sink(out, 2 * level + 1, watch)
                                                                   : gzip_sink(out, level, watch)),
                       progress);
    std::vector<std::byte> buffer(read_size);
    for (const PackEntry& entry : entries)
        VT_TRY(entry.is_dir ? put_folder(sink, entry) : put_file(sink, progress, entry, buffer));
    static constexpr std::array<std::byte, 2 * tar_record_size> end{};
    VT_TRY(sink.write(end));
    return sink.finish({});
}

}  // namespace vantrel
