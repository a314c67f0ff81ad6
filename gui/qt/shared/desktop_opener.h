// Shows a folder (in the file manager) or a file (in its program) as the
// desktop does, for every window's Open folder and the folder view's files.
#pragma once

#include <QString>

#include <filesystem>
#include <functional>

namespace vantrel::gui {

enum class OpenOutcome {
    Opened,
    NoOpener,  // no `xdg-open` to ask
    Failed,    // `xdg-open` ran and exited with a failure
};

// Called once, on the UI thread, with how the opening went.
using OpenAnswer = std::function<void(OpenOutcome)>;
// The seam every window's opener takes; tests answer at once.
using DesktopOpener = std::function<void(const std::filesystem::path& path, OpenAnswer answer)>;

// Hands `path` to `xdg-open` and waits for its exit status on a thread of its
// own (a fallback opener may run the file manager itself until it closes), so
// a failure reaches the window instead of only the error stream. Call on the
// UI thread; `answer` may be empty.
void open_on_desktop(const std::filesystem::path& path, OpenAnswer answer);

// What a window says when `folder` could not be shown: why, and where the
// files are; empty when it opened.
QString folder_not_opened_text(OpenOutcome outcome, const std::filesystem::path& folder);

}  // namespace vantrel::gui
