#include "core/archive/tarxz/unit_tar_walker.h"

namespace vantrel {

Result<TarEvent> UnitTarWalker::next_event(uint64_t max) {
    at_point_ = false;
    TarEvent event = VT_TRY(advance_tar_walker(walk_, *source_, max));
    at_point_ = event.is<TarEvent::Point>();
    return event;
}

Result<TarResumePoint> UnitTarWalker::resume_point() const {
    std::optional<uint64_t> start = source_->unit_start();
    if (!at_point_ || !start || *start > UINT64_MAX / 8) return error_msg_static(no_point_);
    JournalTarAt position = walk_.journal_position();
    Result<TarResumePoint> point = TarResumePoint{};
    point->written = position.written;
    point->bit = 8 * *start;
    point->stream.kind = kind_;
    point->stream.block = source_->unit_number();
    point->stream.tar_pos = walk_.tar_pos();
    point->stream.at = std::move(position.at);
    return point;
}

}  // namespace vantrel
