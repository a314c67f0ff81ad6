// The shown status of a job in the UI language, derived again after every
// change of its view; and the reserve typed in gigabytes.
#pragma once

#include "gui/jobs/job_status_view.h"
#include "gui/texts/text_pair.h"
#include "gui/jobs/job_view.h"

#include <cstdint>
#include <string_view>

namespace vantrel::gui::jobs {

JobStatusView update_task_status(const JobView& view, UiLanguage language);
// In the UI thread's current language.
JobStatusView update_task_status(const JobView& view);

struct ReservedBytes {
    bool valid = false;  // at least 0 and below 1,000,000 GB
    uint64_t bytes = 0;
    bool operator==(const ReservedBytes&) const = default;
};

// Decimal gigabytes, "," read as the decimal point, parsed as exact digits
// (so "1.001" is 1,001,000,000 bytes); blank means no reserve. Negative
// values give 0 bytes, values beyond 64 bits the largest count.
ReservedBytes parse_reserved_gigabytes(std::string_view text);

}  // namespace vantrel::gui::jobs
