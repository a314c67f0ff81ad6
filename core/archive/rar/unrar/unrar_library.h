// The UnRAR library the process decodes with: a real one loaded at run time
// when it is installed and serves our record layout, otherwise our own
// layer over libarchive.
#pragma once

#include "core/archive/rar/unrar/unrar_api.h"
#include "core/result.h"

#include <filesystem>

namespace vantrel {

struct UnrarLibrary {
    RAROpenArchiveExFn open = nullptr;
    RARReadHeaderExFn read_header = nullptr;
    RARProcessFileWFn process_file = nullptr;
    RARCloseArchiveFn close = nullptr;
    // Our own layer: it reports no packed sizes or CRCs, and cannot decode
    // encrypted data, solid RAR 4, large dictionaries or the newest method.
    bool builtin = false;
    void* handle = nullptr;  // from dlopen; kept for the process's life
};

// Loads a library file; refused when it lacks a function or reports another
// interface version than the records we declare.
Result<UnrarLibrary> load_unrar_library(const std::filesystem::path& file);

UnrarLibrary builtin_unrar_library();

// Chosen once: the first installed UnRAR that loads, else our own layer.
const UnrarLibrary& unrar_library();

}  // namespace vantrel
