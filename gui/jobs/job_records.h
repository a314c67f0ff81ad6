// What crosses between a window's runner (UI thread) and one job's worker:
// the request, the events the worker posts back, and the block of atomic
// counters and the pause flag both sides share.
#pragma once

#include "core/archive/storage/volume_set.h"
#include "core/engine/output_file.h"
#include "core/engine/space_plan.h"
#include "core/engine/stop_damage.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vantrel::gui::jobs {

// The settings key existing_files: what happens to destination files that already exist.
enum class ExistingFiles : uint8_t { Ask = 0, Replace = 1, Skip = 2 };

// "ask", "replace" or "skip"; none for any other text.
std::optional<ExistingFiles> existing_files_from_setting(std::string_view text);

struct ExtractJob {
    std::filesystem::path archive;  // any volume of a set
    std::optional<std::filesystem::path> destination;
    std::optional<std::string> password;
    // Entry paths as the archive lists them; present forces the archive to be kept.
    std::optional<std::vector<std::string>> selected;
    uint64_t keep_free = 0;
    bool verify_first = false;
    bool keep_archive = false;
    // No destination goes to the engine; an archive with one top folder lands beside itself.
    bool extract_here = false;
    ExistingFiles existing_files = ExistingFiles::Ask;
};

struct TestJob {
    std::filesystem::path archive;
    std::optional<std::string> password;
};

struct RestoreJob {
    std::filesystem::path archive;
};

using JobRequest = std::variant<ExtractJob, TestJob, RestoreJob>;

// An independent copy: a running worker never shares a request with the UI thread.
JobRequest clone_job_request(const JobRequest& request);

const std::filesystem::path& job_archive(const JobRequest& request);

// Extract and Test carry a password; a Restore ignores it.
void set_job_password(JobRequest& request, std::string password);

// Whether an extraction keeps its archive: asked to, or a selection.
bool keeps_archive(const ExtractJob& job);

namespace job_event {

struct Begin {};
struct PasswordChosen {
    std::string password;
};
struct PlannedSizes {
    SpacePlan plan;
};
struct NotEnoughSpace {
    SpacePlan plan;
};
struct Verifying {};
struct Started {
    std::filesystem::path destination;
    bool kept = false;
    bool kept_read_only = false;  // asked to remove the archive, which cannot be written
};
struct Paused {
    bool restarts = false;  // nothing is saved: the next run starts from the beginning
    uint64_t saved = 0;     // bytes the journal's commits keep
    uint64_t redone = 0;    // bytes written after the last commit, written again on resume
    bool restorable = true;  // restore's own check accepts the journal
};
struct Extracted {
    std::filesystem::path destination;
    std::optional<std::string> summary;
    bool kept = false;
    bool selected_only = false;
    bool all_extracted = true;  // false: entries were left out (see the summary)
    bool kept_read_only = false;
};
struct TestPassed {
    uint64_t entries = 0;
};
struct Restored {
    std::filesystem::path destination;
    uint64_t entries_left = 0;
    uint64_t replaced = 0;
    bool discarded = false;
    bool files_remain = true;  // the destination holds something
    // Of `replaced`, those left aside because the file at their path was changed since it was extracted.
    std::vector<std::filesystem::path> changed = {};
};
struct Failed {
    std::string message;  // one sentence; empty when cancelled
    bool resumable = false;
    bool cancelled = false;
    // As for a pause: what the journal keeps of an extraction that stopped on an error.
    bool restarts = false;
    uint64_t saved = 0;
    uint64_t redone = 0;
    // Damage stopped it: the advice replaces the resume one.
    std::optional<DamageAdvice> damage = {};
    std::optional<JobRemains> remains = {};  // what stays where the job was ended or can go no further
    std::string damaged_entry = {};          // empty when the error names none
    bool restorable = true;                  // restore's own check accepts the journal
    // Where the extraction was to go once the worker decided it (an archive
    // of several top entries gets a folder of its own); none before that.
    std::optional<std::filesystem::path> destination = {};
};

}  // namespace job_event

// Numbered 0 to 10 in this order.
using JobEvent = std::variant<job_event::Begin, job_event::PasswordChosen, job_event::PlannedSizes,
                              job_event::NotEnoughSpace, job_event::Verifying, job_event::Started,
                              job_event::Paused, job_event::Extracted, job_event::TestPassed, job_event::Restored,
                              job_event::Failed>;

using JobEventSink = std::function<void(JobEvent)>;

// Shared between a runner and its current worker. Every member is an atomic;
// no order between members is relied on, a value one tick old is fine.
struct JobControl {
    std::shared_ptr<ReadProgress> reading = std::make_shared<ReadProgress>();
    std::atomic<uint64_t> bytes_done{0};
    std::atomic<uint64_t> bytes_total{0};
    std::atomic<uint64_t> archive_left{0};
    // Not 0: stop at the next check (the engine reads it before each part).
    std::atomic<uint8_t> pause{0};
    // A Cancel or close before anything is written. Whichever side moves it
    // from None wins.
    enum class Stop : uint8_t {
        None,
        Asked,              // the job ends unchanged
        Writing,            // the worker has begun writing
        AskedWhileWriting,  // the worker undoes a journal it has only just written
    };
    std::atomic<Stop> stop{Stop::None};
};

// What every start does before a worker runs.
void reset_job_control(JobControl& control);

bool is_pause_set(const JobControl& control);

// The window's side: true when the job will end unchanged; false when the
// worker has begun writing, so only a pause can stop it. Either way the
// pause flag rises, which every check inside the engine and the reader reads.
bool request_stop(JobControl& control);
// The worker's side, just before its first write: false when a stop came first.
bool begin_writing(JobControl& control);
bool is_stop_requested(const JobControl& control);
// A stop that came after the worker began writing.
bool is_late_stop_requested(const JobControl& control);

// The progress sinks. The boxed ones own a reference to the control, so a
// worker that outlives its job still writes into live counters.
ProgressCallback add_bytes_done_sink(std::shared_ptr<JobControl> control);
std::function<void(uint64_t)> set_archive_left_sink(std::shared_ptr<JobControl> control);
// Called from several engine threads at once.
std::function<void(uint64_t)> add_bytes_tested_sink(JobControl& control);
// A running total: replaces what was there.
std::function<void(uint64_t done, uint64_t total)> store_bytes_done_sink(JobControl& control);

}  // namespace vantrel::gui::jobs
