// The plain job records as the windows' Qt value types (texts UTF-8 to QString).
#pragma once

#include "gui/jobs/job_status_view.h"
#include "gui/jobs/space_plan_view.h"
#include "gui/qt/shared_records.h"

namespace vantrel::gui {

JobStatusView to_qt(const jobs::JobStatusView& status);
SpacePlanView to_qt(const jobs::SpacePlanView& space);

}  // namespace vantrel::gui
