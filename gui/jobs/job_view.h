// The UI thread's model of one job: events and sampled counters become
// progress, size, speed and remaining-time figures, the lower-reserve offer
// and the English status texts. `now` is passed in, so tests drive the clock.
#pragma once

#include "gui/jobs/job_records.h"
#include "gui/jobs/job_status_view.h"
#include "gui/texts/text_pair.h"
#include "gui/jobs/space_plan_view.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace vantrel::gui::jobs {

using JobClock = std::chrono::steady_clock;

struct ProgressSample {
    JobClock::time_point at;
    uint64_t bytes_done = 0;
};

struct RestoredOutcome {
    std::filesystem::path destination;
    uint64_t entries_left = 0;
    bool discarded = false;
    uint64_t replaced = 0;
    bool files_remain = true;  // the folder is named only while something is in it
    std::vector<std::filesystem::path> changed = {};  // of `replaced`, left aside beside a changed file
};

struct ProgressEstimate {
    uint64_t rate = 0;  // bytes per second, at least 1
    uint64_t remaining_seconds = 0;
};

enum class BatchKind : uint8_t { None = 0, ArchiveOf = 1, AllCompleted = 2, NotStarted = 3 };

struct JobView {
    std::optional<std::pair<uint64_t, uint64_t>> progress_counts;  // done, total (at least 1)
    std::optional<uint64_t> archive_left;
    std::optional<uint64_t> tested_entries;
    std::optional<ProgressEstimate> estimate;
    std::optional<uint64_t> offered_reserve;
    BatchKind batch_kind = BatchKind::None;
    uint64_t batch_index = 0;
    uint64_t batch_count = 0;
    uint64_t batch_remaining = 0;
    std::string archive_name;
    std::deque<ProgressSample> samples;  // the last 5 seconds, oldest first
    JobClock::duration sample_window = std::chrono::seconds(5);
    std::optional<std::pair<std::string, std::string>> planned_texts;  // required, available
    std::optional<std::filesystem::path> destination;
    std::optional<RestoredOutcome> restored;
    std::optional<std::string> saved_failure;
    std::optional<std::string> summary;
    std::optional<int32_t> read_percent;
    std::optional<JobClock::time_point> read_started;
    SpacePlanView space;
    JobStatusView status;
    bool cancelled = false;
    bool is_test = false;
    bool is_restore = false;
    bool resumable = false;
    bool archive_kept = false;
    bool kept_read_only = false;  // kept because the archive cannot be written
    bool selected_only = false;
    bool writing_began = false;    // this run got past its planning to the extraction itself
    bool all_extracted = true;     // false: the summary says what was left out
    // What the last pause or failure left: nothing saved (the next run starts
    // over), the bytes the journal keeps and those written again.
    bool stop_restarts = false;
    uint64_t stop_saved = 0;
    uint64_t stop_redone = 0;
    std::optional<DamageAdvice> stop_damage;  // what a failure on damaged data leaves
    std::optional<JobRemains> stop_remains;    // what stays where the job was ended or can go no further
    std::string stop_entry;                    // the damaged entry, when the error names it
    bool restorable = true;                    // restore's own check accepted the journal at the last stop
    // The most an earlier run of this job showed done; a resumed run that starts
    // below it writes again what was not yet saved, and says so.
    std::optional<uint64_t> earlier_done;

    JobPhase phase() const { return static_cast<JobPhase>(status.phase); }
};

enum class JobKind : uint8_t { ExtractOrRestore = 0, Test = 1 };

JobView new_job_view(JobKind kind, std::string archive_name);
JobView new_test_job_view(std::string archive_name);
JobView new_restore_job_view(std::string archive_name);
void set_job_destination(JobView& view, const std::filesystem::path& destination);

// From phase 3 only: phase 4 and true; the runner raises the pause flag only then.
bool begin_pause(JobView& view);

void apply_job_event(JobView& view, JobEvent event);

// The counters of one refresh; the caller passes one `now` per refresh.
void update_job_progress(JobView& view, JobClock::time_point now, const JobControl& control);

std::string job_title_text(const JobView& view);
// The title in a language; a cancelled job is titled as cancelled, not failed.
std::string view_title_text(const JobView& view, UiLanguage language);
// The message of a finished extraction.
std::string extracted_message(const JobView& view, UiLanguage language);
// The message of a paused one.
std::string paused_message(const JobView& view, UiLanguage language);
// What a failed extraction's journal keeps, said as a pause says it.
// What a failure with a journal leaves: the damage advice when damage stopped
// it, else what the commits keep.
std::string saved_failure_message(const JobView& view, UiLanguage language);
// Damage that running the same job again meets at the same place.
bool damage_stops_again(const std::optional<DamageAdvice>& damage);
std::string title_text(JobPhase phase, bool is_test, bool is_restore, const std::string& archive_name,
                       UiLanguage language);

// "1,234,567".
std::string format_thousands(uint64_t value);

// A count as the texts take it: capped at 2,147,483,647.
int64_t text_count(uint64_t count);

// "less than 5 seconds", "59 seconds", "2 minutes", "1 hour 0 minutes".
std::string remaining_time_text(uint64_t seconds, UiLanguage language);

// The restore outcome's sentences.
std::string restore_outcome_text(const RestoredOutcome& outcome, UiLanguage language);

// The stall line: the samples span at least a second at under a byte per second.
bool samples_show_stall(const JobView& view);

// The reserve that a lack of space leaves room for, rounded down to whole 100 MB.
inline constexpr uint64_t reserve_offer_step = 100'000'000;

}  // namespace vantrel::gui::jobs
