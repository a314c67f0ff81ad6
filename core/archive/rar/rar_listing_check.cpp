/*
 * Compares our entry list with UnRAR's listing, one entry at a time in the same order, and decides
 * whether the UnRAR in use can decode the entries. unrar_listing_check stops at the first
 * difference in name or header. unrar_decoder_refusal looks only at the entries' properties and
 * opens no archive.
 */
#include "core/archive/rar/rar_listing_check.h"

#include "core/archive/rar/rar_headers.h"
#include "core/archive/rar/unrar/builtin_unrar.h"
#include "core/archive/rar/unrar_archive.h"

namespace vantrel {
namespace {

EngineError name_differs(const RarEntry& entry, const std::string& reported) {
    return format_error(
        "UnRAR reads the name of '{}' differently ({}), so it cannot be extracted reliably. The archive was not "
        "modified",
        entry.name, reported);
}

EngineError needs_unrar(std::string what) {
    return unsupported(format_error(
        "{}, which needs the UnRAR library; it is not installed, so this archive cannot be extracted. Nothing was "
        "modified",
        what));
}

}  // namespace

Status unrar_listing_check(const std::filesystem::path& first_volume, const std::vector<RarEntry>& entries,
                           const std::optional<std::string>& password, const ReadProgress& progress) {
    auto archive = VT_TRY(open_unrar_archive(first_volume, RAR_OM_LIST, password, 0));
    for (size_t i = 0; i < entries.size(); ++i) {
        VT_TRY(check_planning_stop(progress));
        const RarEntry& entry = entries[i];
        if (i > 0) {
            // The listing stands at the previous entry's data, which has to be skipped before the
            // next header can be read; nothing precedes the first entry.
            if (int r = archive->process(RAR_SKIP); r != 0)
                return unrar_error_message(r, false).add_context("reading past a file").add_context(
                    "UnRAR could not list the set");
        }
        int r = archive->read_header();
        if (r == ERAR_END_ARCHIVE) return name_differs(entry, "missing");
        if (r != 0) return unrar_error_message(r, false).add_context("UnRAR could not list the set");
        const std::string name = archive->header_name();
        // The reported name is put in quotes, so a file really called missing reads differently
        // from the bare word used when the listing ends early.
        if (!rar_name_matches(entry, name)) return name_differs(entry, "'" + name + "'");
        if (!unrar_header_matches(*archive, entry))
            return format_error(
                "UnRAR reads the header of '{}' differently, so it cannot be extracted reliably. The archive was not "
                "modified",
                entry.name);
    }
    return ok_status();
}

std::optional<EngineError> unrar_decoder_refusal(const std::vector<RarEntry>& entries, bool solid, bool rar4) {
    // The limits below belong to the built-in decoder alone; with another UnRAR in use nothing is
    // refused here.
    if (!unrar_library().builtin) return std::nullopt;
    if (rar4 && solid) return needs_unrar("this RAR 4 archive is solid");
    for (const RarEntry& e : entries) {
        if (e.is_dir) continue;
        if (e.encrypted) return needs_unrar(fmt::format("'{}' is encrypted", e.name));
        if (e.algorithm > 0)
            return needs_unrar(fmt::format("'{}' is compressed with the newest RAR method", e.name));
        // The shift turns bytes into the megabytes shown: 134217728 >> 20 is 128.
        if (e.dictionary > builtin_unrar::max_dictionary)
            return needs_unrar(fmt::format("'{}' is compressed with a {} MB dictionary", e.name, e.dictionary >> 20));
    }
    return std::nullopt;
}

}  // namespace vantrel
