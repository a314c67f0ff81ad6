#include "gui/texts/tables/foundation_texts.h"

namespace vantrel::gui {

const TextTable foundation_texts{};

}  // namespace vantrel::gui
