// File-system steps of writing extracted entries that the plain file and path
// calls do not cover: folders with their missing ancestors, the process's
// umask, and a file's last-write time.
#pragma once

#include "core/result.h"
#include "platform/file.h"

#include <sys/types.h>
#include <time.h>

#include <filesystem>

namespace vantrel::platform {

// Creates the folder and every missing ancestor; an existing folder (or a link
// to one) is no error, anything else in the way is (EEXIST / ENOTDIR).
Status make_dirs(const std::filesystem::path& dir);

// The process's file-mode creation mask, read without changing it.
mode_t process_umask();

// Sets the last-write time, leaving the access time as it is.
Status set_write_time(File& file, const struct timespec& when);

// Sets the permission bits of an open file.
Status set_mode(File& file, mode_t mode);

}  // namespace vantrel::platform
