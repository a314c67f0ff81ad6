// Shows a folder (in the file manager) or a file (in its program) as the
// desktop does, for every window's Open folder and the folder view's files.
#pragma once

#include <filesystem>

namespace vantrel::gui {

// False where nothing could be asked to show it: no `xdg-open` on PATH (Qt
// would only write a warning to standard error) or the desktop refused. The
// window then says so, since nothing else would show.
bool open_on_desktop(const std::filesystem::path& path);

}  // namespace vantrel::gui
