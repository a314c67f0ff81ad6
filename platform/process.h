// Facts about the running process.
#pragma once

#include "core/result.h"

#include <filesystem>

namespace vantrel::platform {

// The running executable's path (/proc/self/exe resolved).
Result<std::filesystem::path> running_executable();

}  // namespace vantrel::platform
