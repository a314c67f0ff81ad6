#include "core/journal/journal_files.h"

#include "core/archive/storage/volume_names.h"
#include "core/archive/unsafe_path.h"
#include "core/journal/file_bytes.h"
#include "core/journal/journal_location.h"
#include "core/journal/json_reader.h"
#include "core/journal/json_writer.h"
#include "core/session/outputs_record.h"
#include "platform/file.h"
#include "platform/fs.h"

#include <fmt/format.h>

#include <algorithm>
#include <span>

namespace vantrel {
namespace {

using u128 = unsigned __int128;

// A stored path that must name something inside a folder: non-empty and of
// plain names only.
bool is_plain_relative(const std::string& path) { return !path.empty() && !is_unsafe_path(path); }

std::string show(const std::filesystem::path& path) { return path.native(); }

Result<uint32_t> read_versioned(const JsonValue& value) {
    if (value.type == JsonValue::Type::Array) {
        // The array form of a journal: its first value is the number.
        if (value.items.empty()) return json_invalid_length(0, "struct Versioned with 1 element");
        return read_u32(value.items[0]);
    }
    if (value.type != JsonValue::Type::Object) return json_invalid_type(value, "struct Versioned");
    for (const JsonMember& m : value.members)
        if (m.key == "version") return read_u32(m.value);
    return json_error("missing field `version`");
}

Result<uint32_t> versioned_of_file(const std::filesystem::path& path) {
    std::string text = VT_TRY(read_whole_file(path));
    JsonValue value = VT_TRY(parse_json(text));
    return read_versioned(value);
}

Result<std::string> marker_text(const JournalPaths& paths) {
    JsonWriter out;
    out.begin_object();
    out.key("split_zip");
    VT_TRY(out.string(paths.archive.native()));
    out.key("version");
    out.number(kSplitZipMarkerFormat);
    out.end_object();
    return out.take();
}

// Not "<marker>.tmp": that is the aside name of the journal of an extraction
// that opened the last part on its own, which may be at the marker's path.
std::filesystem::path marker_aside_path(const std::filesystem::path& marker) {
    return with_suffix(marker, "-marker.tmp");
}

// Whole or absent after a crash at any point, as every journal file is; a
// journal that appeared at its path meanwhile is never replaced.
Status write_marker(const std::filesystem::path& marker, std::string_view text) {
    return write_file_aside(marker, marker_aside_path(marker), is_split_zip_marker(marker), text);
}

// The names the journal's files are written under before their rename.
std::vector<std::filesystem::path> aside_paths(const JournalPaths& paths) {
    std::vector<std::filesystem::path> asides;
    for (const std::filesystem::path& path : {paths.journal, paths.tail, paths.folders})
        asides.push_back(with_suffix(path, ".tmp"));
    if (paths.marker) asides.push_back(marker_aside_path(*paths.marker));
    return asides;
}

bool present(const std::filesystem::path& path) { return platform::lstat_path(path).ok(); }

// Only those a crash left: a removal is a step of its own.
Status remove_aside_files(const JournalPaths& paths) {
    for (const std::filesystem::path& aside : aside_paths(paths))
        if (present(aside)) VT_TRY(remove_if_present(aside));
    return {};
}

// Copies the archive's end from `tail_start` to `target` a piece at a time (a
// ZIP's central directory of a million entries is tens of MiB); its CRC-32.
Result<uint32_t> save_tail(const VolumeSet& set, uint64_t tail_start, const std::filesystem::path& target) {
    const uint64_t end = recorded_length(set.list());
    if (tail_start > end)
        return format_error("the saved tail would start at {}, beyond the archive's end at {}", tail_start, end);
    const uint64_t size = end - tail_start;
    uint32_t crc = 0;
    VT_TRY(write_file_replacing_by(target, [&](platform::File& file, const std::string& writing) -> Status {
        VolumeReader reader = open_volume_reader(set, tail_start);
        std::string piece(static_cast<size_t>(std::min<uint64_t>(size, uint64_t{1} << 20)), '\0');
        for (uint64_t at = 0; at < size;) {
            const auto bytes = std::span<char>(piece).first(static_cast<size_t>(std::min<uint64_t>(piece.size(), size - at)));
            VT_TRY(reader.read_exact(std::as_writable_bytes(bytes)));
            crc = crc32_of(std::string_view(bytes.data(), bytes.size()), crc);
            VT_TRY_CONTEXT(file.write_all_at(at, std::as_bytes(bytes)), writing);
            at += bytes.size();
        }
        return {};
    }));
    return crc;
}

// Whether the keys the journal holds fit its format number.
bool keys_fit_format(const Journal& j) {
    const uint32_t n = j.version;
    if (j.unix_zip_names != (n == 10) || j.host_zip_names != (n == 11)) return false;
    if (j.folders_left && !j.folders) return false;
    if (n <= 8 && j.only) return false;
    if (n <= 7 && j.folders) return false;
    if (n == 8 && !j.folders) return false;
    if (n == 7 && j.case_folders.empty()) return false;
    if (n <= 6) {
        if (!j.case_folders.empty() || j.case_beyond_ascii) return false;
        if (j.replace.has_value() != (n == 5 || n == 6)) return false;
        if (j.replace && (!j.replace->keep.empty() || !j.replace->both.empty()) != (n == 6)) return false;
        if (n <= 4 && j.keep != (n == 4)) return false;
    }
    if (n >= 8 && j.case_beyond_ascii && j.case_folders.empty()) return false;
    if (n == 9 || (n >= 10 && j.only)) {
        if (!j.keep || !j.only || j.only->empty()) return false;
        if (!std::all_of(j.only->begin(), j.only->end(), is_plain_relative)) return false;
    }
    return true;
}

bool paths_are_safe(const Journal& j) {
    if (has_unsafe_path(j.case_folders)) return false;
    if (j.replace) {
        for (const auto* list : {&j.replace->keep, &j.replace->both})
            if (!std::all_of(list->begin(), list->end(), is_plain_relative)) return false;
    }
    return true;
}

bool ascii_iequal(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

// Paths are bytes, so the first volume must match exactly. A later volume may
// have been found by its unique case-insensitive match in the folder and may
// be deleted by now, so its recorded name may differ in ASCII case from the
// generated one within the same folder.
bool part_matches(const std::filesystem::path& recorded, const std::filesystem::path& expected, size_t index) {
    if (recorded.native() == expected.native()) return true;
    return index > 0 && recorded.parent_path().native() == expected.parent_path().native() &&
           ascii_iequal(recorded.filename().native(), expected.filename().native());
}

// The archive is named by its folder's real path; an older journal may have
// recorded it through a link to that folder.
bool part_matches_resolved(const std::filesystem::path& recorded, const std::filesystem::path& expected,
                           size_t index) {
    return part_matches(recorded, expected, index) ||
           part_matches(platform::resolved_folder_of(recorded), expected, index);
}

bool belongs_to_archive(const Journal& j, const JournalPaths& paths) {
    const size_t n = j.parts.size();
    if (n == 0) return false;
    const bool split_zip = n >= 2 && is_split_zip_first_part(paths.archive);
    if ((j.format == "split-zip") != split_zip) return false;
    for (size_t i = 0; i < n; ++i) {
        auto name = volume_name_in_set(paths.archive, i, n);
        if (!name || !part_matches_resolved(j.parts[i].path, *name, i)) return false;
    }
    return true;
}

u128 parts_total(const Journal& j) {
    u128 total = 0;
    for (const JournalPart& part : j.parts) total += part.size;
    return total;
}

// A journal whose tail is gone cannot be resumed, and the way out depends on
// whether the archive is still whole.
EngineError missing_tail_error(const Journal& j, const JournalPaths& paths) {
    const bool released = !j.keep && (j.resume || u128(j.committed_len) < parts_total(j));
    const std::string files = j.folders && present(paths.folders)
                                  ? fmt::format("{} and {}", show(paths.journal), show(paths.folders))
                                  : show(paths.journal);
    if (!released)
        return format_error("{} is missing, so {} cannot be used. Nothing of {} was released: delete {} and run the "
                            "extraction again to start it from the beginning. Nothing was modified",
                            show(paths.tail), show(paths.journal), show(paths.archive), files);
    return format_error(
        "{} is missing, so {} cannot be used: the tail file holds the end of {} as it was when the extraction "
        "started, and the extraction has released part of the archive since. Put {} back and run the same command "
        "to resume. Without it nothing more can be extracted: deleting {} and what is left of the archive ends the "
        "extraction, and the files extracted so far stay in {}. Nothing was modified",
        show(paths.tail), show(paths.journal), show(paths.archive), show(paths.tail), files, show(j.output));
}

}  // namespace

Status remove_if_present(const std::filesystem::path& path) {
    Status removed = platform::remove_file(path);
    if (!removed && !removed.error().is_io(IoKind::NotFound))
        return std::move(removed).error().add_context(fmt::format("removing {}", show(path)));
    return {};
}

JournalPaths journal_paths(const std::filesystem::path& first_volume) {
    JournalPaths paths;
    paths.archive = first_volume;
    paths.journal = with_suffix(first_volume, ".vantrel");
    paths.tail = with_suffix(first_volume, ".vantrel-tail");
    paths.folders = with_suffix(first_volume, ".vantrel-folders");
    if (auto last = split_zip_last_part(first_volume)) paths.marker = with_suffix(*last, ".vantrel");
    return paths;
}

Result<Journal> create_journal_files(const JournalPaths& paths, const VolumeSet& set, JournalStart start) {
    std::optional<std::string> marker;
    if (start.format == "split-zip" && paths.marker) {
        VT_TRY(check_marker_conflict(paths));
        marker = VT_TRY(marker_text(paths));
    }
    std::optional<std::string> folders;
    if (!start.folders.empty()) folders = VT_TRY(serialize_folders(start.folders));

    Journal j;
    j.format = std::move(start.format);
    for (auto& [path, size] : volume_parts(set)) j.parts.push_back(JournalPart{std::move(path), size});
    j.tail_start = start.tail_start;
    j.output = std::move(start.output);
    j.total_size = start.total_size;
    j.committed_len = recorded_length(set.list());
    j.keep = start.keep;
    j.replace = std::move(start.replace);
    j.case_folders = std::move(start.case_folders);
    j.case_beyond_ascii = start.case_beyond_ascii;
    if (folders) j.folders = Saved{start.folders.size(), crc32_of(*folders)};
    j.only = std::move(start.only);
    j.unix_zip_names = start.unix_zip_names;
    j.host_zip_names = start.host_zip_names;
    j.version = journal_format_for(j);
    // Every refusal comes before anything is written: the text is made once
    // before the tail is copied, which gives its CRC-32.
    VT_TRY(serialize_journal(j));

    // A journal that was there already is not this start's to remove.
    const Result<bool> journal_there = platform::path_exists(paths.journal);
    const bool journal_was_there = !journal_there || *journal_there;
    Status written = [&]() -> Status {
        VT_TRY(make_journal_folders(paths));
        if (marker) VT_TRY(write_marker(*paths.marker, *marker));
        j.tail_crc = VT_TRY(save_tail(set, start.tail_start, paths.tail));
        std::string journal_text = VT_TRY(serialize_journal(j));
        if (folders) VT_TRY(write_file_replacing(paths.folders, *folders));
        return write_file_replacing(paths.journal, journal_text);
    }();
    if (!written) {
        // A journal is whole or gone: one renamed in place before the failing
        // step (its folder's sync) goes first, and only once it is gone do the
        // files it names go, which without it describe nothing.
        if (!journal_was_there && !remove_if_present(paths.journal).ok()) return std::move(written).error();
        if (marker) (void)remove_if_present(*paths.marker);
        (void)remove_if_present(paths.tail);
        if (folders) (void)remove_if_present(paths.folders);
        if (!journal_was_there) remove_emptied_journal_folders(paths);
        return std::move(written).error();
    }
    return j;
}

Status save_journal(const Journal& journal, const JournalPaths& paths) {
    std::string text = VT_TRY(serialize_journal(journal));
    return write_file_replacing(paths.journal, text);
}

Result<LoadedJournal> load_journal(const JournalPaths& paths) {
    const std::string journal_path = show(paths.journal);
    const std::string damaged_line = fmt::format("{} is damaged", journal_path);
    std::string text =
        VT_TRY_CONTEXT(read_whole_file(paths.journal), fmt::format("reading {}", journal_path));
    JsonValue value = VT_TRY_CONTEXT(parse_json(text), damaged_line);
    const uint32_t version = VT_TRY_CONTEXT(read_versioned(value), damaged_line);
    if (version == kSplitZipMarkerFormat)
        return format_error(
            "{} marks {} as the last part of a split ZIP being extracted from its .z01 part. Open the .z01 part "
            "to continue that extraction, or delete {} if no extraction of it is in progress. Nothing was modified",
            journal_path, show(paths.archive), journal_path);
    if (version < 2 || version > 11)
        return format_error("{} was written by {} Vantrel version (journal format {}); complete the extraction "
                            "with that version",
                            journal_path, version > 11 ? "a newer" : "an older", version);
    Journal journal = VT_TRY_CONTEXT(read_journal(value), damaged_line);
    if (!keys_fit_format(journal) || !paths_are_safe(journal)) return error_msg(damaged_line);
    journal.version = journal_format_for(journal);
    // An older journal may name the destination through a link.
    if (!journal.output.empty()) journal.output = platform::resolved_path(journal.output);
    VT_TRY(check_journal_parts(journal, paths));

    // The tail stays in its file: a ZIP's central directory of a million
    // entries is tens of MiB, which a first run never holds either.
    auto tail_opened = TailFile::open(paths.tail);
    // The clean-up removes the tail first: a done journal without it has only the clean-up left.
    if (!tail_opened && journal.done && tail_opened.error().is_io(IoKind::NotFound))
        return LoadedJournal{std::move(journal), nullptr};
    if (!tail_opened && tail_opened.error().is_io(IoKind::NotFound)) return missing_tail_error(journal, paths);
    std::shared_ptr<const TailFile> tail_file =
        VT_TRY_CONTEXT(std::move(tail_opened), fmt::format("reading {}", show(paths.tail)));
    if (tail_file->crc32() != journal.tail_crc || u128(journal.tail_start) + tail_file->size() != parts_total(journal))
        return format_error("{} does not match its journal", show(paths.tail));
    auto tail = std::make_shared<SavedTail>();
    tail->start = journal.tail_start;
    tail->from_file = tail_file->size();
    tail->file = std::move(tail_file);
    return LoadedJournal{std::move(journal), std::move(tail)};
}

Status check_journal_parts(const Journal& journal, const JournalPaths& paths) {
    if (!belongs_to_archive(journal, paths)) {
        std::string files = journal.folders ? fmt::format("{}, {} and {}", show(paths.journal), show(paths.tail),
                                                          show(paths.folders))
                                            : fmt::format("{} and {}", show(paths.journal), show(paths.tail));
        return format_error("{} does not belong to {}, so it was not used and nothing was modified. If the archive "
                            "was moved during an extraction, move it back to resume; otherwise delete {}",
                            show(paths.journal), show(paths.archive), files);
    }
    if (journal.restoring) {
        const u128 total = parts_total(journal);
        for (const RestoreRange& range : *journal.restoring)
            if (u128(range.offset) + range.bytes.size() > total)
                return format_error("{} is damaged: it records bytes outside the archive. Nothing was modified",
                                    show(paths.journal));
    }
    for (const Link& link : journal.links)
        if (!is_plain_relative(link.path) || (link.hard && !is_plain_relative(link.target)))
            return format_error("{} is damaged: it records a link outside the output folder. Nothing was modified",
                                show(paths.journal));
    return {};
}

bool is_split_zip_marker(const std::filesystem::path& path) {
    auto version = versioned_of_file(path);
    return version && *version == kSplitZipMarkerFormat;
}

Status check_marker_conflict(const JournalPaths& paths) {
    if (!paths.marker) return {};
    const std::filesystem::path& marker = *paths.marker;
    auto st = platform::lstat_path(marker);
    if (!st) {
        if (st.error().is_io(IoKind::NotFound)) return {};
        return std::move(st).error().add_context(fmt::format("reading {}", show(marker)));
    }
    if (is_split_zip_marker(marker)) return {};
    std::filesystem::path zip = marker;
    zip.replace_extension();
    return format_error("{} already has an extraction in progress that opened it on its own, and {} is its journal. "
                        "To resume that one, move the other parts of the split ZIP out of the folder and open {}; or "
                        "delete {} if no extraction of it is in progress. Nothing was modified",
                        show(zip), show(marker), show(zip), show(marker));
}

Status remove_split_zip_marker(const JournalPaths& paths) {
    if (!paths.marker || !is_split_zip_marker(*paths.marker)) return {};
    return remove_if_present(*paths.marker);
}

std::vector<std::filesystem::path> aside_files_present(const JournalPaths& paths) {
    std::vector<std::filesystem::path> found;
    for (const std::filesystem::path& aside : aside_paths(paths))
        if (present(aside)) found.push_back(aside);
    return found;
}

Status remove_journal_files(const JournalPaths& paths) {
    // The journal is what a rerun acts on, so it goes last. A done journal
    // without its tail tells the rerun that only this clean-up was left,
    // which writes nothing in the destination and needs no outputs record.
    VT_TRY(remove_if_present(paths.tail));
    VT_TRY(remove_if_present(paths.folders));
    VT_TRY(remove_aside_files(paths));
    VT_TRY(remove_split_zip_marker(paths));
    remove_output_record(paths.archive);
    VT_TRY(remove_if_present(paths.journal));
    remove_emptied_journal_folders(paths);
    return {};
}

Result<bool> remove_completed_leftovers(const JournalPaths& paths) {
    auto gone = [](const std::filesystem::path& path) {
        auto st = platform::lstat_path(path);
        return !st && st.error().is_io(IoKind::NotFound);
    };
    if (!gone(paths.archive) || !gone(paths.journal)) return false;
    if (gone(paths.tail) && gone(paths.folders)) return false;
    VT_TRY(remove_if_present(paths.tail));
    VT_TRY(remove_if_present(paths.folders));
    VT_TRY(remove_aside_files(paths));
    VT_TRY(remove_split_zip_marker(paths));
    remove_output_record(paths.archive);
    remove_emptied_journal_folders(paths);
    return true;
}

}  // namespace vantrel
