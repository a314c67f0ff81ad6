#include "core/journal/journal_location.h"

#include "core/archive/storage/volume_names.h"
#include "platform/fs.h"
#include "platform/xdg_dirs.h"

#include <fmt/format.h>
#include <openssl/evp.h>

#include <array>
#include <cerrno>
#include <functional>
#include <string>

namespace vantrel {
namespace {

namespace fs = std::filesystem;

// 128 bits of SHA-256 over the path's bytes: a folder name that no two
// archives share, as a shorter checksum could.
std::string path_key(const fs::path& volume) {
    const std::string& bytes = volume.native();
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 || length < 16)
        return fmt::format("{:016x}", std::hash<std::string>{}(bytes));
    std::string key;
    for (unsigned int i = 0; i < 16; ++i) key += fmt::format("{:02x}", digest[i]);
    return key;
}

// `file` is a journal file's path beside `volume`; the same name in the volume's own state folder.
fs::path in_state(const fs::path& journals, const fs::path& volume, const fs::path& file) {
    return journals / path_key(volume) / file.filename();
}

std::optional<fs::path> journals_root() {
    auto base = platform::xdg_state_home();
    if (!base) return std::nullopt;
    return *base / "Vantrel" / "journals";
}

bool present(const fs::path& path) { return platform::lstat_path(path).ok(); }

}  // namespace

JournalPaths state_journal_paths(const fs::path& first_volume, const fs::path& journals) {
    JournalPaths paths = journal_paths(first_volume);
    paths.journal = in_state(journals, first_volume, paths.journal);
    paths.tail = in_state(journals, first_volume, paths.tail);
    paths.folders = in_state(journals, first_volume, paths.folders);
    // The marker stands where a journal of the last part opened on its own would be.
    if (paths.marker)
        if (auto last = split_zip_last_part(first_volume)) paths.marker = in_state(journals, *last, *paths.marker);
    paths.in_state_folder = true;
    return paths;
}

JournalPaths locate_journal_paths(const fs::path& first_volume) {
    JournalPaths beside = journal_paths(first_volume);
    // A journal beside the archive is found exactly as before there was any other place.
    if (present(beside.journal)) return beside;
    const std::optional<fs::path> journals = journals_root();
    if (!journals) return beside;
    JournalPaths kept = state_journal_paths(first_volume, *journals);
    if (present(kept.journal)) return kept;
    // Only a folder that exists and refuses files sends them away; any other
    // failure is met, and reported, where the files are made beside it.
    const fs::path folder = first_volume.parent_path().empty() ? fs::path(".") : first_volume.parent_path();
    const Status writable = platform::check_folder_writable(folder);
    const int refused = writable ? 0 : writable.error().sys_code();
    return refused == EROFS || refused == EACCES || refused == EPERM ? kept : beside;
}

Status make_journal_folders(const JournalPaths& paths) {
    if (!paths.in_state_folder) return {};
    VT_TRY(platform::make_dirs(paths.journal.parent_path(), 0700));
    if (paths.marker) VT_TRY(platform::make_dirs(paths.marker->parent_path(), 0700));
    return {};
}

void remove_emptied_journal_folders(const JournalPaths& paths) {
    if (!paths.in_state_folder) return;
    // Only an empty folder is removed: one that holds anything stays.
    (void)platform::remove_dir(paths.journal.parent_path());
    if (paths.marker) (void)platform::remove_dir(paths.marker->parent_path());
}

}  // namespace vantrel
