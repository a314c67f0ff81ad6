// A job's events as the names of their kinds, in the order posted, so a test
// states the whole course of a job in one line.
#pragma once

#include "gui/jobs/job_records.h"

#include <string>
#include <vector>

namespace vantrel::gui::jobs {

inline std::string sequence(const std::vector<JobEvent>& events) {
    static constexpr const char* event_names[] = {"Begin",   "PasswordChosen", "PlannedSizes", "NotEnoughSpace",
                                                  "Verifying", "Started",      "Paused",       "Extracted",
                                                  "TestPassed", "Restored",    "Failed"};
    std::string names;
    for (const JobEvent& event : events) names += (names.empty() ? "" : " ") + std::string(event_names[event.index()]);
    return names;
}

}  // namespace vantrel::gui::jobs
