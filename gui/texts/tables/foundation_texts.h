// The texts of the shared parts and the controllers' text functions.
#pragma once

#include "gui/texts/text_pair.h"

namespace vantrel::gui {

extern const TextTable foundation_texts;

}  // namespace vantrel::gui
