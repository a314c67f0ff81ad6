// The one entry through which the engine opens an archive of any kind: the
// format comes from the journal on a resume, otherwise from the archive's
// signature and name, and the format's planner lists the parts. Only reads.
#pragma once

#include "core/archive/format.h"
#include "core/archive/storage/volume_reader.h"
#include "core/archive/storage/volume_set.h"
#include "core/archive/zip/cp437.h"
#include "core/journal/resume_record.h"
#include "core/result.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// What a resumed run knows from its journal; all empty for a fresh plan.
struct OpenHints {
    std::optional<std::string> format = {};            // the journal's format name
    std::shared_ptr<const SavedTail> saved_tail = {};  // read from the tail file
    std::optional<Resume> resume = {};                 // the point inside the entry being written
    ZipNameRule zip_names = ZipNameRule::HostBytes;    // how the journal's ZIP names were read
};

Result<OpenedArchive> open_archive_plan(std::shared_ptr<VolumeSet> volumes, const OpenHints& hints,
                                        const std::optional<std::string>& password);

// Name rules of the sniffing, each over an ASCII-lower-cased text. The bzip2
// and zstd rules first drop one trailing "." followed by digits only, so that
// a numbered volume (data.tar.zst.002) counts.
// Ends with ".tar.gz", ".tgz" or ".taz", or holds one of them followed by ".".
bool name_says_tar_gz(std::string_view path);
// The file name ends with ".tar.bz2", ".tbz2" or ".tbz".
bool name_says_tar_bz2(std::string_view file_name);
// Ends with ".tar.zst" or ".tzst".
bool name_says_tar_zst(std::string_view path);
// Ends with ".tar" or contains ".tar.".
bool name_says_tar(std::string_view path);

}  // namespace vantrel
