/*
 * Implements the operations on job requests and on the atomic block that a window and its worker
 * share. The stop state settles by compare-and-exchange whether a cancel or the first write came
 * first, and the sinks feed the progress counters.
 */
#include "gui/jobs/job_records.h"

#include <utility>

namespace vantrel::gui::jobs {

std::optional<ExistingFiles> existing_files_from_setting(std::string_view text) {
    if (text == "ask") return ExistingFiles::Ask;
    if (text == "replace") return ExistingFiles::Replace;
    if (text == "skip") return ExistingFiles::Skip;
    return std::nullopt;
}

JobRequest clone_job_request(const JobRequest& request) { return request; }

// The lambda's explicit return type keeps this a reference into request; a deduced one would
// return a copy. The result is valid only while request lives and keeps its current alternative.
const std::filesystem::path& job_archive(const JobRequest& request) {
    return std::visit([](const auto& job) -> const std::filesystem::path& { return job.archive; }, request);
}

void set_job_password(JobRequest& request, std::string password) {
    if (auto* extract = std::get_if<ExtractJob>(&request)) extract->password = std::move(password);
    else if (auto* test = std::get_if<TestJob>(&request)) test->password = std::move(password);
}

// A selection counts by being present, even when its list is empty.
bool keeps_archive(const ExtractJob& job) { return job.keep_archive || job.selected.has_value(); }

void reset_job_control(JobControl& control) {
    // The counters are zeroed in place, so other holders of the reading pointer see the reset.
    control.reading->count.store(0);
    control.reading->total.store(0);
    control.bytes_done.store(0);
    control.bytes_total.store(0);
    control.archive_left.store(0);
    control.pause.store(0);
    control.stop.store(JobControl::Stop::None);
}

bool is_pause_set(const JobControl& control) { return control.pause.load() != 0; }

bool request_stop(JobControl& control) {
    using Stop = JobControl::Stop;
    Stop expected = Stop::None;
    // A failed exchange writes the actual state into expected. From None this sets Asked and wins;
    // a repeated request finds Asked and also returns true.
    const bool won = control.stop.compare_exchange_strong(expected, Stop::Asked) || expected == Stop::Asked;
    // Here expected already holds Writing, so the second exchange can mark the late stop.
    if (!won && expected == Stop::Writing) control.stop.compare_exchange_strong(expected, Stop::AskedWhileWriting);
    control.pause.store(1);
    return won;
}

bool begin_writing(JobControl& control) {
    using Stop = JobControl::Stop;
    Stop expected = Stop::None;
    // Calling again while in Writing still returns true, but after a late stop it returns false.
    return control.stop.compare_exchange_strong(expected, Stop::Writing) || expected == Stop::Writing;
}

bool is_stop_requested(const JobControl& control) { return control.stop.load() == JobControl::Stop::Asked; }

bool is_late_stop_requested(const JobControl& control) {
    return control.stop.load() == JobControl::Stop::AskedWhileWriting;
}

ProgressCallback add_bytes_done_sink(std::shared_ptr<JobControl> control) {
    return [control = std::move(control)](uint64_t bytes) { control->bytes_done.fetch_add(bytes); };
}

std::function<void(uint64_t)> set_archive_left_sink(std::shared_ptr<JobControl> control) {
    return [control = std::move(control)](uint64_t bytes) { control->archive_left.store(bytes); };
}

std::function<void(uint64_t)> add_bytes_tested_sink(JobControl& control) {
    // Captures a plain reference, so control must outlive the sink.
    return [&control](uint64_t bytes) { control.bytes_done.fetch_add(bytes); };
}

std::function<void(uint64_t, uint64_t)> store_bytes_done_sink(JobControl& control) {
    // Calls with 10 and then 25 leave 25, where the adding sinks would reach 35.
    return [&control](uint64_t done, uint64_t) { control.bytes_done.store(done); };
}

}  // namespace vantrel::gui::jobs
