/*
 * Extracts the archives found among the files an extraction has just written. collect_part_paths
 * and written_file_paths turn plan entries into absolute paths of written files. run_nested_pass
 * takes such a list, picks the archives with nested_candidates, asks once if they are to be
 * removed, and extracts them in turn until one does not complete. Paths are compared by path_key
 * throughout, so two spellings of one path match.
 */
#include "cli/nested_pass.h"

#include "cli/archive_sets.h"
#include "cli/console_input.h"
#include "cli/console_output.h"
#include "cli/exit_status.h"
#include "cli/extract_one.h"
#include "cli/report_error.h"
#include "cli/stop_summary.h"
#include "core/archive/storage/volume_names.h"
#include "core/session/session.h"
#include "core/shown_text.h"
#include "platform/fs.h"

#include <fmt/format.h>

#include <system_error>
#include <unordered_set>

namespace vantrel::cli {

namespace {

namespace fs = std::filesystem;

// The comparison form of a path: its components without "." and empty ones.
std::string path_key(const fs::path& path) {
    // "./a//b/" and "a/b" both give "a/b", and "/a" stays "/a". The disk is not consulted and ".."
    // is kept, so a relative and an absolute path to the same file have different keys.
    std::string key;
    if (path.has_root_directory()) key = "/";
    for (const fs::path& component : path.relative_path()) {
        const std::string& text = component.native();
        if (text.empty() || text == ".") continue;
        if (!key.empty() && key.back() != '/') key += '/';
        key += text;
    }
    return key;
}

// The volumes of the set whose first volume is `first`, as far as they exist.
std::vector<fs::path> existing_volumes(const fs::path& first) {
    std::vector<fs::path> volumes;
    if (is_split_zip_first_part(first)) {
        // Counting stops at the first missing part: with 0, 1 and 3 on disk, 3 is not returned.
        // The last part has a name of its own outside this numbering, so it is looked up
        // separately below.
        for (uint64_t index = 0;; ++index) {
            std::optional<fs::path> part = split_zip_part_name(first, index);
            if (!part || !platform::stat_path(*part).ok()) break;
            volumes.push_back(*part);
        }
        if (std::optional<fs::path> last = split_zip_last_part(first); last && platform::stat_path(*last).ok())
            volumes.push_back(*last);
        return volumes;
    }
    // Listed without a look at the disk. A single-file archive ends with this one entry.
    volumes.push_back(first);
    for (uint64_t index = 1;; ++index) {
        std::optional<fs::path> volume = volume_name_at(first, index);
        if (!volume || !platform::stat_path(*volume).ok()) break;
        volumes.push_back(*volume);
    }
    return volumes;
}

std::string out_styled(Style style, std::string_view text) { return styled(ConsoleStream::out, style, text); }

// An archive whose journal path cannot be resolved counts as having no saved progress.
bool progress_saved_for(const fs::path& archive) {
    auto resolved = resolve_journal_paths(archive);
    return resolved && journal_exists(resolved->second);
}

}  // namespace

std::vector<fs::path> collect_part_paths(std::span<const Part> parts) {
    std::vector<fs::path> paths;
    for (const Part& part : parts)
        for (const PlanEntry& entry : part.entries)
            if (entry.kind.is_file()) paths.push_back(entry.path);
    return paths;
}

std::vector<fs::path> written_file_paths(std::span<const fs::path> entries, std::span<const fs::path> kept,
                                         const fs::path& destination) {
    std::unordered_set<std::string> kept_keys;
    for (const fs::path& path : kept) kept_keys.insert(path_key(path));
    std::vector<fs::path> written;
    for (const fs::path& entry : entries) {
        // Both lists are relative to the destination and are compared before it is joined on.
        // Entries "a.zip" and "./b.zip" with "b.zip" kept, extracted to /data/out, leave just
        // /data/out/a.zip.
        if (kept_keys.contains(path_key(entry))) continue;
        std::error_code ec;
        fs::path absolute = fs::absolute(destination / entry, ec);
        if (ec) continue;
        written.push_back(absolute.lexically_normal());
    }
    return written;
}

bool same_path(const fs::path& a, const fs::path& b) { return path_key(a) == path_key(b); }

std::vector<fs::path> nested_candidates(std::span<const fs::path> sets, std::span<const fs::path> written) {
    // A set is identified by its first volume, so the archives the run was started with are
    // recognised here whichever volume was named.
    std::vector<std::string> given;
    for (const fs::path& set : sets)
        if (auto resolved = resolve_journal_paths(set)) given.push_back(path_key(resolved->first));

    std::unordered_set<std::string> written_keys;
    for (const fs::path& path : written) written_keys.insert(path_key(path));
    std::unordered_set<std::string> seen;

    std::vector<fs::path> candidates;
    for (const fs::path& file : written) {
        if (!archive_kind_from_name(file)) continue;
        auto resolved = resolve_journal_paths(file);
        if (!resolved) continue;
        const std::string first = path_key(resolved->first);
        if (std::find(given.begin(), given.end(), first) != given.end()) continue;
        // game.7z.001 and game.7z.002 lead to the same first volume, so the second one met is
        // dropped here. A set refused below is not examined again either.
        if (!seen.insert(first).second) continue;
        // A set qualifies only if this run wrote all its volumes. Extraction in place removes the
        // whole set, and a volume that was in the folder before would go with it.
        bool all_written = true;
        for (const fs::path& volume : existing_volumes(resolved->first))
            if (!written_keys.contains(path_key(volume))) all_written = false;
        // The first volume is checked by itself because existing_volumes can leave it out for a
        // split ZIP when it is not on disk.
        if (!all_written || !written_keys.contains(first)) continue;
        candidates.push_back(file);
    }
    return candidates;
}

// The count is at least 1, as run_nested_pass returns earlier when there are no candidates.
Status confirm_nested(size_t count) {
    const std::string what = count == 1 ? "the archive inside" : fmt::format("{} archives inside", count);
    return ask_yes_no(fmt::format("\nExtract {} and remove them during extraction? [y/N] ", what),
                      "Vantrel removes each nested archive during extraction; pass --yes to confirm, or "
                      "--keep-archive to keep them",
                      "extraction cancelled. Nothing was modified");
}

// stopped_at counts from 0, so 1 out of three candidates is shown as "2 of 3".
void print_nested_summary(std::span<const fs::path> candidates, size_t stopped_at, const StopState& stop) {
    print_console(ConsoleStream::out,
                  stop_summary(fmt::format("Stopped at nested archive {} of {}.", stopped_at + 1, candidates.size()),
                               candidates, stopped_at, stop,
                               "To continue, run `vantrel extract <archive>` on each one that is not extracted. An "
                               "archive with saved progress resumes where it stopped."));
}

// An archive that fails or stops is reported here and its status returned as a value. The error
// side of the result carries a confirmation that did not succeed.
Result<uint8_t> run_nested_pass(std::span<const fs::path> sets, std::span<const fs::path> written,
                                const std::optional<std::string>& password, const ExtractOptions& options) {
    const std::vector<fs::path> candidates = nested_candidates(sets, written);
    if (candidates.empty()) {
        print_info("No archives among the extracted files.\n");
        return uint8_t{exit_success};
    }
    std::string listing = "\n" + out_styled(Style::bold, "Archives inside:") + "\n";
    for (const fs::path& candidate : candidates) listing += "  " + shown_path(candidate) + "\n";
    print_info(listing);

    // One question covers all candidates, and there is none when the archives are kept, since
    // nothing is removed then.
    if (!options.yes && !options.keep) VT_TRY(confirm_nested(candidates.size()));

    ExtractOptions nested = options;
    nested.replace = false;
    nested.skip_existing = false;
    // The question was settled above for the whole list, so it must not come up again for each
    // archive. keep and keep_free carry over from the outer run.
    nested.yes = true;
    nested.several_archives = true;

    const size_t m = candidates.size();
    for (size_t k = 0; k < m; ++k) {
        const std::string heading = m == 1 ? "Nested archive:" : fmt::format("Nested archive {} of {}:", k + 1, m);
        print_info("\n" + out_styled(Style::bold, heading) + " " + shown_path(candidates[k]) + "\n");
        Result<ArchiveOutcome> outcome = extract_one(candidates[k], std::nullopt, password, nested);
        StopState stop;
        // An error says nothing about progress, so the journal is looked up on disk; a Stopped
        // outcome brings its own flag.
        if (!outcome) {
            stop.status = report_error(outcome.error());
            stop.progress_saved = progress_saved_for(candidates[k]);
        } else if (const auto* stopped = std::get_if<ArchiveOutcome::Stopped>(&outcome->value)) {
            stop = StopState{stopped->status, stopped->progress_saved, stopped->damaged};
        } else {
            continue;
        }
        // The remaining candidates are not tried; the summary gets the full list and the index to
        // tell them apart.
        print_nested_summary(candidates, k, stop);
        return stop.status;
    }
    print_info("\n" + out_styled(Style::bold_green, m == 1 ? std::string("The nested archive was extracted.")
                                                  : fmt::format("All {} nested archives extracted.", m)) +
        "\n");
    return uint8_t{exit_success};
}

}  // namespace vantrel::cli
