/*
 * Turns space estimates into the texts, flags and fill fraction a window shows. The builders work
 * from an engine plan, from plain byte counts, from an error or from no numbers at all, and each
 * returns a fresh view marked `ready`. The view of a refused plan starts as the ordinary plan view
 * and then overrides its verdict. Estimates can finish out of order, so a result reaches the shown
 * view only through `deliver`, which checks its request number.
 */
#include "gui/jobs/space_plan_view.h"

#include "core/engine/format_bytes.h"
#include "gui/jobs/failure_sentence.h"
#include "gui/jobs/job_view.h"
#include "gui/texts/tables/job_texts.h"
#include "gui/texts/translate.h"
#include "gui/texts/ui_texts.h"

#include <algorithm>
#include <limits>

namespace vantrel::gui::jobs {

namespace {

// The largest reserve that still fits, in the steps the lower-reserve offer takes.
std::string reserve_room(uint64_t room) {
    // Integer division rounds down: with a step of 100, room of 250 gives 200. Room below one step
    // is shown unrounded, as it would otherwise become 0.
    return format_bytes(room >= reserve_offer_step ? room / reserve_offer_step * reserve_offer_step : room);
}

}  // namespace

// Sums stop at the maximum. The test subtracts because `a + b` could already have wrapped before
// being compared.
uint64_t saturating_add(uint64_t a, uint64_t b) {
    return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}

SpacePlanView space_plan_view(const SpacePlan& plan) {
    // The reserve comes on top of the need; a huge reserve must not wrap the sum into a small one.
    const uint64_t need_with_reserve = saturating_add(plan.required, plan.keep_free);
    SpacePlanView view;
    const std::string dash(not_applicable_text);
    view.available_after_text = plan.fits ? format_bytes(plan.available_after) : dash;
    view.available_text = format_bytes(plan.available);
    // A fresh start shows the needs of both modes for comparison; otherwise the mode not in use
    // gets a dash.
    view.required_removed_text =
        plan.keep_archive && !plan.fresh_start ? dash : format_bytes(plan.in_place_need);
    view.reserved_text = format_bytes(plan.keep_free);
    view.left_after_text = format_bytes(plan.available_after);
    view.required_text = format_bytes(plan.required);
    view.required_kept_text =
        plan.keep_archive || plan.fresh_start ? format_bytes(plan.standard_need) : dash;
    // Set only when removing the archive would make a failing plan fit: with 100 available, 10
    // reserved and an in-place need of 60, 70 is enough.
    if (plan.fresh_start && plan.keep_archive && !plan.fits &&
        plan.available >= saturating_add(plan.keep_free, plan.in_place_need))
        view.removing_needs_text = format_bytes(plan.in_place_need);
    // A plan that does not fit for another reason than the sum (rounding) shows no negative shortfall.
    if (!plan.fits)
        view.shortfall_text =
            format_bytes(need_with_reserve > plan.available ? need_with_reserve - plan.available : 0);
    if (plan.short_of_inodes) {
        view.file_room_text = std::to_string(plan.inodes_available.value_or(0));
        view.files_needed_text = std::to_string(plan.inodes_required);
    }
    // Here only the reserve stands in the way: 100 available, 80 required and 30 reserved fall
    // short by 10, yet leave room for a reserve of 20. The last condition also keeps the
    // subtraction from wrapping. A shortage of inodes is excluded, as a smaller reserve would not
    // cure it.
    if (!plan.fits && !plan.short_of_inodes && plan.available >= plan.required) view.reserve_room_text = reserve_room(plan.available - plan.required);
    // Nothing available counts as full, which also avoids dividing by zero; a need beyond the
    // available space is capped at 1.
    view.fill_fraction = plan.available == 0
                             ? 1.0f
                             : static_cast<float>(std::min(
                                   static_cast<double>(need_with_reserve) / static_cast<double>(plan.available), 1.0));
    view.sufficient = plan.fits;
    view.archive_kept = plan.keep_archive;
    // The archive is set to be removed, although keeping it would fit as well.
    view.keep_fits = plan.fresh_start && !plan.keep_archive && plan.fits &&
                     plan.available >= saturating_add(plan.keep_free, plan.standard_need);
    view.no_release = plan.no_release;
    view.other_drive = !plan.keep_archive && !plan.same_volume;
    view.solid_block = plan.solid_block && !plan.fits;
    view.removed_at_end = !plan.keep_archive && plan.released_at_end;
    view.ready = true;
    return view;
}

SpacePlanView nothing_left_space_view(UiLanguage language) {
    SpacePlanView view;
    view.override_text = translate_pair(job_lines::no_entries_remaining.pair, language);
    view.sufficient = true;
    view.ready = true;
    return view;
}

SpacePlanView kept_read_space_view(uint64_t free, uint64_t unpacked, uint64_t reserve) {
    const uint64_t need = saturating_add(unpacked, reserve);
    SpacePlanView view;
    view.available_text = format_bytes(free);
    view.required_removed_text = std::string(not_applicable_text);
    view.reserved_text = format_bytes(reserve);
    view.left_after_text = format_bytes(free > unpacked ? free - unpacked : 0);
    view.required_text = format_bytes(unpacked);
    view.required_kept_text = view.required_text;
    // `need` is never below `unpacked`, even when saturated, so a sufficient view can subtract
    // `unpacked` from `free` without wrapping.
    view.sufficient = free >= need;
    // As the engine's plans and the console count it: what is left, the reserve included.
    view.available_after_text = view.sufficient ? format_bytes(free - unpacked) : std::string(not_applicable_text);
    if (!view.sufficient) view.shortfall_text = format_bytes(need - free);
    if (!view.sufficient && free >= unpacked) view.reserve_room_text = reserve_room(free - unpacked);
    view.archive_kept = true;
    view.ready = true;
    return view;
}

SpacePlanView estimate_error_space_view(const EngineError& error) {
    SpacePlanView view;
    view.override_text = error_sentence(error);
    view.ready = true;
    return view;
}

SpacePlanView refused_in_place_space_view(const SpacePlan& plan, std::string_view reason, UiLanguage language) {
    SpacePlanView view = space_plan_view(plan);
    std::string sentence(reason);
    // Only an ASCII letter is raised; an empty reason or another first byte, such as the start of
    // a UTF-8 sequence, stays unchanged.
    if (!sentence.empty() && sentence.front() >= 'a' && sentence.front() <= 'z')
        sentence.front() = static_cast<char>(sentence.front() - 'a' + 'A');
    view.override_text = text_turn_off_remove(language, sentence);
    // The numbers alone may fit, so the plan's own verdict must not survive the refusal.
    view.sufficient = false;
    return view;
}

bool SpacePlanRequests::deliver(uint64_t request, SpacePlanView result, SpacePlanView& shown) const {
    // A result for a superseded request leaves `shown` untouched, and false tells the caller that
    // nothing changed.
    if (request != latest_) return false;
    shown = std::move(result);
    return true;
}

}  // namespace vantrel::gui::jobs
