// Opening an archive with libarchive, and the pieces every operation shares.
#pragma once

#include "core/result.h"

#include <archive.h>
#include <archive_entry.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace vantrel::otherformats {

struct ArchiveFree {
    void operator()(struct archive* a) const { archive_read_free(a); }
};
using ArchiveReader = std::unique_ptr<struct archive, ArchiveFree>;

// libarchive's status levels: 1 end, 0 and the warnings down to -20 fine, below that failed.
inline constexpr int status_end = ARCHIVE_EOF;
inline bool status_failed(int status) { return status < ARCHIVE_WARN; }

inline constexpr int raw_format_code = ARCHIVE_FORMAT_RAW;

// Every filter, every format but mtree (a manifest without file data that
// would take over one-word text files), and the raw format when asked.
Result<ArchiveReader> open_libarchive(const std::filesystem::path& path, const std::optional<std::string>& password,
                                      bool raw);

// Opens without the raw format unless no format reads the first header.
Result<ArchiveReader> open_with_raw_retry(const std::filesystem::path& path,
                                          const std::optional<std::string>& password);

std::string libarchive_error_text(struct archive* a);
EngineError libarchive_error(struct archive* a);

// The entry's UTF-8 name, else its native name made valid UTF-8; empty when it has none.
std::string entry_pathname(struct archive_entry* entry);

bool is_raw_format(struct archive* a);

// Bytes consumed from the archive file so far.
uint64_t consumed_bytes(struct archive* a);

// An encrypted entry in a format whose reader cannot decrypt: asking for
// passwords would never end, so this fails plainly.
Status check_decryptable(struct archive* a, struct archive_entry* entry);

}  // namespace vantrel::otherformats
