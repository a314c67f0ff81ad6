/*
 * Names an archive's format from its content, never from its file name. The first bytes of the
 * file are compared with known signatures; a compressed stream is reported only when a probe over
 * its volume set finds a tar inside, and a plain ZIP only when an end record is found near the end
 * of the file. Failures to open or read count as no format, so callers of detect_archive_format
 * get no error to handle.
 */
#include "core/archive/format_detection.h"

#include "core/archive/storage/volume_reader.h"
#include "core/archive/tar_probes.h"
#include "core/archive/targz/gzip_stream.h"
#include "platform/file.h"
#include "platform/fs.h"

#include <cerrno>
#include <span>
#include <string>

namespace vantrel {
namespace {

// One tar header block, which is also enough for the signatures compared below.
constexpr size_t probe_size = 512;

// The first up to 512 bytes of a regular file; none for a link, a folder, any
// other special file (a FIFO would block) or a read failure.
std::optional<std::string> read_file_start(const std::filesystem::path& path) {
    // lstat does not follow links, and the type is checked before opening because the open itself
    // could block.
    Result<struct stat> st = platform::lstat_path(path);
    if (!st.ok() || !S_ISREG(st->st_mode)) return std::nullopt;
    Result<platform::File> file = platform::File::open_read(path);
    if (!file.ok()) return std::nullopt;
    std::string start(probe_size, '\0');
    size_t filled = 0;
    // A read may return fewer bytes than asked for, so reading goes on until the buffer is full or
    // the file ends.
    while (filled < start.size()) {
        std::span<std::byte> rest(reinterpret_cast<std::byte*>(start.data()) + filled, start.size() - filled);
        Result<size_t> got = file->read_at(filled, rest);
        if (!got.ok()) {
            if (got.error().sys_code() == EPIPE) break;  // counts as the end
            return std::nullopt;
        }
        if (*got == 0) break;
        filled += *got;
    }
    // Drops the zero padding of a short file, so that the size checks in the caller see the real
    // byte count.
    start.resize(filled);
    return start;
}

// substr clamps to the length available, so input shorter than the magic compares unequal.
bool starts_with(std::string_view bytes, std::string_view magic) { return bytes.substr(0, magic.size()) == magic; }

// Runs a probe over the volume set that the path begins; any failure is none.
template <typename Probe>
std::optional<std::string_view> if_set_holds_tar(const std::filesystem::path& path, std::string_view format,
                                                 Probe probe) {
    Result<VolumeSet> set = discover_volumes(path, vantrel::ArchiveUse::Read);
    if (!set.ok()) return std::nullopt;
    Result<bool> holds = probe(*set);
    if (holds.ok() && *holds) return format;
    return std::nullopt;
}

}  // namespace

// The length checks rise from 2 to 6 bytes around the signatures, so start[0] and substr(1, 3)
// below stay in range and a tiny file ends in none.
std::optional<std::string_view> detect_archive_format(const std::filesystem::path& path) {
    std::optional<std::string> read = read_file_start(path);
    if (!read || read->size() < 2) return std::nullopt;
    std::string_view start = *read;

    if (start.size() >= 6) {
        if (starts_with(start, "7z\xbc\xaf\x27\x1c")) return "7z";
        if (starts_with_ustar_header(start)) return "tar";
        // The length is given because the magic ends in a NUL, where a view made from the bare
        // literal would stop. The literal is split so that the 7 is not read as part of the hex
        // escape.
        if (starts_with(start, std::string_view("\xfd" "7zXZ\0", 6)))
            return if_set_holds_tar(path, "tar.xz", [](const VolumeSet& set) -> Result<bool> {
                return xz_holds_tar(set);
            });
        if (starts_with(start, "Rar!\x1a\x07")) return "rar";
    }
    if (starts_with(start, "\x1f\x8b")) return if_set_holds_tar(path, "tar.gz", gzip_holds_tar);
    if (start.size() < 3) return std::nullopt;
    if (starts_with(start, "BZh")) return if_set_holds_tar(path, "tar.bz2", bzip2_holds_tar);
    if (start.size() < 4) return std::nullopt;
    bool zstd_frame = starts_with(start, "\x28\xb5\x2f\xfd");
    // The low four bits of the first byte are free: 0x53 & 0xf0 is 0x50, so 0x53 matches just as
    // 0x50 does.
    bool skippable_frame =
        (static_cast<unsigned char>(start[0]) & 0xf0) == 0x50 && start.substr(1, 3) == "\x2a\x4d\x18";
    if (zstd_frame || skippable_frame) return if_set_holds_tar(path, "tar.zst", zstd_holds_tar);
    // A split ZIP's first part: the spanning mark, then the first entry's header.
    if (starts_with(start, "PK\x07\x08PK\x03\x04")) return "split-zip";
    // An archive without entries starts directly with its end record, hence the second signature.
    if (starts_with(start, "PK\x03\x04") || starts_with(start, "PK\x05\x06"))
        return has_zip_end_record(path) ? std::optional<std::string_view>("zip") : std::nullopt;
    return std::nullopt;
}

// Decompresses from the start of the stream, up to one header block, and looks for the tar header
// there. Unlike the detection above, it returns read and decoding errors to its caller.
Result<bool> gzip_holds_tar(const VolumeSet& set) {
    GzipReader gzip =
        VT_TRY(resume_gzip_stream(open_volume_reader(set), recorded_length(set.list()), DeflatePoint{}));
    std::string start(probe_size, '\0');
    size_t filled = 0;
    while (filled < start.size()) {
        std::span<std::byte> rest(reinterpret_cast<std::byte*>(start.data()) + filled, start.size() - filled);
        size_t got = VT_TRY_CONTEXT(resume_deflate(gzip, rest), "reading the start of the compressed stream");
        if (got == 0) break;
        filled += got;
    }
    // A stream that decodes to fewer bytes is judged by those alone, without the padding.
    start.resize(filled);
    return starts_with_ustar_header(start);
}

bool has_zip_end_record(const std::filesystem::path& path) {
    constexpr uint64_t end_record_size = 22;
    // The end record closes the file except for a comment of at most 65535 bytes, so the last
    // 65557 bytes must contain its start.
    constexpr uint64_t search_size = 65535 + end_record_size;  // the largest comment and the record

    Result<platform::File> file = platform::File::open_read(path);
    if (!file.ok()) return false;
    Result<uint64_t> length = file->size();
    if (!length.ok() || *length < end_record_size) return false;
    // A file of 100000 bytes is searched from offset 34443; one of 65557 bytes or fewer is
    // searched whole, which also keeps the subtraction from wrapping.
    uint64_t from = *length > search_size ? *length - search_size : 0;
    std::string tail(*length - from, '\0');
    Result<size_t> got =
        file->read_full_at(from, std::span<std::byte>(reinterpret_cast<std::byte*>(tail.data()), tail.size()));
    if (!got.ok()) return false;
    tail.resize(*got);
    // Either the ordinary or the ZIP64 end record signature is enough, wherever it lies in the
    // tail.
    return tail.find("PK\x05\x06") != std::string::npos || tail.find("PK\x06\x06") != std::string::npos;
}

}  // namespace vantrel
