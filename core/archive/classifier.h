// The one entry through which the engine opens an archive of any kind: the
// format comes from the journal on a resume, otherwise from the archive's
// signature and name, and the format's planner lists the parts. Only reads.
#pragma once

#include "core/archive/format.h"
#include "core/archive/storage/volume_reader.h"
#include "core/archive/storage/volume_set.h"
#include "core/journal/resume_record.h"
#include "core/result.h"

#include <memory>
#include <optional>
#include <string>

namespace vantrel {

// What a resumed run knows from its journal; all empty for a fresh plan.
struct OpenHints {
    std::optional<std::string> format = {};            // the journal's format name
    std::shared_ptr<const SavedTail> saved_tail = {};  // the tail file's bytes
    std::optional<Resume> resume = {};                 // the point inside the entry being written
};

Result<OpenedArchive> open_archive_plan(std::shared_ptr<VolumeSet> volumes, const OpenHints& hints,
                                        const std::optional<std::string>& password);

// Whether the lower-cased (ASCII) path ends with ".tar" or contains ".tar.".
bool name_says_tar(std::string_view path);

}  // namespace vantrel
