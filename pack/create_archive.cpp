/*
 * Makes one new archive from a list of sources: the walk gathers the entries, their sizes are
 * summed, the file is created and written, and its final path and size go into the summary. What
 * can be refused from the options and entries alone is refused before any folder or file is made.
 * Once the file exists, a failed write or finish removes it.
 */
#include "pack/create_archive.h"

#include "core/shown_text.h"
#include "pack/archive_file.h"
#include "pack/out_of_memory.h"
#include "pack/source_walk.h"
#include "pack/write_archive.h"

#include <sys/stat.h>

#include <cerrno>
#include <fmt/format.h>

namespace vantrel {
namespace {

// Every source adds to one list, and the first that has no name or fails its walk ends the
// creation.
Result<std::vector<PackEntry>> walk_sources(const std::vector<std::filesystem::path>& sources,
                                            const std::filesystem::path& destination) {
    const auto key = DestinationKey::of(destination);
    std::vector<PackEntry> entries;
    for (const auto& source : sources) {
        auto name = source_name(source);
        if (!name) return format_error("{} has no name", path_text(source));
        VT_TRY(walk_source(source, *name, key, entries));
    }
    return entries;
}

// An error from finish comes back just like one from the writing, so the caller removes the file
// in both cases.
Status write_new_archive(const std::vector<PackEntry>& entries, uint64_t total, ArchiveFile& file,
                         const PackOptions& options, const PackProgressCallback& progress,
                         std::vector<std::filesystem::path>& changed) {
    VT_TRY(write_archive(entries, total, file, options, progress, &changed));
    return file.finish();
}

Result<PackSummary> make_archive(const std::vector<std::filesystem::path>& sources,
                                 const std::filesystem::path& destination, const PackOptions& options,
                                 const PackProgressCallback& progress) {
    if (options.has_password() && (options.format == PackFormat::TarGz || options.format == PackFormat::TarZst))
        return format_error("{} archives cannot be locked with a password", pack_extension(options.format));

    auto entries = VT_TRY(walk_sources(sources, destination));
    PackSummary summary;
    for (const PackEntry& entry : entries) {
        (entry.is_dir ? summary.folders : summary.files) += 1;
        // This sum is also the total that progress is measured against; folders add 0 to it.
        summary.total_bytes += entry.size;
    }
    // Folders alone are not enough: a selection of three empty folders gives folders = 3, files =
    // 0 and fails here.
    if (summary.files == 0) return error_msg_static("there is nothing to add");
    if (options.format == PackFormat::SevenZ) VT_TRY(check_sevenz_names(entries));

    // A bare name such as "a.zip" has no parent path, and there is nothing to create for it.
    if (destination.has_parent_path()) {
        std::error_code ec;
        std::filesystem::create_directories(destination.parent_path(), ec);
        if (ec) return io_error(ec.value());
    }
    auto file = ArchiveFile::create_new(destination, options.format);
    if (!file) return options.stop.load() ? stopped() : std::move(file).error();

    // Out of memory here is an error while the file can still be removed.
    Status written = in_memory(
        [&] { return write_new_archive(entries, summary.total_bytes, *file, options, progress, summary.changed_files); });
    if (!written) {
        file->remove_created();
        // The flag is read after the failure, so a stop hides whatever error the writers returned.
        if (options.stop.load()) return stopped();
        return std::move(written).error();
    }
    // Taken from the file because the name in use can differ from `destination`.
    summary.archive_path = file->path();
    struct stat st {};
    // The size is read only after finish has succeeded, when the archive is complete.
    if (::stat(summary.archive_path.c_str(), &st) != 0) return io_error(errno);
    summary.archive_size = static_cast<uint64_t>(st.st_size);
    return summary;
}

}  // namespace

Result<PackSummary> create_archive(const std::vector<std::filesystem::path>& sources,
                                   const std::filesystem::path& destination, const PackOptions& options,
                                   const PackProgressCallback& progress) {
    // The walk and the checks of a large selection hold memory too; nothing thrown leaves the creation.
    return in_memory([&] { return make_archive(sources, destination, options, progress); });
}

}  // namespace vantrel
