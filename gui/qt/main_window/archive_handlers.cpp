/*
 * Creates the window's ArchiveSide and routes the window's archive callbacks to it. The closures
 * share ownership of the side, so it lives as long as the last of them.
 */
#include "gui/qt/main_window/archive_handlers.h"

#include "gui/qt/main_window/main_window_context.h"
#include "gui/qt/main_window/main_window_state.h"

#include <memory>

namespace vantrel::gui {

void install_archive_handlers(MainWindowContext& context, ListingBody body) {
    MainWindowState* state = live_state(context);
    if (!state) return;
    // A shared_ptr is required here: the side hands weak_from_this() to its workers.
    auto side = std::make_shared<ArchiveSide>(context, std::move(body));

    context.open_archive = [side](const std::filesystem::path& archive) { side->open_archive(archive); };
    MainWindowHandlers& handlers = state->handlers();
    handlers.reopen_requested = [side] { side->reopen_current_archive(); };
    handlers.entry_row_pointer_event = [side](int row, int kind) { side->on_entry_row_pointer(row, kind); };
    handlers.entry_tree_key_pressed = [side](int row, bool right) { return side->on_entry_tree_key(row, right); };
    handlers.entry_row_expand_requested = [side](int row, int mode) { side->on_entry_row_expand(row, mode); };
    // Held weakly, so the subscription does not keep the side alive by itself.
    context.hooks.language_changed.subscribe([weak = std::weak_ptr<ArchiveSide>(side)] {
        if (auto live = weak.lock()) live->update_archive_summary();
    });
}

}  // namespace vantrel::gui
