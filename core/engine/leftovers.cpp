/*
 * Removes what an interrupted extraction left in the destination. Both entry points first check
 * the plan's paths for links, then gather candidate files and hand them to one shared step, which
 * compares each candidate's path with real folder listings before it deletes. The listings are
 * needed because a lookup by path can succeed under another spelling on a file system that ignores
 * case or normalization.
 */
#include "core/engine/leftovers.h"

#include "core/engine/case_rules.h"
#include "core/engine/destination.h"
#include "core/engine/output_file.h"
#include "core/engine/space_plan.h"
#include "platform/fs.h"

#include <fmt/format.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vantrel {
namespace {

namespace fs = std::filesystem;

// A name's canonical decomposition (NFD), invalid UTF-8 replaced, so a name
// stored decomposed on disk matches the archive's composed spelling.
std::string decomposed(const fs::path& name) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    // The NFD data is built into libicu; without it nothing here can work.
    if (U_FAILURE(status) || nfd == nullptr) std::abort();
    const std::string& bytes = name.native();
    icu::UnicodeString text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(bytes.data(), static_cast<int32_t>(bytes.size())));
    // Both the listed name and the archive's name pass through here, so a composed "é" (U+00E9)
    // and "e" followed by U+0301 compare equal. Case is untouched: "README" and "Readme" stay
    // different.
    icu::UnicodeString out = nfd->normalize(text, status);
    std::string utf8;
    (U_FAILURE(status) ? text : out).toUTF8String(utf8);
    return utf8;
}

// `path` with `base` removed from its front, component by component; none
// when it does not lie under `base`.
std::optional<fs::path> relative_below(const fs::path& path, const fs::path& base) {
    // Compares whole components, not characters: below "/out", "/out/a/b" gives "a/b", while
    // "/output/a" gives none. The comparison is of text only; links and ".." are not resolved.
    auto it = path.begin();
    for (const fs::path& component : base) {
        if (component.empty()) continue;  // a trailing separator
        if (it == path.end() || *it != component) return std::nullopt;
        ++it;
    }
    fs::path rest;
    for (; it != path.end(); ++it) rest /= *it;
    return rest;
}

// Folder -> the decomposed names in it, each folder listed once.
class FolderNames {
public:
    Result<const std::unordered_set<std::string>*> names_in(const fs::path& folder) {
        auto found = cache_.find(folder);
        if (found != cache_.end()) return &found->second;
        std::vector<std::string> listed =
            VT_TRY_CONTEXT(platform::list_dir(folder), fmt::format("listing {}", folder.string()));
        std::unordered_set<std::string> names;
        for (const std::string& name : listed) names.insert(decomposed(fs::path(name)));
        // The pointer stays valid while further folders are added, because an unordered_map does
        // not move its elements when it rehashes. A failed listing is not cached.
        return &cache_.emplace(folder, std::move(names)).first->second;
    }

private:
    std::unordered_map<std::string, std::unordered_set<std::string>> cache_;
};

// Walks down from the destination and looks up each component in the listing of the folder above
// it, so the names are fetched before `current` moves on. The destination's own spelling is not
// checked.
Status prove_spelling(const fs::path& relative, const fs::path& destination, FolderNames& folders) {
    fs::path current = destination;
    for (const fs::path& component : relative) {
        const std::unordered_set<std::string>* names = VT_TRY(folders.names_in(current));
        current /= component;
        if (!names->contains(decomposed(component)))
            return format_error(
                "{} is spelled differently on disk than in the archive, so it was not made by this extraction and is "
                "left alone. Move it out of the way, then run the command again",
                current.string());
    }
    return ok_status();
}

// Every leftover is proven before any is touched.
Status remove_proven(const std::vector<fs::path>& leftovers, const fs::path& destination) {
    // The cache lives for one call and is filled only in the first loop, so the deletions below
    // cannot make a listing it still needs out of date.
    FolderNames folders;
    std::vector<fs::path> proven;
    for (const fs::path& leftover : leftovers)
        if (auto relative = relative_below(leftover, destination)) {
            VT_TRY(prove_spelling(*relative, destination, folders));
            proven.push_back(leftover);
        }
    for (const fs::path& leftover : proven)
        VT_TRY_CONTEXT(platform::remove_file(leftover), fmt::format("removing stale {}", leftover.string()));
    return ok_status();
}

}  // namespace

// The link check goes first because the spelling proof compares names only and would not notice a
// folder that is really a link.
Status scan_output_tree(const ArchivePlan& plan, const fs::path& destination, bool include_resumed_entry) {
    VT_TRY(check_no_link_in_path(plan.parts, destination));
    std::vector<fs::path> leftovers;
    // The flag is passed on inverted: the callee is told whether to leave the resumed entry out.
    for (auto& [leftover, size] : existing_output_files(plan, destination, !include_resumed_entry))
        leftovers.push_back(std::move(leftover));
    return remove_proven(leftovers, destination);
}

// Builds its candidates from the working names alone, so a finished file under its final name
// never enters the list.
Status remove_working_files(const ArchivePlan& plan, const fs::path& destination) {
    VT_TRY(check_no_link_in_path(plan.parts, destination));
    std::vector<fs::path> leftovers;
    for (const Part& part : plan.parts)
        for (const PlanEntry& entry : part.entries) {
            if (!entry.kind.is_file()) continue;
            const fs::path working = working_path_of(destination / fs::path(entry.path));
            // Looked at without following links: a link or folder at a working name is passed
            // over, and so is a name whose status cannot be read.
            auto st = platform::lstat_path(working);
            if (st && S_ISREG(st->st_mode)) leftovers.push_back(working);
        }
    return remove_proven(leftovers, destination);
}

}  // namespace vantrel
