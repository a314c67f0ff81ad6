/*
 * Presents the walker's events for one tar entry as a plain byte stream, ending at EntryEnd;
 * `finished_` makes later reads return 0 without moving the walker on into the next entry.
 */
#include "core/archive/tar_stream.h"

#include <algorithm>

namespace vantrel {

Result<size_t> TarEntryStream::read(std::span<std::byte> buf) {
    if (buf.empty() || finished_) return size_t{0};
    for (;;) {
        auto event = walker_.next_event(buf.size());
        // The walk's own error travels unchanged: its text is the whole chain.
        if (!event) return std::move(event).error();
        if (auto* data = std::get_if<TarEvent::Data>(&event->value)) {
            size_t n = std::min(buf.size(), data->bytes.size());
            std::copy_n(data->bytes.begin(), n, buf.begin());
            return n;
        }
        if (event->is<TarEvent::EntryEnd>()) {
            finished_ = true;
            return size_t{0};
        }
        // A point carries no bytes, and returning 0 for it would look like the end.
        if (event->is<TarEvent::Point>()) continue;
        return error_msg_static("the tar entry ended unexpectedly");
    }
}

}  // namespace vantrel
