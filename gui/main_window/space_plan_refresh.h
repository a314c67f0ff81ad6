// The main window's disk-space plan for the open archive: a refresh shows a
// record at once (every entry already extracted; an archive read whole through
// libarchive) or starts a worker that estimates from the engine's plan. Only
// the answer to the latest refresh is shown.
#pragma once

#include "core/engine/space_plan.h"
#include "core/result.h"
#include "gui/main_window/archive_listing.h"
#include "gui/jobs/job_worker.h"
#include "gui/jobs/space_plan_view.h"
#include "gui/texts/text_pair.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace vantrel::gui::main_window {

using jobs::SpacePlanView;

struct KeepInputs {
    bool read_whole = false;  // a libarchive format: always kept
    ExtractionState session = ExtractionState::NotStarted;
    bool journal_keeps_archive = false;
    bool remove_archive_checked = true;
};

// Whether the extraction keeps the archive: always for libarchive formats,
// as recorded once an extraction is on record, else as the check box says.
bool effective_keep_archive(const KeepInputs& inputs);

// The unpacked size of an archive read through libarchive. Not complete when
// the sizes are not recorded (single compressed files): 0 bytes then means
// "unknown", never "nothing needed".
struct KeptSize {
    uint64_t bytes = 0;
    bool complete = true;
};

// libarchive reports an unrecorded size as 0, so a total of 0 bytes is taken
// as unknown (an archive of empty files then reads so too, which is harmless).
KeptSize kept_size_of(uint64_t total);

// Free space, reserve and unpacked size, with no engine plan.
SpacePlanView kept_size_space_view(uint64_t free, KeptSize size, uint64_t reserve, UiLanguage language);

using SpaceEstimate = std::function<Result<SpacePlan>(ArchivePlan& plan, const std::filesystem::path& destination,
                                                      bool resume, uint64_t reserve, bool keep_archive)>;

// What one plan worker is handed when it starts.
struct PlanWorkerInput {
    std::filesystem::path destination;
    std::shared_ptr<jobs::PlanSlot> slot;
    uint64_t reserve = 0;
    uint64_t generation = 0;
    bool keep_archive = false;
    bool resume = false;
    UiLanguage language = ui_english;
};

struct PlanResult {
    SpacePlanView view;
    uint64_t generation = 0;
};

// The worker's body, run off the UI thread. None when the slot holds no plan
// (nothing listed yet, or a job has taken it).
std::optional<PlanResult> run_plan_worker(const PlanWorkerInput& input, const SpaceEstimate& estimate = estimate_space);

struct PlanInputs {
    KeepInputs keep;
    std::optional<KeptSize> kept_size;  // present for libarchive formats
    std::filesystem::path destination;
    uint64_t reserve = 0;
    std::shared_ptr<jobs::PlanSlot> slot;
    UiLanguage language = ui_english;
};

using FreeSpaceNear = std::function<uint64_t(const std::filesystem::path&)>;

// The generations of the open archive's refreshes, on the UI thread.
class SpacePlanner {
public:
    // A record to show now, or a worker to start.
    using Step = std::variant<SpacePlanView, PlanWorkerInput>;
    Step refresh(const PlanInputs& inputs, const FreeSpaceNear& free_space_near);
    // Another archive: what earlier workers post is dropped.
    void forget_pending() { requests_.next(); }
    // Applies the result when it answers the latest refresh; false otherwise.
    bool deliver(PlanResult result, SpacePlanView& shown) const;

private:
    jobs::SpacePlanRequests requests_;
};

}  // namespace vantrel::gui::main_window
