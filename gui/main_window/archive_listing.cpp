/*
 * Turns an archive path into a filled listing along one of two routes that share the result type.
 * The path and its first volume are checked, then a journal or a recognised format sends the work
 * to an engine session, while other files that libarchive can probe are read by that library. Both
 * routes ask for passwords through the same callback. Unless a journal shows a finished
 * extraction, the entries become a flat list from which the tree is built.
 */
#include "gui/main_window/archive_listing.h"

#include "core/archive/format_detection.h"
#include "core/engine/password_proof.h"
#include "core/engine/restore.h"
#include "core/engine/space_plan.h"
#include "core/session/session.h"
#include "core/shown_text.h"
#include "core/utf8.h"
#include "otherformats/libarchive_reader.h"
#include "platform/fs.h"
#include "platform/process.h"

#include <sys/stat.h>

#include <utility>

namespace vantrel::gui::main_window {

namespace {

namespace fs = std::filesystem;
using otherformats::LibarchiveFault;

// Adapts the listing's password callback to the engine's prompt interface. It holds references, so
// the callback and the name must outlive it; engine_listing passes its own parameters, which do.
class ListingPrompt final : public PasswordPrompt {
public:
    ListingPrompt(const ListingPasswordAsk& ask, const std::string& name) : ask_(ask), name_(name) {}
    std::optional<std::string> ask_password(bool previous_wrong) override {
        // An empty callback counts as giving up, and calling it would throw.
        return ask_ ? ask_(name_, previous_wrong) : std::nullopt;
    }
    // The reading counters move while a whole part is decoded; nothing else to say.
    void slow_check_notice(const Part&, uint64_t) override {}

private:
    const ListingPasswordAsk& ask_;
    const std::string& name_;
};

std::optional<int64_t> unix_seconds(const std::optional<FileTime>& time) {
    if (!time) return std::nullopt;
    const uint64_t ticks = time->ticks();
    // A time before 1970 is reported as none, since the unsigned subtraction below would wrap to a
    // huge value. The division drops any fraction of a second.
    if (ticks < static_cast<uint64_t>(filetime_unix_epoch)) return std::nullopt;
    return static_cast<int64_t>((ticks - static_cast<uint64_t>(filetime_unix_epoch)) / filetime_ticks_per_second);
}

ListingEntry listing_entry(const PlanEntry& entry) {
    ListingEntry listed;
    listed.modified = unix_seconds(entry.mtime);
    listed.path = entry.path.native();
    listed.size = entry.size;
    // The link target is filled in for a hard link alone; a symlink gets just its kind, and
    // anything else keeps the kind a new ListingEntry starts with.
    if (entry.kind.is_folder()) listed.kind = ListingKind::Folder;
    else if (entry.kind.is_symlink()) listed.kind = ListingKind::Symlink;
    else if (const PlanPath* target = entry.kind.hard_link_target()) {
        listed.kind = ListingKind::HardLink;
        listed.link_target = target->native();
    }
    return listed;
}

uint64_t plan_entry_count(const ArchivePlan& plan) {
    uint64_t count = 0;
    for (const Part& part : plan.parts) count += part.entries.size();
    return count;
}

// The texts carry their own article because refuse_non_regular_file puts them straight after "is".
const char* non_regular_kind(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

// Each round reads the archive again from its first volume with the latest answer, until the read
// succeeds, fails for a reason other than the password, or the callback gives none.
Result<ArchiveListing> library_listing(const fs::path& first_volume, std::optional<std::string> password,
                                       const std::string& volume_name, const ListingPasswordAsk& ask) {
    for (;;) {
        auto listed = otherformats::list_with_libarchive(first_volume, password);
        if (!listed) {
            const LibarchiveFault fault = otherformats::libarchive_fault(listed.error());
            if (fault != LibarchiveFault::WrongPassword && fault != LibarchiveFault::PasswordNeeded)
                return std::move(listed).error();
            // The flag tells the two faults apart: true after a refused password, false when the
            // library reported that one is needed.
            std::optional<std::string> answer =
                ask ? ask(volume_name, fault == LibarchiveFault::WrongPassword) : std::nullopt;
            if (!answer) return password_needed();
            password = std::move(answer);
            continue;
        }
        ArchiveListing listing;
        std::vector<ListingEntry> entries;
        uint64_t total = 0;
        // Taken before the loop, which moves the paths out of the entries.
        listing.single_top_folder = otherformats::single_top_level_name(*listed);
        for (otherformats::LibarchiveEntry& entry : *listed) {
            // Stops at the largest value instead of wrapping: with the total 5 below the maximum
            // and a size of 10, the comparison holds and the total becomes the maximum.
            total = total > UINT64_MAX - entry.size ? UINT64_MAX : total + entry.size;
            entries.push_back({entry.modified, entry.is_folder ? ListingKind::Folder : ListingKind::File,
                               std::move(entry.path), entry.size, {}});
        }
        listing.tree = build_entry_tree(std::move(entries));
        listing.library_total = total;
        listing.info.uncompressed_total = total;
        listing.own_destination = otherformats::output_folder_beside(first_volume);
        listing.display_name = volume_name;
        listing.keep_fixed = true;
        // The loop's latest password is the one this successful read used, whether passed in or
        // typed.
        listing.password = std::move(password);
        return listing;
    }
}

// Maps the session's three outcomes (finished, resumable, new) to a listing. The last two share
// the steps after the branches, which work from the plan.
Result<ArchiveListing> engine_listing(const fs::path& first_volume, const JournalPaths& paths,
                                      std::optional<std::string> password, std::shared_ptr<ReadProgress> progress,
                                      const std::string& volume_name, const ListingPasswordAsk& ask) {
    ListingPrompt prompt(ask, volume_name);
    // The callback overwrites the local password with the one the session accepted, so an answer
    // typed at the prompt reaches the listing below.
    auto session = open_session_with_password(first_volume, paths, std::nullopt, std::nullopt, ArchiveUse::Read, password,
                                              prompt, std::move(progress),
                                              [&](const std::string& accepted) { password = accepted; },
                                              verify_password);
    if (!session) return std::move(session).error();
    ArchiveListing listing;
    listing.password = std::move(password);
    listing.display_name = volume_name;
    // Returns early without a plan. The tree stays empty, lacking even its root node, so code that
    // handles a finished extraction must not index node 0.
    if (auto* finished = std::get_if<Session::Finished>(&session->value)) {
        listing.extraction_state = ExtractionState::AllExtracted;
        listing.info.uncompressed_total = finished->journal.total_size;
        listing.own_destination = finished->journal.output;
        return listing;
    }
    if (auto* resumed = std::get_if<Session::Resume>(&session->value)) {
        listing.extraction_state = ExtractionState::Partial;
        // Counted while the session still holds the plan; it is moved into the listing at the end
        // of this branch.
        listing.info.remaining = bytes_left_to_extract(resumed->plan);
        listing.info.uncompressed_total = resumed->journal.total_size;
        listing.own_destination = resumed->journal.output;
        listing.keep_fixed = resumed->journal.keep;
        listing.journal_selection = resumed->journal.only.has_value();
        // When the journal keeps the archive the check is skipped and the flag stays false.
        listing.restore_refused = !resumed->journal.keep && !check_restorable(resumed->journal, first_volume).ok();
        listing.plan = std::move(resumed->plan);
    } else {
        auto& fresh = std::get<Session::New>(session->value);
        // Nothing is extracted yet, so the bytes left are the whole uncompressed size.
        listing.info.uncompressed_total = bytes_left_to_extract(fresh.plan);
        listing.own_destination = fresh.destination;
        listing.single_top_folder = single_top_level_name(fresh.plan);
        listing.plan = std::move(fresh.plan);
    }
    // Both branches have set the plan. The figures below must come from the listing's copy, as the
    // session's has been moved from.
    const ArchivePlan& plan = *listing.plan;
    // Replaces the volume's file name, which serves as the name for a finished extraction.
    listing.display_name = shown_text(archive_display_name(plan));
    listing.info.format_name = std::string(plan.format);
    listing.info.entry_count = plan_entry_count(plan);
    listing.info.archive_size = volume_set_length(plan);
    listing.tree = build_entry_tree(plan_listing_entries(plan));
    // The checks and the listing's own records are gone; what stays is the plan and the tree.
    platform::release_free_memory();
    return listing;
}

}  // namespace

std::vector<ListingEntry> plan_listing_entries(const ArchivePlan& plan) {
    std::vector<ListingEntry> entries;
    entries.reserve(plan_entry_count(plan));
    // Parts run backwards but the entries inside a part run forwards: parts stored as [c, d], [a,
    // b] are listed a, b, c, d.
    for (auto part = plan.parts.rbegin(); part != plan.parts.rend(); ++part)
        for (const PlanEntry& entry : part->entries) entries.push_back(listing_entry(entry));
    return entries;
}

Status refuse_non_regular_file(const fs::path& path) {
    struct stat info {};
    // A path that stat cannot read passes as well, so a missing file is left for the later steps
    // to report.
    if (::stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode)) return {};
    return format_error("{} is {}, not an archive file", shown_path(path), non_regular_kind(info.st_mode));
}

Result<ArchiveListing> load_archive_listing(const fs::path& archive, std::optional<std::string> password,
                                            std::shared_ptr<ReadProgress> progress, const ListingPasswordAsk& ask) {
    VT_TRY(refuse_non_regular_file(archive));
    const auto [first_volume, paths] = VT_TRY(resolve_journal_paths(archive));
    // The first volume may be another file than the one named, so it gets the same check before
    // anything opens it.
    VT_TRY(refuse_non_regular_file(first_volume));
    const std::string volume_name = shown_text(first_volume.filename().native());
    // The tests run in this order and stop at the first that holds: an existing journal settles
    // the route without looking at the format, and libarchive is probed last. A file that neither
    // side recognises also goes to the engine.
    const bool engine_route = platform::lstat_path(paths.journal).ok() || detect_archive_format(first_volume) ||
                              !otherformats::probe_with_libarchive(first_volume);
    if (!engine_route) return library_listing(first_volume, std::move(password), volume_name, ask);
    return engine_listing(first_volume, paths, std::move(password), std::move(progress), volume_name, ask);
}

}  // namespace vantrel::gui::main_window
