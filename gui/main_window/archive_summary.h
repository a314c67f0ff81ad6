// The archive view's summary line and the selection sentence.
#pragma once

#include "gui/texts/text_pair.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vantrel::gui::main_window {

// What the summary tells of the open archive; the count and the size are
// meaningful only with a format name (the engine read the archive).
struct ArchiveInfo {
    std::optional<uint64_t> remaining;
    std::optional<std::string> format_name;
    uint64_t entry_count = 0;
    uint64_t archive_size = 0;
    uint64_t uncompressed_total = 0;
    bool operator==(const ArchiveInfo&) const = default;
};

// "zip archive · 1.2 MB · 3 entries · 4.5 MB uncompressed"; a resumable
// archive "7z archive · 1.0 GB in 1,234 entries remaining · …"; one read by
// the library or finished only "12.0 MB uncompressed".
std::string archive_summary_text(const ArchiveInfo& info, UiLanguage language);

// "3 items selected. Extracting the selection keeps the archive unchanged."
std::string selection_sentence(uint64_t count, UiLanguage language);

}  // namespace vantrel::gui::main_window
