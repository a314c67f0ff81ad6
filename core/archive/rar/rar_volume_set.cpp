#include "core/archive/rar/rar_volume_set.h"

#include "core/archive/entry_paths.h"
#include "core/archive/rar/rar_format.h"
#include "core/archive/rar/rar_headers.h"
#include "core/archive/rar/rar_listing_check.h"
#include "core/archive/storage/volume_reader.h"

#include <algorithm>

namespace vantrel {
namespace {

constexpr uint64_t max_dictionary = 4294967296ULL;

RarEntry entry_from(const RarFileHeader& h) {
    RarEntry e;
    static_cast<RarFileInfo&>(e) = h;
    e.pieces.push_back(RarPiece{h.data_offset, h.packed_size});
    e.first_volume = e.last_volume = h.volume;
    return e;
}

Result<std::vector<RarEntry>> join_headers(const std::vector<RarFileHeader>& headers, bool resuming) {
    std::vector<RarEntry> entries;
    bool continues = false;
    for (const RarFileHeader& h : headers) {
        if (h.split_before) {
            if (!continues)
                return damaged(format_error(
                    "volume {} starts with the rest of '{}', but the volume before it does not end with its start",
                    h.volume + 1, h.name));
            RarEntry& e = entries.back();
            if (h.name != e.name || h.volume != e.last_volume + 1)
                return damaged(format_error("the volumes do not line up at '{}'", h.name));
            e.last_volume = h.volume;
            e.pieces.push_back(RarPiece{h.data_offset, h.packed_size});
        } else {
            if (continues) return damaged(format_error("the volumes do not line up before '{}'", h.name));
            entries.push_back(entry_from(h));
        }
        continues = h.split_after;
    }
    if (!resuming && continues) return damaged(error_msg_static("the last volume ends in the middle of a file; a volume is missing"));
    return entries;
}

Status refuse_unextractable(const std::vector<RarEntry>& entries) {
    for (const RarEntry& e : entries)
        if (e.link)
            return format_error("'{}' is a link or a file reference. RAR archives with links are not supported yet",
                                e.name);
    for (const RarEntry& e : entries)
        if (!e.version_ok)
            return format_error("'{}' is compressed with a RAR version this build of Vantrel cannot decode", e.name);
    for (const RarEntry& e : entries)
        if (e.dictionary > max_dictionary)
            return format_error(
                "'{}' is compressed with a {} GB dictionary, which needs that much memory to extract. Vantrel "
                "extracts RAR archives with dictionaries of up to 4 GB",
                e.name, e.dictionary >> 30);
    return ok_status();
}

}  // namespace

Result<PlanEntry> rar_entry_to_plan(const RarEntry& entry) {
    std::string name = entry.name;
    if (entry.backslash_is_literal) std::replace(name.begin(), name.end(), '\\', '_');
    auto path = sanitize_entry_path(name);
    if (!path) return outside_destination_error(entry.name);
    PlanEntry plan;
    plan.path = std::move(*path);
    plan.kind = entry.is_dir ? EntryKind(EntryKind::Folder{}) : EntryKind(EntryKind::File{});
    plan.mode = entry.unix_mode;
    plan.size = entry.is_dir ? 0 : entry.unpacked_size;
    plan.mtime = entry.modified;
    return plan;
}

Result<RarListing> read_rar_listing(const VolumeSet& volumes, uint64_t length, bool resuming,
                                    const std::optional<std::string>& password) {
    const VolumeList& list = volumes.list();
    VolumeReader reader = open_volume_reader(volumes);
    RarParseState state;
    const Volume* last = nullptr;
    for (size_t k = 0; k < list.size() && list[k].start < length; ++k) {
        const Volume& v = list[k];
        if (k > 0 && !state.more_volumes)
            return format_error(
                "{} follows the last volume of the set, so it belongs to another one. Move it out of the folder and "
                "try again",
                v.path.string());
        RarVolume volume{&reader, k, v.start, v.size, std::min(v.size, length - v.start)};
        auto parsed = parse_rar_headers(volume, password, state);
        if (!parsed) {
            EngineError error = std::move(parsed).error();
            const std::string where = fmt::format("reading {}", v.path.string());
            if (error.is(ErrorKind::WrongPassword) || error.is(ErrorKind::PasswordNeeded)) return error;
            if (error.is(ErrorKind::UnsupportedMessage)) return std::move(error).add_context(where);
            return damaged(std::move(error)).add_context(where);
        }
        last = &v;
    }
    if (!resuming && last && state.more_volumes)
        return format_error("{} is not the whole set: the last volume found says more follow. Put every volume in one folder",
                            last->path.string());
    RarListing listing;
    listing.entries = VT_TRY(join_headers(state.headers, resuming));
    listing.solid = state.solid || std::any_of(listing.entries.begin(), listing.entries.end(),
                                               [](const RarEntry& e) { return e.solid; });
    listing.rar4 = state.rar4;
    return listing;
}

Result<OpenedArchive> list_rar_volumes(std::shared_ptr<VolumeSet> volumes, bool resuming,
                                       const std::optional<std::string>& password) {
    const uint64_t length = VT_TRY_CONTEXT(measure_volume_set(*volumes), "reading the volumes");
    OpenedArchive opened;
    opened.format = "rar";
    opened.tail_start = length;
    if (volumes->list().empty() || length == 0) {
        if (!resuming) return format_error("{} is empty", first_volume_path(*volumes).string());
        opened.reader = std::make_unique<RarFormat>(std::vector<RarEntry>{}, password, std::move(volumes), false, false);
        return opened;
    }
    RarListing listing = VT_TRY(read_rar_listing(*volumes, length, resuming, password));
    VT_TRY(refuse_unextractable(listing.entries));
    if (auto refusal = unrar_decoder_refusal(listing.entries, listing.solid, listing.rar4)) return std::move(*refusal);
    // Names that would leave the destination are refused as such, before the
    // decoder's listing, which could only call them unreadable.
    const auto& entries = listing.entries;
    std::vector<PlanEntry> plan_entries;
    for (const RarEntry& e : entries) plan_entries.push_back(VT_TRY(rar_entry_to_plan(e)));
    VT_TRY(unrar_listing_check(first_volume_path(*volumes), entries, password, *volumes->progress));

    if (!entries.empty() && listing.solid) {
        Part part;
        part.start = entries.front().header_offset;
        part.entries = std::move(plan_entries);
        part.encrypted = std::any_of(entries.begin(), entries.end(), [](const RarEntry& e) { return e.encrypted; });
        opened.parts.push_back(std::move(part));
    } else {
        for (size_t i = 0; i < entries.size(); ++i) {
            Part part;
            part.entries.push_back(std::move(plan_entries[i]));
            part.start = entries[i].header_offset;
            part.index = i;
            part.encrypted = entries[i].encrypted;
            opened.parts.push_back(std::move(part));
        }
    }
    opened.reader = std::make_unique<RarFormat>(std::move(listing.entries), password, std::move(volumes), listing.solid,
                                                listing.rar4);
    return opened;
}

}  // namespace vantrel
