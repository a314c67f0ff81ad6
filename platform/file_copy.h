// Copying one open file's content into another, in the kernel where it can.
#pragma once

#include "core/result.h"
#include "platform/file.h"

namespace vantrel::platform {

// Copies all of `from` (from its start) to the start of `to`, with
// copy_file_range, or read and write where the kernel cannot copy between them.
Status copy_file_contents(const File& from, File& to);

}  // namespace vantrel::platform
