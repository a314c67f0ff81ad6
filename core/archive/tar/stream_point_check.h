// The checks every compressed tar walker makes of a journal resume point
// before it looks at its own compression's fields.
#pragma once

#include "core/journal/resume_record.h"
#include "core/result.h"

namespace vantrel {

// The resume's stream point, when it is one of `kind`; otherwise the refusal
// that names what the point belongs to.
Result<const StreamPoint*> stream_point_of_kind(const Resume& resume, StreamKind kind);

}  // namespace vantrel
