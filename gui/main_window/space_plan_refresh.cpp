/*
 * Turns the open archive's state into a disk-space view, either at once or by way of a worker.
 * SpacePlanner::refresh() picks the route; on the worker's route its PlanWorkerInput goes to
 * run_plan_worker(), and the PlanResult comes back to deliver() with the same generation number.
 * The plan itself stays in a slot shared between threads, which the worker reads under the slot's
 * mutex.
 */
#include "gui/main_window/space_plan_refresh.h"

#include "gui/texts/tables/extract_panel_texts.h"
#include "gui/texts/translate.h"

namespace vantrel::gui::main_window {

// The order of the tests is the rule: with an extraction on record the journal wins over the check
// box, so a journal that keeps the archive gives true even while removal is checked.
bool effective_keep_archive(const KeepInputs& inputs) {
    if (inputs.read_whole) return true;
    if (inputs.session != ExtractionState::NotStarted) return inputs.journal_keeps_archive;
    return !inputs.remove_archive_checked;
}

KeptSize kept_size_of(uint64_t total) { return {total, total > 0}; }

SpacePlanView kept_size_space_view(uint64_t free, KeptSize size, uint64_t reserve, UiLanguage language) {
    SpacePlanView view = jobs::kept_read_space_view(free, size.bytes, reserve);
    if (size.complete) return view;
    // What is known stays (free space, reserve, a shortfall the reserve alone
    // makes); the unpacked size is not claimed, and the job's writes decide.
    const std::string unknown = translate_pair(extract_panel_lines::size_unknown.pair, language);
    view.required_text = unknown;
    view.required_kept_text = unknown;
    view.left_after_text = unknown;
    // When the reserve alone already exceeds the free space, the view is not sufficient and keeps
    // its own text here.
    if (view.sufficient) view.available_after_text = unknown;
    view.override_text = translate_pair(extract_panel_lines::size_not_recorded.pair, language);
    return view;
}

std::optional<PlanResult> run_plan_worker(const PlanWorkerInput& input, const SpaceEstimate& estimate) {
    // Held until the function returns, estimate included, because `plan` refers into the slot and
    // must not be taken away while it is in use.
    std::lock_guard lock(input.slot->mutex);
    if (!input.slot->plan) return std::nullopt;
    ArchivePlan& plan = *input.slot->plan;
    // A kept archive is never released, so nothing can block it.
    const std::optional<std::string> blocker = input.keep_archive ? std::nullopt : in_place_blocker(plan);
    Result<SpacePlan> space = estimate(plan, input.destination, input.resume, input.reserve, input.keep_archive);
    // A failed estimate is still an answer and carries its generation, so deliver() can treat it
    // like a successful one.
    if (!space) return PlanResult{jobs::estimate_error_space_view(space.error()), input.generation};
    // Refused in place: the figures for removing stay, but the plan does not fit.
    SpacePlanView view = blocker ? jobs::refused_in_place_space_view(*space, *blocker, input.language)
                                 : jobs::space_plan_view(*space);
    return PlanResult{std::move(view), input.generation};
}

SpacePlanner::Step SpacePlanner::refresh(const PlanInputs& inputs, const FreeSpaceNear& free_space_near) {
    if (inputs.keep.session == ExtractionState::AllExtracted) return jobs::nothing_left_space_view(inputs.language);
    if (inputs.kept_size)
        return kept_size_space_view(free_space_near(inputs.destination), *inputs.kept_size, inputs.reserve,
                                    inputs.language);
    // The worker gets its own values rather than a reference to `inputs`; only the slot is shared.
    // Of the session states, Partial alone makes the estimate one for a resume.
    return PlanWorkerInput{
        .destination = inputs.destination,
        .slot = inputs.slot,
        .reserve = inputs.reserve,
        .generation = requests_.next(),
        .keep_archive = effective_keep_archive(inputs.keep),
        .resume = inputs.keep.session == ExtractionState::Partial,
        .language = inputs.language,
    };
}

bool SpacePlanner::deliver(PlanResult result, SpacePlanView& shown) const {
    return requests_.deliver(result.generation, std::move(result.view), shown);
}

}  // namespace vantrel::gui::main_window
