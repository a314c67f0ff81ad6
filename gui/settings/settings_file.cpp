#include "gui/settings/settings_file.h"

#include "core/utf8.h"
#include "gui/settings/settings_words.h"
#include "platform/xdg_dirs.h"
#include "platform/extract_fs.h"
#include "platform/file.h"
#include "platform/fs.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <span>
#include <thread>

namespace vantrel::gui {

namespace {

constexpr int move_attempts = 11;
constexpr std::chrono::milliseconds move_retry_wait{20};

// Another process may briefly hold the target in a way that refuses the move.
bool move_may_succeed_later(const EngineError& error) {
    int code = error.sys_code();
    return code == EACCES || code == EPERM || code == EBUSY;
}

Status move_into_place(const std::filesystem::path& temporary, const std::filesystem::path& path) {
    for (int attempt = 1;; ++attempt) {
        Status moved = platform::rename_replace(temporary, path);
        if (moved) return {};
        if (attempt == move_attempts || !move_may_succeed_later(moved.error())) return moved;
        std::this_thread::sleep_for(move_retry_wait);
    }
}

// Where a save lands: a link is written through, so a settings file kept in a
// dotfiles folder goes on receiving the changes. A loop of links stops at the
// system's own limit and is then replaced like a plain file.
std::filesystem::path save_target(std::filesystem::path path) {
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code error;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, error))) return path;
        std::filesystem::path target = std::filesystem::read_symlink(path, error);
        if (error) return path;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return path;
}

Status write_flushed(const std::filesystem::path& temporary, std::string_view text) {
    // A temporary left by an earlier process of the same id is stale.
    if (Status removed = platform::remove_file(temporary); !removed && !removed.error().is_io(IoKind::NotFound))
        return removed;
    platform::File file = VT_TRY(platform::File::create_new(temporary, 0666));
    VT_TRY(file.write_all_at(0, platform::as_bytes(text)));
    // Flushed before the move: a crash after it must not leave an empty file
    // that the next start would read as all defaults.
    VT_TRY(file.sync_data());
    return file.close();
}

}  // namespace

std::optional<std::filesystem::path> settings_path() {
    auto config = platform::xdg_config_home();
    if (!config) return std::nullopt;
    return *config / "Vantrel" / "settings.json";
}

std::filesystem::path settings_temporary_path(const std::filesystem::path& path) {
    std::string name = path.native();
    name += fmt::format(".tmp.{}", ::getpid());
    return name;
}

Settings load_settings(const std::filesystem::path& path) {
    // A link is followed: settings files are often links into a dotfiles folder.
    Result<platform::File> file = platform::File::open_regular(path, O_RDONLY);
    if (!file) return {};
    Result<std::uint64_t> size = file->size();
    if (!size || *size > settings_read_limit) return {};
    std::string bytes(static_cast<std::size_t>(*size), '\0');
    Result<std::size_t> got = file->read_full_at(0, std::as_writable_bytes(std::span<char>(bytes)));
    if (!got) return {};
    bytes.resize(*got);
    return parse_settings(bytes);
}

Result<std::string> settings_json(const Settings& settings) {
    nlohmann::ordered_json json;
    json["keep_free"] = settings.keep_free;
    json["verify_first"] = settings.verify_first;
    json["keep_archive"] = settings.keep_archive;
    json["close_when_done"] = settings.close_when_done;
    if (settings.language) json["language"] = *settings.language;
    json["appearance"] = settings_word(settings.appearance);
    json["after_extracting"] = settings_word(settings.after_extracting);
    json["destination"] = settings_word(settings.destination);
    if (settings.destination_folder) {
        const std::string& folder = settings.destination_folder->native();
        if (!is_valid_utf8(folder)) return error_msg_static("path contains invalid UTF-8 characters");
        json["destination_folder"] = folder;
    }
    json["existing_files"] = settings_word(settings.existing_files);
    // A language code never holds invalid UTF-8 (the reader refuses it), but
    // the writer must not throw whatever it is given.
    return json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

Status save_settings(const Settings& settings, const std::filesystem::path& path) {
    // The text first: a record that cannot be written touches nothing.
    std::string text = VT_TRY(settings_json(settings));
    const std::filesystem::path target = save_target(path);
    const std::filesystem::path folder = target.parent_path();
    VT_TRY_CONTEXT(platform::make_dirs(folder), fmt::format("creating {}", folder.native()));
    const std::filesystem::path temporary = settings_temporary_path(target);
    VT_TRY_CONTEXT(write_flushed(temporary, text), fmt::format("writing {}", temporary.native()));
    VT_TRY_CONTEXT(move_into_place(temporary, target), fmt::format("replacing {}", target.native()));
    return {};
}

}  // namespace vantrel::gui
