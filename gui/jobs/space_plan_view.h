// A disk-space plan as the windows show it: size texts, "-" for a figure that
// does not apply, the shortfall, the meter's fill and the explanation flags.
#pragma once

#include "core/engine/space_plan.h"
#include "core/error.h"
#include "gui/texts/text_pair.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace vantrel::gui::jobs {

struct SpacePlanView {
    std::string available_after_text;  // "-" when the plan does not fit
    std::string available_text;
    std::string required_removed_text;
    std::string reserved_text;
    std::string left_after_text;  // what stays free afterwards, fitting or not
    std::string required_text;
    std::string required_kept_text;
    std::string removing_needs_text;
    // The largest reserve that fits, when the reserve alone stands in the way; else empty.
    std::string reserve_room_text;
    std::string override_text;
    std::string shortfall_text;
    // Where the disk cannot make as many files as the extraction needs: the
    // files it can still make and those needed; else empty.
    std::string file_room_text;
    std::string files_needed_text;
    float fill_fraction = 0.0f;
    bool sufficient = false;
    bool archive_kept = false;
    bool keep_fits = false;
    bool no_release = false;
    bool other_drive = false;
    bool solid_block = false;
    bool removed_at_end = false;  // removing the archive gives its space back only at the end
    bool ready = false;

    bool operator==(const SpacePlanView&) const = default;
};

// The figure for one that does not apply.
inline constexpr std::string_view not_applicable_text = "-";

SpacePlanView space_plan_view(const SpacePlan& plan);

// Records without an engine plan.

// The archive's extraction is done: only the finishing steps are left.
SpacePlanView nothing_left_space_view(UiLanguage language);

// An archive read through libarchive, always kept: free space, unpacked size and reserve.
SpacePlanView kept_read_space_view(uint64_t free, uint64_t unpacked, uint64_t reserve);

// The plan could not be made: the error as a sentence.
SpacePlanView estimate_error_space_view(const EngineError& error);

// Releasing the archive in place is refused for `reason`; the plan's figures stay.
SpacePlanView refused_in_place_space_view(const SpacePlan& plan, std::string_view reason, UiLanguage language);

// Plan results arrive late: only the answer to the latest request is shown.
class SpacePlanRequests {
public:
    uint64_t next() { return ++latest_; }
    // Applies the result when `request` is still the latest; false otherwise.
    bool deliver(uint64_t request, SpacePlanView result, SpacePlanView& shown) const;

private:
    uint64_t latest_ = 0;
};

// a + b, the largest value where the sum would wrap.
uint64_t saturating_add(uint64_t a, uint64_t b);

}  // namespace vantrel::gui::jobs
