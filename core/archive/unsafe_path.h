// Whether stored paths could lead outside a destination folder.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// True when some path has a component other than a plain name: a drive or
// share prefix, a root, a "." at its start, or a ".." anywhere. Both "/" and
// "\" separate components; an empty path is safe.
bool has_unsafe_path(const std::vector<std::string>& paths);
bool is_unsafe_path(std::string_view path);

}  // namespace vantrel
