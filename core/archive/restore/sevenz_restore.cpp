// A 7z made whole again: a new header over the blocks whose packed streams
// lie wholly before the boundary, and a start header that points at it. The
// symbolic links that join it are one stored block at the boundary, their
// targets as its data, with Unix-extension attributes.
#include "core/archive/restore/restore_writer.h"
#include "core/archive/restore/sevenz_header_writer.h"
#include "core/archive/sevenz/sevenz_header.h"

#include <fmt/format.h>
#include <zlib.h>

namespace vantrel {
namespace {

// For a header that was read properly but whose blocks cannot be kept as they lie, as opposed to
// one that fails to parse.
EngineError layout_error() {
    return error_msg_static("the layout of this 7z archive cannot be restored. Run extract to complete the extraction");
}

// The reader gets the saved tail along with the volumes, so the usual parser can be used. Its
// errors gain a prefix here, while a failure to open the volumes is passed on unchanged.
Result<SevenZipHeader> read_saved_header(const VolumeList& volumes, const SavedTail& tail) {
    VolumeSet set = VT_TRY(open_volume_set(volumes, ArchiveUse::Read));
    VolumeReader reader(set, std::make_shared<const SavedTail>(tail));
    SevenZipFailure failure = SevenZipFailure::Damaged;
    auto header = parse_sevenz_archive(reader, nullptr, &failure);
    if (!header) return format_error("reading the saved 7z header: {}", header.error().full_text());
    return std::move(*header);
}

// Says that the high 16 bits of the attributes hold a Unix mode. With 0120777 (0xA1FF) a joining
// link gets 0xA1FF8020.
constexpr uint32_t unix_extension_attribute = 0x8000;
constexpr uint32_t archive_attribute = 0x20;

// The block of the joining links and its files, kept alive for the header writer.
struct JoiningBlock {
    SevenZipFolder folder;
    std::vector<SevenZipFile> files;
    std::vector<std::byte> data;
};

// Targets are laid end to end in link order, and the files are listed in the same order, since
// only the sizes separate them. Targets `a/b` and `lib` give 6 bytes of data, two files of size 3
// and one unpack size of 6. Without links the block has no files, and the caller leaves it out.
Result<JoiningBlock> joining_symlinks(const std::vector<PendingLink>& links) {
    VT_TRY(check_only_symbolic_links(links, "7z"));
    JoiningBlock block;
    for (const PendingLink& link : links) {
        SevenZipFile file;
        file.entry.name = link.path;
        file.entry.size = link.target.size();
        file.entry.attributes = (pending_symlink_mode << 16) | unix_extension_attribute | archive_attribute;
        file.has_data = true;
        // With a CRC on each file, data_checks asks for none on the block, so the folder's stays
        // unset.
        file.crc = static_cast<uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(link.target.data()), static_cast<uInt>(link.target.size())));
        block.files.push_back(std::move(file));
        const auto* bytes = reinterpret_cast<const std::byte*>(link.target.data());
        block.data.insert(block.data.end(), bytes, bytes + link.target.size());
    }
    block.folder.coders.push_back(SevenZipCoder{{std::byte{0}}, 1, {}});  // copy
    block.folder.packed_inputs = {0};
    block.folder.unpack_sizes = {block.data.size()};
    block.folder.unpack_streams = block.files.size();
    return block;
}

}  // namespace

Result<RestoreTail> restore_sevenz_tail(const VolumeList& volumes, const SavedTail& tail, uint64_t boundary,
                                        const std::vector<PendingLink>& links) {
    // Comes before the volumes are opened, so a hard link is refused without reading anything. The
    // blocks below point into `joining` and `header`, and both must stay unchanged until the new
    // header is written.
    const JoiningBlock joining = VT_TRY(joining_symlinks(links));
    const SevenZipHeader header = VT_TRY(read_saved_header(volumes, tail));
    if (header.pack_pos != 0) return layout_error();
    // Called only for the error it may return; the offsets are not used.
    VT_TRY(sevenz_pack_offsets(header.pack_layout()));

    // The leading packed streams that start before the boundary remain.
    uint64_t position = sevenz_start_header_size;
    // With sizes 100, 50 and 70 and a boundary of 182, the position goes 32, 132, 182 and two
    // streams remain. A boundary of 150 also ends at 182, which does not match: it cuts through a
    // stream, and the layout is refused. A boundary of 32 keeps no stream and is valid.
    size_t remaining_streams = 0;
    for (uint64_t size : header.pack_sizes) {
        if (position >= boundary) break;
        position += size;
        ++remaining_streams;
    }
    if (position != boundary) return layout_error();

    std::vector<SevenZipBlockFiles> blocks;
    std::vector<const SevenZipFile*> empty_files;
    for (size_t b = 0; b < header.folders.size(); ++b) {
        const SevenZipFolder& folder = header.folders[b];
        const uint64_t first = folder.first_pack_stream;
        const uint64_t count = folder.packed_inputs.size();
        // A block that starts past the remaining streams is dropped with its files. One with
        // several packed streams may also straddle the boundary, and half a block cannot be
        // unpacked.
        if (first >= remaining_streams) continue;
        if (first + count > remaining_streams) return layout_error();
        if (b >= header.folder_first_file.size())
            return format_error("writing the new 7z header: push_raw_block: block {} is missing from the stream map", b);
        SevenZipBlockFiles block;
        block.folder = &folder;
        block.pack_sizes.assign(header.pack_sizes.begin() + static_cast<ptrdiff_t>(first),
                                header.pack_sizes.begin() + static_cast<ptrdiff_t>(first + count));
        const uint64_t from = header.folder_first_file[b];
        const uint64_t files = header.folder_file_count[b];
        // Compared by subtraction, because `from + files` could overflow.
        if (from > header.files.size() || files > header.files.size() - from)
            return format_error("writing the new 7z header: push_raw_block: block {} lies past the end of any file", b);
        // Entries without data in the block's range are kept too, but move behind all files with
        // data.
        for (uint64_t f = from; f < from + files; ++f)
            (header.files[f].has_data ? block.files : empty_files).push_back(&header.files[f]);
        // The new header writes the number of files as the number of sub-streams and leaves the
        // last size to be derived, so a mismatch would assign data to the wrong files.
        if (block.files.size() != folder.unpack_streams)
            return format_error("writing the new 7z header: push_raw_block: block {} has {} entries for {} sub-streams",
                                b, block.files.size(), folder.unpack_streams);
        blocks.push_back(std::move(block));
    }
    // Last, because its data lies at the boundary, right behind the kept streams. Stored data has
    // the same size packed and unpacked.
    if (!joining.files.empty()) {
        SevenZipBlockFiles block;
        block.folder = &joining.folder;
        block.pack_sizes = {joining.data.size()};
        for (const SevenZipFile& file : joining.files) block.files.push_back(&file);
        blocks.push_back(std::move(block));
    }
    // The header follows the links' data: with a boundary of 182 and 6 bytes of targets it starts
    // at 188. The tail below is put together in that same order.
    auto written = write_sevenz_header(blocks, empty_files, boundary + joining.data.size());
    if (!written) return format_error("writing the new 7z header: {}", written.error().full_text());
    RestoreTail result;
    result.tail = joining.data;
    result.tail.insert(result.tail.end(), written->header.begin(), written->header.end());
    result.patches.push_back({0, std::move(written->start_header)});
    return result;
}

}  // namespace vantrel
