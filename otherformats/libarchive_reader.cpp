/*
 * Probes, lists and tests archives without writing to disk, and derives output names, free space
 * and error kinds. Listing and testing each walk one reader forward, header by header, checking
 * the stop flag on the way and returning a Paused error once it is set. libarchive reports
 * failures as text, which is matched here to password errors that callers can then tell apart by
 * kind.
 */
#include "otherformats/libarchive_reader.h"

#include "core/archive/entry_paths.h"
#include "core/utf8.h"
#include "otherformats/libarchive_open.h"
#include "platform/fs.h"

#include <algorithm>
#include <system_error>

namespace vantrel::otherformats {

namespace {

constexpr std::string_view wrong_password_text = "that password does not open this archive";
constexpr std::string_view password_needed_text = "this archive needs a password";

std::string slashed(const std::filesystem::path& path) {
    std::string text = utf8_lossy(path.string());
    // Replacing single bytes is sound in UTF-8, where no multi-byte character contains an ASCII
    // byte.
    for (char& c : text)
        if (c == '\\') c = '/';
    return text;
}

EngineError stop_error() { return EngineError(ErrorKind::Paused, "extraction stopped"); }

}  // namespace

LibarchiveFault libarchive_fault(const EngineError& error) {
    if (error.is(ErrorKind::WrongPassword)) return LibarchiveFault::WrongPassword;
    if (error.is(ErrorKind::PasswordNeeded)) return LibarchiveFault::PasswordNeeded;
    if (error.is(ErrorKind::Paused)) return LibarchiveFault::Stopped;
    return LibarchiveFault::Other;
}

EngineError unsupported_encryption_error() {
    return error_msg_static("the encryption of this archive is not supported");
}

EngineError libarchive_error_from_text(std::string text) {
    // Only the matching uses the lowered copy; an unrecognised message is passed on with its own
    // capitals. The tests run from narrow to broad, as the later words also occur in the earlier
    // messages.
    const std::string lower = ascii_lower(text);
    // "The archive header is encrypted, but currently not supported": no password ever opens it.
    if (lower.find("encrypted, but currently not supported") != std::string::npos)
        return unsupported_encryption_error();
    if (lower.find("incorrect passphrase") != std::string::npos || lower.find("wrong passphrase") != std::string::npos)
        return EngineError(ErrorKind::WrongPassword, std::string(wrong_password_text));
    // Must stay below the two tests above: "incorrect passphrase" also contains "passphrase" and
    // would be reported as a missing password.
    if (lower.find("passphrase") != std::string::npos || lower.find("encrypted") != std::string::npos)
        return EngineError(ErrorKind::PasswordNeeded, std::string(password_needed_text));
    return library_error(std::move(text));
}

// Drops the last extension only: "notes.txt.gz" gives "notes.txt". A leading dot does not count as
// one, so ".gz" stays ".gz", and a path without a file name gives "data".
std::string archive_stem(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    const size_t dot = name.rfind('.');
    std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    return stem.empty() ? std::string("data") : stem;
}

std::filesystem::path output_folder_beside(const std::filesystem::path& archive) {
    static constexpr std::string_view compressions[] = {".gz", ".bz2", ".xz", ".zst", ".lz4", ".lzma", ".lz", ".z"};
    const std::filesystem::path name = archive.filename();
    std::filesystem::path stem = name;
    std::string extension = stem.extension().string();
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (std::find(std::begin(compressions), std::end(compressions), extension) != std::end(compressions))
        stem = stem.stem();
    // "disc.iso" gives "disc", "data.cpio.gz" gives "data".
    stem = stem.stem();
    const std::string text = stem.string();
    std::filesystem::path folder = archive;
    // With no extension to drop, "backup" would name the archive itself, so it becomes
    // "backup-extract". The second test catches stems of dots and spaces: "..iso" leaves ".",
    // which would mean the parent folder.
    if (stem == name || text.find_first_not_of(". ") == std::string::npos) folder += "-extract";
    else folder.replace_filename(stem);
    return folder;
}

// Compares whole first components, so "a/x" and "a/y" match but "a/x" and "ab/y" do not. A lone
// top-level file also gives true. Paths must not be empty, because the first component is read
// unchecked.
bool single_top_level_name(const std::vector<LibarchiveEntry>& entries) {
    if (entries.empty()) return false;
    const std::filesystem::path first = *std::filesystem::path(entries.front().path).begin();
    return std::all_of(entries.begin(), entries.end(), [&](const LibarchiveEntry& entry) {
        return *std::filesystem::path(entry.path).begin() == first;
    });
}

bool probe_with_libarchive(const std::filesystem::path& path) {
    if (auto reader = open_libarchive(path, std::nullopt, false)) {
        struct archive_entry* entry = nullptr;
        if (!status_failed(archive_read_next_header(reader->get(), &entry))) return true;
    }
    auto reader = open_libarchive(path, std::nullopt, true);
    if (!reader) return false;
    struct archive* a = reader->get();
    bool filtered = false;
    // Code 0 is libarchive's "no filter" entry. A gzipped text file shows a non-zero code and
    // passes, while the same text uncompressed is also readable as raw but is turned down below.
    for (int i = 0; i < archive_filter_count(a) && !filtered; ++i) filtered = archive_filter_code(a, i) != 0;
    struct archive_entry* entry = nullptr;
    // A raw file behind no decompression is not an archive.
    return !status_failed(archive_read_next_header(a, &entry)) && filtered;
}

Result<std::vector<LibarchiveEntry>> list_with_libarchive(const std::filesystem::path& path,
                                                          const std::optional<std::string>& password,
                                                          const std::atomic<uint8_t>* stop) {
    ArchiveReader reader = VT_TRY(open_with_raw_retry(path, password));
    struct archive* a = reader.get();
    std::vector<LibarchiveEntry> entries;
    for (;;) {
        if (stop && stop->load() != 0) return stop_error();
        struct archive_entry* entry = nullptr;
        const int status = archive_read_next_header(a, &entry);
        // The list is handed over only here; a stop or a bad header further on returns an error in
        // place of the entries gathered so far.
        if (status == status_end) return entries;
        if (status_failed(status)) return libarchive_error(a);
        const bool raw = is_raw_format(a);
        // A raw stream stores no usable entry name, so the archive's own name stands in. An entry
        // whose name fails the path check is left out without failing the listing.
        auto safe = sanitize_entry_path(raw ? archive_stem(path) : entry_pathname(entry));
        if (!safe) continue;
        const auto type = archive_entry_filetype(entry);
        if (!raw && type != AE_IFDIR && type != AE_IFREG) continue;
        LibarchiveEntry listed;
        listed.path = slashed(*safe);
        listed.is_folder = !raw && type == AE_IFDIR;
        if (!listed.is_folder) {
            const la_int64_t size = archive_entry_size(entry);
            listed.size = size < 0 ? 0 : static_cast<uint64_t>(size);
        }
        if (archive_entry_mtime_is_set(entry)) listed.modified = archive_entry_mtime(entry);
        entries.push_back(std::move(listed));
    }
}

Result<uint64_t> test_with_libarchive(const std::filesystem::path& path, const std::optional<std::string>& password,
                                      const std::atomic<uint8_t>* stop, const LibarchiveProgress& progress) {
    std::error_code failure;
    const uint64_t total = std::filesystem::file_size(path, failure);
    if (failure) return io_error_context(failure.value(), "reading " + path.string());
    ArchiveReader reader = VT_TRY(open_with_raw_retry(path, password));
    struct archive* a = reader.get();
    uint64_t tested = 0;
    for (;;) {
        struct archive_entry* entry = nullptr;
        const int status = archive_read_next_header(a, &entry);
        if (status == status_end) return tested;
        if (status_failed(status)) return libarchive_error(a);
        // Regular files are 0x8000 and give 0 under this mask, as does an entry with no type.
        // Folders (0x4000) and symbolic links (0xA000, leaving 0x2000) are passed over and not
        // counted.
        if ((archive_entry_filetype(entry) & 0x7000) != 0) continue;
        VT_TRY(check_decryptable(a, entry));
        for (;;) {
            if (stop && stop->load() != 0) return stop_error();
            const void* block = nullptr;
            size_t length = 0;
            la_int64_t offset = 0;
            // The blocks are discarded; reading them to the end is the test, since it makes
            // libarchive decompress the data and report damage it finds.
            const int read = archive_read_data_block(a, &block, &length, &offset);
            if (read == status_end) break;
            if (status_failed(read)) return libarchive_error(a);
            if (progress) progress(consumed_bytes(a), total);
        }
        ++tested;
    }
}

// Climbs to the nearest existing ancestor, so a destination not yet created can be asked about:
// for "/a/b/c" with only "/a" present, "/a" is measured. A result of 0 can mean a full disk or a
// failed query.
uint64_t free_space_near(const std::filesystem::path& path) {
    std::filesystem::path at = platform::absolute_path(path);
    for (;;) {
        if (platform::stat_path(at)) break;
        // The root is its own parent, so without this test the climb would never end.
        if (at.parent_path() == at) return 0;
        at = at.parent_path();
    }
    auto free = platform::free_space(at);
    return free ? *free : 0;
}

}  // namespace vantrel::otherformats
