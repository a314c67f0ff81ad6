// A disk-space plan as the windows show it: size texts, "-" for a figure that
// does not apply, the shortfall, the meter's fill and the explanation flags.
#pragma once

#include "core/engine/space_plan.h"

#include <string>

namespace vantrel::gui {

struct SpacePlanView {
    std::string available_after_text;  // "-" when the plan does not fit
    std::string available_text;
    std::string required_removed_text;
    std::string reserved_text;
    std::string left_after_text;  // what stays free afterwards, fitting or not
    std::string required_text;
    std::string required_kept_text;
    std::string removing_needs_text;
    std::string override_text;
    std::string shortfall_text;
    float fill_fraction = 0.0f;
    bool sufficient = false;
    bool archive_kept = false;
    bool keep_fits = false;
    bool no_release = false;
    bool other_drive = false;
    bool solid_block = false;
    bool ready = false;

    bool operator==(const SpacePlanView&) const = default;
};

// The figure for one that does not apply.
inline constexpr const char* not_applicable_text = "-";

SpacePlanView space_plan_view(const SpacePlan& plan);

// a + b, the largest value where the sum would wrap.
uint64_t saturating_add(uint64_t a, uint64_t b);

}  // namespace vantrel::gui
