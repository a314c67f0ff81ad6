/*
 * Maps numbers to choices case by case, since a plain cast would let 3 or -1 through.
 */
#include "gui/qt/shared/shared_records.h"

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

}  // namespace vantrel::gui
