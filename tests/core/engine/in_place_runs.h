// The runs an in-place extraction test makes: a new extraction of an archive
// into a folder, and the next run of it from its journal, as a session does.
#pragma once

#include "core/engine/driver.h"
#include "core/engine/finishing.h"
#include "core/engine/leftovers.h"
#include "core/engine/resume_plan.h"
#include "core/folders/start_extraction.h"
#include "core/journal/journal_files.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace vantrel::testing {

struct RunOptions {
    std::optional<std::string> password = {};
    ProgressCallback on_progress = {};
    const std::atomic<uint8_t>* pause = nullptr;
};

inline ExtractRequest request_of(ArchivePlan plan, Journal journal, JournalPaths paths, RunOptions options) {
    ExtractRequest request;
    request.plan = std::move(plan);
    request.journal = std::move(journal);
    request.paths = std::move(paths);
    request.pause = options.pause;
    request.on_progress = std::move(options.on_progress);
    return request;
}

// The plan, journal and request of a new extraction; the journal is written.
inline Result<ExtractRequest> start_request(const std::filesystem::path& archive, const std::filesystem::path& dest,
                                            RunOptions options = {}) {
    ArchivePlan plan = VT_TRY(plan_entries(archive, ArchiveUse::Extract, options.password, std::make_shared<ReadProgress>()));
    JournalPaths paths = journal_paths(archive);
    Journal journal = VT_TRY(prepare_extraction(plan, paths, dest, false, std::nullopt));
    ExtractRequest request = request_of(std::move(plan), std::move(journal), std::move(paths), std::move(options));
    request.job_begins = true;
    return request;
}

inline ExtractResult start_new(const std::filesystem::path& archive, const std::filesystem::path& dest,
                               RunOptions options = {}) {
    auto request = start_request(archive, dest, std::move(options));
    if (!request) return ExtractResult{std::move(request).error()};
    return extract_in_place(std::move(*request));
}

// What a later run does with the journal: finish a fully written extraction,
// or plan again, remove leftovers and extract.
inline ExtractResult resume_run(const std::filesystem::path& archive, const std::filesystem::path& dest,
                                RunOptions options = {}) {
    JournalPaths paths = journal_paths(archive);
    auto loaded = load_journal(paths);
    if (!loaded) return ExtractResult{std::move(loaded).error()};
    if (loaded->journal.done) {
        auto finished = finish_extraction(loaded->journal, paths);
        if (!finished) return ExtractResult{std::move(finished).error()};
        return ExtractResult{ExtractCompleted{std::move(*finished)}};
    }
    auto plan = plan_resume_from_journal(loaded->journal, loaded->tail, ArchiveUse::Extract, options.password,
                                         std::make_shared<ReadProgress>());
    if (!plan) return ExtractResult{std::move(plan).error()};
    if (Status clean = scan_output_tree(*plan, dest, false); !clean) return ExtractResult{std::move(clean).error()};
    return extract_in_place(request_of(std::move(*plan), std::move(loaded->journal), std::move(paths), std::move(options)));
}

inline std::string run_text(const ExtractResult& result) {
    if (result.completed()) return "completed";
    if (result.paused()) return "paused";
    return result.error()->full_text();
}

}  // namespace vantrel::testing
