// What the main window keeps of the archive it has open, filled by the
// archive side when a listing finishes and read by the extract panel's side
// for its plans and jobs. Empty while no archive is open.
#pragma once

#include "gui/jobs/job_worker.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::gui {

struct OpenedArchive {
    // The path as opened (any volume of a set), absolute.
    std::filesystem::path path;
    // The first volume's name, with the count of further volumes: job titles use it.
    std::string display_name;
    // The password that opened it; the archive's jobs take it.
    std::optional<std::string> password;
    // The journal's destination once an extraction started, else the folder beside the archive.
    std::filesystem::path own_destination;
    // 0 not started, 1 partly extracted, 2 every entry extracted.
    int extraction_state = 0;
    // The journal records that the archive is kept, or libarchive reads it.
    bool keep_fixed = false;
    bool journal_selection = false;
    // Every entry lies under one first name: the default destination is the archive's folder.
    bool single_top_folder = false;
    // Read by libarchive: the sum of its entries' sizes, which the space plan keeps.
    std::optional<uint64_t> library_total;
    // The engine's plan of it; a job empties it before it changes the archive.
    std::shared_ptr<jobs::PlanSlot> plan_slot;
    // The raw paths of the entries selected now, for an extraction of the selection.
    std::function<std::vector<std::string>()> selected_paths;
};

}  // namespace vantrel::gui
