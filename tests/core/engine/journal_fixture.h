// Test helpers for resumed runs: a plain tar archive made with tar, and the
// journal files that starting its extraction writes, loaded back as a resumed
// run reads them.
#pragma once

#include "core/engine/archive_plan.h"
#include "core/journal/journal_files.h"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

namespace vantrel::testing {

// `files` are (relative path, content) pairs, stored in this order.
inline std::filesystem::path make_tar(const std::filesystem::path& archive,
                                      const std::vector<std::pair<std::string, std::string>>& files) {
    const std::filesystem::path source = archive.parent_path() / (archive.filename().string() + ".source");
    std::string command = "tar --format=ustar -C '" + source.string() + "' -cf '" + archive.string() + "'";
    for (const auto& [path, content] : files) {
        std::filesystem::create_directories((source / path).parent_path());
        write_file(source / path, content);
        command += " '" + path + "'";
    }
    if (run_command(command) != 0) throw std::runtime_error("tar failed: " + command);
    std::filesystem::remove_all(source);
    return archive;
}

// Writes the journal files of a new extraction of `archive` into `output` and
// loads them back.
inline LoadedJournal start_journal(const std::filesystem::path& archive, const std::filesystem::path& output,
                                   JournalStart start = {}) {
    auto plan = plan_entries(archive, ArchiveUse::Read, std::nullopt, nullptr);
    if (!plan) throw std::runtime_error(plan.error().full_text());
    start.output = output;
    start.format = std::string(plan->format);
    start.tail_start = plan->tail_start;
    for (const Part& part : plan->parts)
        for (const PlanEntry& entry : part.entries) start.total_size += entry.size;
    const JournalPaths paths = journal_paths(archive);
    auto created = create_journal_files(paths, *plan->volumes, std::move(start));
    if (!created) throw std::runtime_error(created.error().full_text());
    auto loaded = load_journal(paths);
    if (!loaded) throw std::runtime_error(loaded.error().full_text());
    return std::move(loaded).value();
}

}  // namespace vantrel::testing
