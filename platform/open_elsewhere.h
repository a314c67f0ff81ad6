// Whether another process holds a file open: the Linux form of the sharing
// check that keeps an archive from being cut under a program reading it.
// Found by a scan of /proc/<pid>/fd. Only processes whose descriptors this
// one may inspect are seen (its own user's, or all when privileged).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <span>

namespace vantrel::platform {

struct FileIdentity {
    dev_t dev = 0;
    ino_t ino = 0;
};

// The index in `files` of the first one that a process other than this one
// has open; none when no visible process has, or when /proc cannot be read.
std::optional<size_t> open_in_another_process(std::span<const FileIdentity> files);

}  // namespace vantrel::platform
