// Where the journal files of an archive live: beside its first volume, the
// suffixes appended to the whole file name; or, where that folder cannot take
// them, under the same names in the user's state folder (journal_location.h).
#pragma once

#include <filesystem>
#include <optional>

namespace vantrel {

struct JournalPaths {
    std::filesystem::path archive;  // the first volume, as given
    std::filesystem::path journal;  // "<archive>.vantrel"
    std::filesystem::path tail;     // "<archive>.vantrel-tail"
    std::filesystem::path folders;  // "<archive>.vantrel-folders"
    // "<last part>.vantrel" when the archive is a split ZIP's .z01 part.
    std::optional<std::filesystem::path> marker;
    // The files live in the user's state folder, in folders of their own that
    // are made with them and removed once they are gone.
    bool in_state_folder = false;
};

JournalPaths journal_paths(const std::filesystem::path& first_volume);

}  // namespace vantrel
