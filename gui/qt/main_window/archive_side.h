// The archive side of the main window's controller: opening an archive (a
// listing worker per open, its reading progress, the password it asks for),
// showing the listing or the failure, reopening after a job, and the
// listing's gestures. UI thread only; workers reach it through the
// dispatcher and are ignored once a newer open has started.
#pragma once

#include "core/result.h"
#include "gui/main_window/archive_listing.h"
#include "gui/main_window/archive_summary.h"

#include <QQuickWindow>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vantrel::gui {

class EntriesModel;
struct MainWindowContext;

// The worker's body: load_archive_listing unless a test gives another.
using ListingBody = std::function<Result<main_window::ArchiveListing>(
    const std::filesystem::path& archive, std::optional<std::string> password,
    std::shared_ptr<ReadProgress> progress, const main_window::ListingPasswordAsk& ask)>;

class ArchiveSide : public std::enable_shared_from_this<ArchiveSide> {
public:
    ArchiveSide(MainWindowContext& context, ListingBody body);
    ~ArchiveSide();
    ArchiveSide(const ArchiveSide&) = delete;
    ArchiveSide& operator=(const ArchiveSide&) = delete;

    // Ignored while a job of the window is active.
    void open_archive(std::filesystem::path path);
    // After a test only the job's view goes; after any other job the archive is read again.
    void reopen_current_archive();
    void update_archive_summary();

    void on_entry_row_pointer(int row, int kind);
    int on_entry_tree_key(int row, bool right);
    void on_entry_row_expand(int row, int mode);

private:
    void listing_arrived(uint64_t generation, std::shared_ptr<Result<main_window::ArchiveListing>> result);
    void apply_listing_result(uint64_t generation, Result<main_window::ArchiveListing> result);
    void update_reading_progress();
    void show_selection();
    bool job_active() const;

    MainWindowContext& context_;
    ListingBody body_;
    uint64_t listing_generation_ = 0;
    std::optional<std::filesystem::path> archive_path_;
    std::optional<std::string> archive_password_;
    std::optional<main_window::ArchiveInfo> archive_info_;
    std::unique_ptr<EntriesModel> entries_;
    std::shared_ptr<ReadProgress> progress_;
    std::chrono::steady_clock::time_point opened_at_;
    QTimer reading_timer_;
};

}  // namespace vantrel::gui
