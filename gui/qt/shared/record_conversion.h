// The plain job records as the windows' Qt value types (texts UTF-8 to QString).
#pragma once

#include "gui/jobs/job_prompts.h"
#include "gui/jobs/job_status_view.h"
#include "gui/jobs/space_plan_view.h"
#include "gui/qt/shared/shared_records.h"

#include <optional>

namespace vantrel::gui {

JobStatusView to_qt(const jobs::JobStatusView& status);
SpacePlanView to_qt(const jobs::SpacePlanView& space);

// A replace-or-skip dialog's button code as the worker's answer: none for
// every code that is no button (never Replace).
std::optional<jobs::ReplaceAnswer> replace_answer_of(int code, bool apply_to_next);

}  // namespace vantrel::gui
