// Layout checks over a ZIP's entry table that in-place extraction relies on:
// no two entries share bytes, no entry's data reaches into the central
// directory, no name occurs twice, and every entry lies on this one file;
// and, for a split ZIP, that each local header is where its index says.
#pragma once

#include "core/archive/storage/volume_reader.h"
#include "core/archive/storage/volume_set.h"
#include "core/archive/zip/split_zip_index.h"
#include "core/archive/zip/zip_archive.h"
#include "core/result.h"

#include <cstdint>

namespace vantrel {

// The end of the entries' data (0 when there are none). `reader` reads the
// same bytes the archive was opened over.
Result<uint64_t> read_zip_central_directory(ZipArchive& archive, VolumeReader reader);

// The largest end of an entry's data (0 when there are none), reading local
// headers where their data starts are not known yet.
Result<uint64_t> zip_entries_data_end(ZipArchive& archive);

Status check_split_local_headers(const VolumeSet& volumes, const SplitZipIndex& index);

}  // namespace vantrel
