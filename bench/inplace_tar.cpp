// Extracts a plain tar in place with the engine and prints the wall time,
// planning included, so it compares with a whole `tar -xf` run.
#include "core/archive/storage/volume_set.h"
#include "core/engine/archive_plan.h"
#include "core/engine/driver.h"
#include "core/folders/start_extraction.h"
#include "core/journal/journal_paths.h"

#include <fmt/core.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>

namespace {

// Plans the archive, then prepares its journal, and fills one request with both. VT_TRY returns
// the first error to the caller, so a request comes back only when both steps succeeded. The
// request keeps the bare `pause` pointer, so the atomic must outlive the extraction.
vantrel::Result<vantrel::ExtractRequest> start(const std::filesystem::path& archive,
                                               const std::filesystem::path& destination,
                                               const std::atomic<uint8_t>* pause) {
    auto progress = std::make_shared<vantrel::ReadProgress>();
    vantrel::ExtractRequest request;
    request.plan = VT_TRY(vantrel::plan_entries(archive, vantrel::ArchiveUse::Extract, std::nullopt, progress));
    request.paths = vantrel::journal_paths(archive);
    // Reads the plan and paths out of the request, so both must be filled in before this.
    request.journal = VT_TRY(vantrel::prepare_extraction(request.plan, request.paths, destination, false, std::nullopt));
    request.pause = pause;
    return request;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        fmt::print(stderr, "usage: {} ARCHIVE.tar DESTINATION\n", argv[0]);
        return 2;
    }
    const std::filesystem::path archive = argv[1];
    const std::filesystem::path destination = argv[2];
    // Nothing here stores to it, so it stays 0 for the whole run.
    std::atomic<uint8_t> pause{0};

    const auto began = std::chrono::steady_clock::now();
    auto request = start(archive, destination, &pause);
    if (!request) {
        fmt::print(stderr, "{}\n", request.error().full_text());
        return 1;
    }
    // The request is moved from here and must not be used afterwards.
    const vantrel::ExtractResult result = vantrel::extract_in_place(std::move(*request));
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;

    if (const vantrel::EngineError* error = result.error()) {
        fmt::print(stderr, "{}\n", error->full_text());
        return 1;
    }
    // A result can carry no error and still be incomplete; no time is printed then, so a partial
    // run can't pass for a measurement.
    if (!result.completed()) {
        fmt::print(stderr, "paused\n");
        return 1;
    }
    fmt::print("{:.3f}\n", took.count());
    return 0;
}
