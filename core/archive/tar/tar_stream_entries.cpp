#include "core/archive/tar/tar_stream_entries.h"

#include <vector>

namespace vantrel {
namespace {

constexpr uint64_t event_size = 1 << 20;
constexpr size_t drain_piece = 4096;

}  // namespace

Status stream_tar_entries(const TarStreamOpener& opener, const std::optional<Resume>& resume, EntrySink& sink) {
    std::unique_ptr<TarWalker> walker = VT_TRY(opener.open_walker(resume));
    for (;;) {
        TarEvent event = VT_TRY(walker->next_event(event_size));
        if (event.is<TarEvent::End>()) return ok_status();
        auto* header = std::get_if<TarEvent::Header>(&event.value);
        if (!header) continue;  // data the sink did not read, entry ends and points
        if (header->entry.kind.is_file()) {
            // The event is this loop's own, so its entry is adjusted in place.
            PlanEntry& entry = header->entry;
            entry.size -= header->written;
            TarEntryStream data(*walker);
            VT_TRY(sink.take_entry(entry, data));
            // Pass over what the sink left, so the walk stands after the file.
            std::vector<std::byte> piece(drain_piece);
            while (VT_TRY(data.read(piece)) != 0) {
            }
        } else {
            std::span<const std::byte> target;
            if (header->link_target) target = *header->link_target;
            MemoryReader data(target);
            VT_TRY(sink.take_entry(header->entry, data));
        }
    }
}

Status TarStreamEntries::stream_part(const Part& part, EntrySink& sink) {
    (void)part;
    return stream_tar_entries(opener_, resume_, sink);
}

}  // namespace vantrel
