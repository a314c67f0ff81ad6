/*
 * Turns a dialog button's number into the jobs' replace answer in two steps, first to this layer's
 * choice and then to the jobs' own enum.
 */
#include "gui/qt/shared_records.h"

namespace vantrel::gui {

std::optional<ReplaceChoice> replace_choice_of(int value) {
    switch (value) {
    case 0:
        return ReplaceChoice::Replace;
    case 1:
        return ReplaceChoice::Skip;
    case 2:
        return ReplaceChoice::KeepBoth;
    default:
        return std::nullopt;
    }
}

std::optional<jobs::ReplaceAnswer> replace_answer_of(int value, bool apply_to_next) {
    const std::optional<ReplaceChoice> choice = replace_choice_of(value);
    if (!choice) return std::nullopt;
    switch (*choice) {
    case ReplaceChoice::Skip:
        return jobs::ReplaceAnswer{jobs::ReplaceChoice::Skip, apply_to_next};
    case ReplaceChoice::KeepBoth:
        return jobs::ReplaceAnswer{jobs::ReplaceChoice::KeepBoth, apply_to_next};
    case ReplaceChoice::Replace:
        break;
    }
    // Only a real Replace gets here: 0 breaks out of the switch, while 3 or -1 has already
    // returned none.
    return jobs::ReplaceAnswer{jobs::ReplaceChoice::Replace, apply_to_next};
}

}  // namespace vantrel::gui
