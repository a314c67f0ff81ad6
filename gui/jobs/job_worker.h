// The body of a job's worker thread: one request run to its end through the
// engine (the same operations as the console program, so either program
// resumes what the other paused) or, for formats the engine does not read,
// through the libarchive reader. Everything it does reaches the UI as events;
// progress goes into the shared counters, questions to the prompts.
#pragma once

#include "core/engine/archive_plan.h"
#include "core/engine/replaced_files.h"
#include "core/result.h"
#include "gui/jobs/job_records.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::gui::jobs {

// Asked after a missing or refused password (true when refused); none gives up.
using PasswordAsk = std::function<std::optional<std::string>(bool was_wrong)>;
// The existing files, the destination and whether the archive is released; none cancels.
using ReplaceAsk = std::function<std::optional<ReplacedFiles>(const std::vector<std::filesystem::path>& conflicts,
                                                              const std::filesystem::path& destination,
                                                              bool archive_removed)>;

struct WorkerPrompts {
    PasswordAsk password;
    ReplaceAsk replace;
};

// The prompts that ask the window through the blocking channel.
WorkerPrompts blocking_prompts(std::string archive_name);

void run_window_session(const JobRequest& request, const std::shared_ptr<JobControl>& control,
                        const JobEventSink& sink, const WorkerPrompts& prompts);

// The event that ends a job whose worker could not run at all (no thread to
// start it on): the failure with what the journal keeps, as the worker says it.
JobEvent failure_without_worker(const JobRequest& request, EngineError error);

// Tests every entry before an extraction modifies anything.
Status verify_before_extract(const ArchivePlan& plan, JobControl& control, const JobEventSink& sink);

// The main window's plan of the archive it shows; emptied before its jobs run.
struct PlanSlot {
    std::mutex mutex;
    std::optional<ArchivePlan> plan;
};

struct WorkerStart {
    std::string archive_name;
    JobRequest request;
    std::shared_ptr<JobControl> control;
    std::shared_ptr<PlanSlot> plan_slot;  // main-window jobs only
};

// A worker thread's whole life: the plan slot emptied, the body run, all released.
void run_worker(WorkerStart start, const JobEventSink& sink, const WorkerPrompts& prompts);

// What a libarchive extraction left out: existing files kept, entries not extracted.
std::optional<std::string> left_out_summary(uint64_t kept, uint64_t skipped);

// The events of an extraction that stopped: at `stop` (what the run or, for a
// stop outside the extraction step, the journal keeps; none without a
// journal). `damage`: what the extraction step met, settled
// (`settle_damage_stop`); `restorable`: restore's own check accepts the
// journal. A failure with a password kind is a cancelled prompt.
job_event::Paused paused_event(const std::optional<StopPoint>& stop, bool restorable);
job_event::Failed failed_event(const EngineError& error, const std::optional<StopPoint>& stop,
                               std::optional<DamagedAt> damage, bool restorable);

// The folder named after the archive that an extraction goes to by default,
// by the same rule for the engine's formats and those read through libarchive.
std::filesystem::path own_output_folder(const std::filesystem::path& first_volume);

// The folder exists and is not empty.
bool folder_holds_something(const std::filesystem::path& folder);

}  // namespace vantrel::gui::jobs
