#include "cli/verify_progress.h"

#include "cli/progress_display.h"
#include "core/engine/space_plan.h"
#include "core/engine/test_entries.h"

namespace vantrel::cli {

Status verify_with_progress(const ArchivePlan& plan) {
    ProgressBar bar = new_extract_progress_bar(bytes_left_to_extract(plan), "Verifying");
    Status tested = test_entries(plan, [bar](uint64_t bytes) { set_bar_position(bar, bytes); });
    bar.finish_and_clear();
    if (!tested) return std::move(tested).error().add_context("the archive is damaged; no files were extracted");
    return ok_status();
}

}  // namespace vantrel::cli
