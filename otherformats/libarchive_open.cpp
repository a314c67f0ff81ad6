/*
 * Sets up the libarchive readers that probing, listing, testing and extraction run on, and turns a
 * reader's error, entry name, format and position into the program's own types. The handle gets
 * its filters, formats and password first and the file last, because libarchive picks the filters
 * while opening. The caller owns the returned reader, which only moves forward.
 */
#include "otherformats/libarchive_open.h"

#include "core/out_of_memory.h"
#include "core/utf8.h"
#include "otherformats/libarchive_reader.h"

#include <fmt/format.h>

#include <cerrno>

namespace vantrel::otherformats {

namespace {

constexpr size_t read_block_size = 65536;

// archive_read_support_format_all less mtree, and less "empty", which takes
// any zero-byte file for an archive with nothing in it.
void enable_formats(struct archive* a) {
    archive_read_support_format_ar(a);
    archive_read_support_format_cpio(a);
    archive_read_support_format_lha(a);
    archive_read_support_format_tar(a);
    archive_read_support_format_xar(a);
    archive_read_support_format_warc(a);
    archive_read_support_format_7zip(a);
    archive_read_support_format_cab(a);
    archive_read_support_format_rar(a);
    archive_read_support_format_rar5(a);
    archive_read_support_format_iso9660(a);
    archive_read_support_format_zip(a);
}

// Whether a first header can be read with these settings.
bool first_header_reads(const std::filesystem::path& path, const std::optional<std::string>& password, bool raw) {
    auto reader = open_libarchive(path, password, raw);
    if (!reader) return false;
    struct archive_entry* entry = nullptr;
    // An end-of-archive status is not a failure, so an empty tar passes too. This reader has
    // already consumed its header and is dropped here, so the caller has to open the file again.
    return !status_failed(archive_read_next_header(reader->get(), &entry));
}

}  // namespace

Result<ArchiveReader> open_libarchive(const std::filesystem::path& path, const std::optional<std::string>& password,
                                      bool raw) {
    ArchiveReader reader(archive_read_new());
    if (!reader) return out_of_memory(decode_to_do);
    archive_read_support_filter_all(reader.get());
    enable_formats(reader.get());
    if (raw) archive_read_support_format_raw(reader.get());
    if (password) {
        // c_str() ends at the first NUL, so a password of "ab", NUL, "cd" would reach libarchive
        // as "ab".
        if (password->find('\0') != std::string::npos)
            return error_context_static(error_msg_static("the text holds a NUL byte"),
                                        "the password contains a NUL character");
        archive_read_add_passphrase(reader.get(), password->c_str());
    }
    if (archive_read_open_filename(reader.get(), path.c_str(), read_block_size) != ARCHIVE_OK) {
        if (archive_errno(reader.get()) == ENOMEM) return out_of_memory(decode_to_do);
        return library_error(fmt::format("{}: {}", path.string(), libarchive_error_text(reader.get())));
    }
    return reader;
}

Result<ArchiveReader> open_with_raw_retry(const std::filesystem::path& path,
                                          const std::optional<std::string>& password) {
    // The probe's answer is negated: a readable first header means raw is false. If the file
    // cannot be opened at all, the probe fails as well and this second open returns the error.
    return open_libarchive(path, password, !first_header_reads(path, password, false));
}

std::string libarchive_error_text(struct archive* a) {
    const char* text = archive_error_string(a);
    return text ? std::string(text) : std::string("unknown libarchive error");
}

EngineError libarchive_error(struct archive* a) {
    if (archive_errno(a) == ENOMEM) return out_of_memory(decode_to_do);
    return libarchive_error_from_text(libarchive_error_text(a));
}

std::string entry_pathname(struct archive_entry* entry) {
    if (const char* utf8 = archive_entry_pathname_utf8(entry)) return utf8;
    if (const char* native = archive_entry_pathname(entry)) return utf8_lossy(native);
    return {};
}

// libarchive knows the format only once a header has been read, so ask after
// archive_read_next_header.
bool is_raw_format(struct archive* a) { return archive_format(a) == raw_format_code; }

uint64_t consumed_bytes(struct archive* a) {
    // Index -1 means the filter nearest the file, so this counts compressed bytes and can be set
    // against the file's size on disk.
    const la_int64_t bytes = archive_filter_bytes(a, -1);
    return bytes < 0 ? 0 : static_cast<uint64_t>(bytes);
}

Status check_decryptable(struct archive* a, struct archive_entry* entry) {
    if (archive_entry_is_encrypted(entry) &&
        (archive_read_format_capabilities(a) & ARCHIVE_READ_FORMAT_CAPS_ENCRYPT_DATA) == 0)
        return unsupported_encryption_error();
    return ok_status();
}

}  // namespace vantrel::otherformats
