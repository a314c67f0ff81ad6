// The body of the main window's listing worker: the archive named by the
// user read far enough to show its entries, through the engine (a journal,
// or a format the engine reads) or else through libarchive, asking for a
// password while one is missing or refused. Runs on its own thread and
// touches nothing but what it is given.
#pragma once

#include "core/archive/storage/volume_set.h"
#include "core/engine/archive_plan.h"
#include "core/result.h"
#include "gui/main_window/archive_summary.h"
#include "gui/main_window/archive_tree.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::gui::main_window {

// The opened archive's state: 0 not started, 1 partly extracted, 2 every
// entry extracted (only the clean-up left).
enum class ExtractionState : uint8_t { NotStarted = 0, Partial = 1, AllExtracted = 2 };

struct ArchiveListing {
    ArchiveTree tree;
    ArchiveInfo info;
    std::optional<uint64_t> library_total;  // read by libarchive: the entries' sizes
    std::optional<ArchivePlan> plan;        // none for libarchive and a finished extraction
    std::string display_name;
    // The journal's destination once an extraction started, else the folder beside the archive.
    std::filesystem::path own_destination;
    std::optional<std::string> password;  // the one that opened it
    bool keep_fixed = false;              // the archive is kept whatever the user chooses
    // Every entry lies under one first name, so a new extraction needs no folder of its own.
    bool single_top_folder = false;
    bool journal_selection = false;
    // A partial extraction whose journal restore's own check refuses: Restore is not offered.
    bool restore_refused = false;
    ExtractionState extraction_state = ExtractionState::NotStarted;
};

// Asked after a missing or refused password (true when refused); none gives up.
using ListingPasswordAsk = std::function<std::optional<std::string>(const std::string& archive_name, bool was_wrong)>;

Result<ArchiveListing> load_archive_listing(const std::filesystem::path& archive, std::optional<std::string> password,
                                            std::shared_ptr<ReadProgress> progress, const ListingPasswordAsk& ask);

// The plan's entries in the archive's order (its parts are kept last first).
std::vector<ListingEntry> plan_listing_entries(const ArchivePlan& plan);

// Refuses a path that exists but is no regular file once links are followed:
// reading a named pipe or a device would wait for ever.
Status refuse_non_regular_file(const std::filesystem::path& path);

}  // namespace vantrel::gui::main_window
