// One job's status as the windows show it. The job view keeps one with its
// texts in English; the status texts derive the shown one in the UI language.
#pragma once

#include <cstdint>
#include <string>

namespace vantrel::gui::jobs {

// 0 only in an empty record; phases 1 to 4 are active, 5 to 8 end a job.
enum class JobPhase : uint8_t {
    None = 0,
    Preparing = 1,
    Verifying = 2,
    Extracting = 3,
    Pausing = 4,
    Paused = 5,
    Finished = 6,
    Failed = 7,
    NotEnoughSpace = 8,
};

struct JobStatusView {
    std::string size_text;
    std::string archive_remaining_text;
    std::string activity_text;
    std::string detail_text;
    std::string title;
    std::string message;
    std::string rate_text;
    std::string note_text;
    std::string reserve_text;
    std::string space_text;
    std::string batch_text;
    std::string summary_text;
    float progress = 0.0f;
    // The known part of the work the activity text names, from 0 to 1 (the
    // archive read so far); -1 while none is known.
    float activity_fraction = -1.0f;
    uint8_t phase = 0;
    bool can_restore = false;
    bool has_folder = false;
    bool can_retry = false;
    bool is_test = false;
    bool can_lower_reserve = false;
    bool cancelled = false;  // a failure that is the user's Cancel: no error colour

    // Field by field; a NaN progress never compares equal.
    bool operator==(const JobStatusView&) const = default;
};

}  // namespace vantrel::gui::jobs
