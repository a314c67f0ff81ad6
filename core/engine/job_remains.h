// What a job that can go no further leaves on disk: what stays extracted,
// what cannot be extracted, and the files to delete to end it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace vantrel {

struct JobRemains {
    std::filesystem::path destination;
    uint64_t extracted = 0;  // entries that stay in the destination
    uint64_t left = 0;       // entries not extracted, the damaged one among them, still in the archive
    std::vector<std::filesystem::path> leftovers;  // the job's own files, none once it was ended
    // The user's files the job moved aside that stay in its replaced folder, by
    // their paths in it (their own paths in the destination): a file of the
    // archive's stands at those paths, or the move back failed. Never among the leftovers.
    std::vector<std::filesystem::path> replaced = {};
    // Of `extracted`, the files restore puts the user's own back over, where
    // restore is what ends the job.
    uint64_t replaced_over = 0;
    // Empty folders on the job's paths that stay although an earlier run of
    // the job may have made them: one the user made is never removed on a guess.
    std::vector<std::filesystem::path> folders_kept = {};
    bool operator==(const JobRemains&) const = default;
};

}  // namespace vantrel
