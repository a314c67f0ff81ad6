/*
 * Hands the walked entries to the writer for the chosen format, which updates one progress state
 * made here for the run, and maps formats to file extensions.
 */
#include "pack/write_archive.h"

#include "pack/out_of_memory.h"

namespace vantrel {

std::string_view pack_extension(PackFormat format) {
    switch (format) {
        case PackFormat::Zip: return "zip";
        case PackFormat::SevenZ: return "7z";
        case PackFormat::TarGz: return "tar.gz";
        case PackFormat::TarZst: return "tar.zst";
    }
    // A value no case names gets the zip extension here, while write_format fails for it.
    return "zip";
}

namespace {

Status write_format(const std::vector<PackEntry>& entries, ArchiveFile& out, PackProgress& state,
                    const PackOptions& options) {
    switch (options.format) {
        case PackFormat::Zip: return write_zip(entries, out, state, options);
        case PackFormat::SevenZ: return write_sevenz(entries, out, state, options);
        // Both tar formats share one writer, which reads options.format again to pick gzip or
        // zstd.
        case PackFormat::TarGz:
        case PackFormat::TarZst: return write_tar(entries, out, state, options);
    }
    return error_msg_static("unknown archive format");
}

}  // namespace

Status write_archive(const std::vector<PackEntry>& entries, uint64_t total, ArchiveFile& out,
                     const PackOptions& options, const PackProgressCallback& progress,
                     std::vector<std::filesystem::path>* changed) {
    PackProgress state{options.stop, 0, total, progress};
    // The writers' own threads keep what they throw; this holds the rest.
    Status written = in_memory([&] { return write_format(entries, out, state, options); });
    // Done before the status is returned, so a failed or stopped run still hands over the files
    // noted so far, replacing the caller's previous list.
    if (changed) *changed = std::move(state.changed);
    return written;
}

}  // namespace vantrel
