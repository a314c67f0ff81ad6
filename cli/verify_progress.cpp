/*
 * Runs the two verifications with a progress display around each, taking the display down before
 * the result is returned, whether it is a success or an error.
 */
#include "cli/verify_progress.h"

#include "cli/console_flags.h"
#include "cli/progress_display.h"
#include "core/engine/space_plan.h"
#include "core/engine/test_entries.h"
#include "core/sfv/sfv_verify.h"

#include <memory>

namespace vantrel::cli {

Status verify_with_progress(const ArchivePlan& plan) {
    ProgressBar bar = new_extract_progress_bar(bytes_left_to_extract(plan), "Verifying");
    Status tested = test_entries(plan, [bar](uint64_t bytes) { set_bar_position(bar, bytes); });
    bar.finish_and_clear();
    // Running out of memory says nothing about the data, so this case must come before the one
    // that calls the archive damaged.
    if (!tested && tested.error().is(ErrorKind::OutOfMemory)) return std::move(tested).context("no files were extracted");
    if (!tested) return std::move(tested).error().add_context("the archive is damaged; no files were extracted");
    return ok_status();
}

Result<std::optional<std::filesystem::path>> verify_sfv_with_progress(VolumeSet& volumes) {
    // An existing counter object is reused, so both counts are cleared before the display thread
    // starts reading them.
    if (!volumes.progress) volumes.progress = std::make_shared<ReadProgress>();
    volumes.progress->count.store(0);
    volumes.progress->total.store(0);
    ProgressThread display = spawn_progress_thread(volumes.progress);
    auto verified = verify_sfv(volumes, [] { return PAUSE.load() != 0; });
    join_progress_thread(std::move(display));
    return verified;
}

}  // namespace vantrel::cli
