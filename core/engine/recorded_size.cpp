/*
 * Builds both size-mismatch errors through damaged() with fixed texts, so neither names the entry
 * concerned.
 */
#include "core/engine/recorded_size.h"

namespace vantrel {

EngineError larger_than_recorded() { return damaged(error_msg_static("it is larger than the archive records")); }
EngineError smaller_than_recorded() { return damaged(error_msg_static("it is smaller than the archive records")); }

}  // namespace vantrel
