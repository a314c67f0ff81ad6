#include "core/journal/file_bytes.h"

#include "platform/file.h"
#include "platform/fs.h"

#include <fmt/format.h>
#include <zlib.h>

#include <algorithm>
#include <span>

namespace vantrel {

std::filesystem::path with_suffix(const std::filesystem::path& path, std::string_view suffix) {
    std::string name = path.native();
    name += suffix;
    return std::filesystem::path(std::move(name));
}

uint32_t crc32_of(std::string_view bytes, uint32_t start) {
    uLong crc = start;
    const auto* p = reinterpret_cast<const Bytef*>(bytes.data());
    size_t left = bytes.size();
    while (left > 0) {  // zlib counts in uInt
        uInt n = static_cast<uInt>(std::min<size_t>(left, size_t{1} << 30));
        crc = crc32(crc, p, n);
        p += n;
        left -= n;
    }
    return static_cast<uint32_t>(crc);
}

Result<std::string> read_whole_file(const std::filesystem::path& path) {
    platform::File file = VT_TRY(platform::File::open_read(path));
    uint64_t size = VT_TRY(file.size());
    std::string bytes(static_cast<size_t>(size), '\0');
    size_t got = VT_TRY(file.read_full_at(0, std::as_writable_bytes(std::span<char>(bytes))));
    bytes.resize(got);
    return bytes;
}

namespace {

// Writes the bytes to `aside` (created new; a stale one from a crash is
// removed first), syncs it, gives it the target's name (over the target with
// `replace`, else only where none is there) and syncs the folder.
Status write_aside_then_name(const std::filesystem::path& target, const std::filesystem::path& aside, bool replace,
                             const FileWriting& write) {
    if (Status removed = platform::remove_file(aside); !removed && !removed.error().is_io(IoKind::NotFound))
        return std::move(removed).error().add_context(fmt::format("removing {}", aside.native()));
    platform::File file =
        VT_TRY_CONTEXT(platform::File::create_new(aside, 0666), fmt::format("creating {}", aside.native()));
    const std::string writing = fmt::format("writing {}", aside.native());
    Status written = [&]() -> Status {
        VT_TRY(write(file, writing));
        VT_TRY_CONTEXT(file.sync(), writing);
        VT_TRY_CONTEXT(file.close(), writing);
        if (replace)
            VT_TRY_CONTEXT(platform::rename_replace(aside, target), fmt::format("replacing {}", target.native()));
        else
            VT_TRY_CONTEXT(platform::move_noreplace(aside, target), fmt::format("creating {}", target.native()));
        return {};
    }();
    if (!written) {
        // The file made here is of no use half written, and on a full disk it is in the way.
        (void)platform::remove_file(aside);
        return written;
    }
    // Later steps rely on the rename (a journal commit precedes any release of
    // archive space), so the folder entry must reach the disk too.
    VT_TRY_CONTEXT(platform::sync_parent(target), fmt::format("replacing {}", target.native()));
    return {};
}

FileWriting writing_bytes(std::string_view bytes) {
    return [bytes](platform::File& file, const std::string& writing) -> Status {
        VT_TRY_CONTEXT(file.write_all_at(0, platform::as_bytes(bytes)), writing);
        return {};
    };
}

}  // namespace

Status write_file_replacing_by(const std::filesystem::path& target, const FileWriting& write) {
    return write_aside_then_name(target, with_suffix(target, ".tmp"), true, write);
}

Status write_file_aside(const std::filesystem::path& target, const std::filesystem::path& aside, bool replace,
                        std::string_view bytes) {
    return write_aside_then_name(target, aside, replace, writing_bytes(bytes));
}

Status write_file_replacing(const std::filesystem::path& target, std::string_view bytes) {
    return write_file_replacing_by(target, writing_bytes(bytes));
}

}  // namespace vantrel
