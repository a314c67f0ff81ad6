// The program's 64x64 PNG icon, built into the binary.
#pragma once

#include <cstddef>
#include <span>

namespace vantrel::shellmenu {

std::span<const std::byte> program_icon_png();

}  // namespace vantrel::shellmenu
