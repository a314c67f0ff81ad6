// An entry's data longer or shorter than the archive records: damage, which a
// test and an extraction of the same archive report alike.
#pragma once

#include "core/error.h"

namespace vantrel {

EngineError larger_than_recorded();
EngineError smaller_than_recorded();

}  // namespace vantrel
