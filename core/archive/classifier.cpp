/*
 * Picks the planner for an archive and hands the volumes to it. open_archive_plan takes the format
 * from the hints when they name one, else recognises a split ZIP by its first volume, else lets
 * sniffed_format judge the leading bytes of the joined volumes and then the name. ZIP is the
 * answer for whatever matches nothing, and when its planner refuses a sniffed archive, a search
 * for an embedded RAR signature decides whether the RAR lister gets a try.
 */
#include "core/archive/classifier.h"

#include "core/archive/format_detection.h"
#include "core/archive/rar/rar_volume_set.h"
#include "core/archive/sevenz/sevenz_plan.h"
#include "core/archive/storage/volume_names.h"
#include "core/archive/tar/plain_tar.h"
#include "core/archive/tar_probes.h"
#include "core/archive/tarbz2/bzip2_probe.h"
#include "core/archive/tarbz2/tar_bz2_format.h"
#include "core/archive/targz/tar_gz_format.h"
#include "core/archive/tarxz/tar_xz_format.h"
#include "core/archive/tarzst/tar_zst_format.h"
#include "core/archive/zip/zip_plan.h"
#include "core/utf8.h"

#include <fmt/format.h>

#include <algorithm>
#include <initializer_list>
#include <string_view>

namespace vantrel {
namespace {

// A tar header block is 512 bytes, so the head can hold a whole first header; the longest
// signature compared below needs only 6.
constexpr size_t sniff_size = 512;

// The text without its first "." (from the left) that only digits follow.
std::string_view without_number_suffix(std::string_view name) {
    // For "data.tar.zst.002" the rests "tar.zst.002" and "zst.002" fail on their letters and dots,
    // then "002" passes and "data.tar.zst" is returned. Only one number goes: "a.1.2" becomes
    // "a.1".
    for (size_t dot = name.find('.'); dot != std::string_view::npos; dot = name.find('.', dot + 1)) {
        std::string_view rest = name.substr(dot + 1);
        // all_of is true for an empty range, so without the empty test a name ending in "." would
        // lose that dot.
        if (!rest.empty() && std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return name.substr(0, dot);
    }
    return name;
}

bool ends_with_any(std::string_view text, std::initializer_list<std::string_view> endings) {
    return std::any_of(endings.begin(), endings.end(), [&](std::string_view e) { return text.ends_with(e); });
}

// substr stops at the end of the text, so input shorter than the magic compares unequal instead of
// being read past its end.
bool starts_with(std::string_view bytes, std::string_view magic) { return bytes.substr(0, magic.size()) == magic; }

// Needs at least 4 bytes. It goes from the last byte down, so 28 B5 2F FD gives 0xFD2FB528; the
// cast to unsigned char keeps bytes from 0x80 up from being sign-extended over the others.
uint32_t le32(std::string_view bytes) {
    uint32_t v = 0;
    for (size_t i = 4; i-- > 0;) v = (v << 8) | static_cast<unsigned char>(bytes[i]);
    return v;
}

// Up to 512 bytes from the start of the joined volumes.
Result<std::string> read_head(const VolumeSet& volumes, size_t size = sniff_size) {
    VolumeReader reader = open_volume_reader(volumes);
    std::string head(size, '\0');
    size_t filled = 0;
    // A read may return less than asked, for instance at the end of a volume, so reading goes on
    // until the head is full or a read gives 0. An interrupted read is simply repeated.
    while (filled < head.size()) {
        std::span<std::byte> rest(reinterpret_cast<std::byte*>(head.data()) + filled, head.size() - filled);
        auto got = reader.read(rest);
        if (!got) {
            if (got.error().is_io(IoKind::Interrupted)) continue;
            return std::move(got).error();
        }
        if (*got == 0) break;
        filled += *got;
    }
    // Drops the unfilled zero bytes, so that the size tells callers how much the archive really
    // holds.
    head.resize(filled);
    return head;
}

// Without a journal: the signature first, then the name; anything else is
// left to the ZIP planner, which refuses what it cannot read.
// A self-extracting RAR is a program with the archive after it: nothing at its
// start says RAR, so it reaches the ZIP planner, whose refusal sends us looking
// for the signature the RAR reader also searches for.
bool holds_embedded_rar(const VolumeSet& volumes) {
    constexpr size_t search = 1 << 20;
    auto head = read_head(volumes, search);
    // The signature must lie wholly within the first MiB. These 6 bytes are common to the RAR 4
    // and RAR 5 signatures. A failed read counts as not found, which leaves the caller with the
    // ZIP planner's own error.
    return head && head->find(std::string_view("Rar!\x1a\x07", 6)) != std::string::npos;
}

// Tests run from firm evidence to weak: signatures first, then a name that says tar, then ZIP. An
// empty file has no signature, so its name alone decides.
Result<std::string_view> sniffed_format(const VolumeSet& volumes) {
    const std::string head = VT_TRY(read_head(volumes));
    const size_t n = head.size();
    const std::filesystem::path& first = first_volume_path(volumes);
    const std::string name = ascii_lower(utf8_lossy(first.native()));

    if (n >= 6 && starts_with(head, "7z\xbc\xaf\x27\x1c")) return std::string_view("7z");
    if (starts_with_ustar_header(head)) return std::string_view("tar");
    if (n >= 2 && starts_with(head, "\x1f\x8b")) {
        // The probe runs before the name is looked at, so its error ends the sniffing even for a
        // file named .tar.gz. The zstd branch asks the name first and may skip its probe.
        bool holds_tar = VT_TRY(gzip_holds_tar(volumes));
        if (name_says_tar_gz(name) || holds_tar) return std::string_view("tar.gz");
        return error_msg_static(
            "this is a gzip-compressed file that does not contain a tar archive. Only compressed tar archives "
            "(.tar.gz) can be extracted");
    }
    // The length is given because the signature ends in a NUL, at which a plain literal would be
    // cut. The literal is in two pieces because the 7 would otherwise be read as part of the hex
    // escape.
    if (n >= 6 && starts_with(head, std::string_view("\xfd" "7zXZ\0", 6))) return std::string_view("tar.xz");
    if (n >= 3 && starts_with(head, "BZh")) {
        auto start = bzip2_stream_prefix(volumes, sniff_size);
        if (!start) {
            EngineError error = std::move(start).error();
            // Running out of memory says nothing about the archive, so it goes back without the
            // advice to download again. Other failures except I/O errors are marked as damage
            // first.
            if (error.is(ErrorKind::OutOfMemory)) return error;
            if (!error.is(ErrorKind::Io)) error = damaged(std::move(error));
            return std::move(error).add_context(
                "checking the bzip2 archive (nothing was changed); if it is damaged, download it again");
        }
        if (starts_with_ustar_header(*start) || name_says_tar_bz2(utf8_lossy(first.filename().native())))
            return std::string_view("tar.bz2");
        return error_msg_static(
            "this is a bzip2-compressed file that does not contain a tar archive; the file was not changed. "
            "Decompress it with bzip2, or use a .tar.bz2 archive");
    }
    if (n >= 4) {
        uint32_t magic = le32(head);
        // Besides the zstd frame magic this takes the 16 magics of skippable frames, which may
        // come before the first compressed frame.
        if (magic == 0xFD2FB528 || (magic >= 0x184D2A50 && magic <= 0x184D2A5F)) {
            if (name_says_tar_zst(name) || VT_TRY(zstd_holds_tar(volumes))) return std::string_view("tar.zst");
            return error_msg_static(
                "this is a zstd-compressed file that does not contain a tar archive. Only compressed tar archives "
                "(.tar.zst) can be extracted");
        }
    }
    if (n >= 6 && starts_with(head, "Rar!\x1a\x07")) return std::string_view("rar");
    // Reached by a tar whose start has no ustar header, which only its name can identify.
    if (name_says_tar(name)) return std::string_view("tar");
    return std::string_view("zip");
}

}  // namespace

bool name_says_tar_gz(std::string_view path) {
    std::string lower = ascii_lower(path);
    std::string_view name = lower;
    // The second test accepts numbered volumes: "data.tgz.001" contains ".tgz.".
    for (std::string_view ending : {".tar.gz", ".tgz", ".taz"})
        if (name.ends_with(ending) || name.find(std::string(ending) + ".") != std::string_view::npos) return true;
    return false;
}

bool name_says_tar_bz2(std::string_view file_name) {
    std::string lower = ascii_lower(file_name);
    return ends_with_any(without_number_suffix(lower), {".tar.bz2", ".tbz2", ".tbz"});
}

bool name_says_tar_zst(std::string_view path) {
    std::string lower = ascii_lower(path);
    return ends_with_any(without_number_suffix(lower), {".tar.zst", ".tzst"});
}

bool name_says_tar(std::string_view path) {
    std::string lower = ascii_lower(path);
    std::string_view name = lower;
    return name.ends_with(".tar") || name.find(".tar.") != std::string_view::npos;
}

Result<OpenedArchive> open_archive_plan(std::shared_ptr<VolumeSet> volumes, const OpenHints& hints,
                                        const std::optional<std::string>& password) {
    std::string_view format;
    if (hints.format) {
        // The view points into hints or at a literal, both of which last until this function
        // returns.
        format = *hints.format;
    } else if (volumes->list().size() >= 2 && is_split_zip_first_part(first_volume_path(*volumes))) {
        // A lone .zip that is a split set's last part is the ZIP planner's to catch.
        format = "split-zip";
    } else {
        format = VT_TRY(sniffed_format(*volumes));
    }

    if (format == "zip") {
        // Passes the shared pointer without moving it, because the volumes are needed again if the
        // ZIP planner refuses them.
        auto zip = plan_zip(volumes, hints.saved_tail, password, hints.zip_names);
        // A format named by the hints is final: the RAR search follows only a ZIP guess that
        // failed.
        if (zip || hints.format || !holds_embedded_rar(*volumes)) return zip;
        auto rar = list_rar_volumes(std::move(volumes), false, password);
        // When the RAR lister fails as well, the ZIP planner's error is the one reported.
        return rar ? std::move(rar) : std::move(zip);
    }
    if (format == "split-zip") return plan_split_zip(std::move(volumes), hints.saved_tail, password, hints.zip_names);
    if (format == "7z") return plan_7z(std::move(volumes), hints.saved_tail, password);
    // The flag is true when the hints named the format and false when it was sniffed.
    if (format == "rar") return list_rar_volumes(std::move(volumes), hints.format.has_value(), password);
    if (format == "tar") return plan_tar(std::move(volumes), hints.saved_tail);
    // The compressed tar planners take the resume point, where the ZIP, 7z and plain tar planners
    // take the saved tail.
    if (format == "tar.gz") return plan_tar_gz(std::move(volumes), hints.resume);
    if (format == "tar.bz2") return plan_tar_bz2(std::move(volumes), hints.resume);
    if (format == "tar.xz") return plan_tar_xz(std::move(volumes), hints.resume);
    if (format == "tar.zst") return plan_tar_zst(std::move(volumes), hints.resume);
    // Every name sniffed_format returns is handled above, so only a name from the hints gets here.
    return format_error("unknown archive format '{}' in the journal", format);
}

}  // namespace vantrel
