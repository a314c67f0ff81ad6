// The disk folder view's controller: lists folders off the UI thread (the
// newest request wins; a failed one keeps the folder shown and its path
// text), applies the selection gestures, notices a change of the shown
// folder on a 1.5 s timer and lists it again with the selection kept by
// path, navigates, opens archives in the window and starts new processes
// for Add, Extract and Test of the selection.
#pragma once

#include "gui/main_window/folder_listing.h"
#include "gui/qt/main_window/folder_rows_model.h"
#include "gui/qt/main_window/places.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vantrel::gui {

struct MainWindowContext;

class FolderBrowser : public QObject {
    Q_OBJECT

public:
    // Installs its handlers on the context's window and sets its models.
    explicit FolderBrowser(MainWindowContext& context);
    ~FolderBrowser() override;

    // Lists `folder` and shows it once listed; until then the old folder stays.
    void show_folder(const std::filesystem::path& folder);
    // Finds the places and the first folder (first_folder of `named`) and shows them.
    void show_first_folder(std::optional<std::filesystem::path> named);
    // The timer's tick: lists the folder again when its time changed.
    void refresh_if_changed();

    const std::filesystem::path& folder() const { return folder_; }
    const std::vector<main_window::FolderRow>& rows() const { return model_.rows(); }
    FolderRowsModel& model() { return model_; }
    // True while a listing is on its way.
    bool listing() const { return pending_ != 0; }

private:
    struct Listed;
    void install_handlers();
    void start_listing(const std::filesystem::path& folder, bool refresh);
    void run_listing(std::function<Listed()> work);
    static Listed list_folder(const std::filesystem::path& folder, bool refresh,
                              const std::optional<std::optional<int64_t>>& unless_modified);
    void apply_listing(Listed listed);
    void refuse_typed(const Listed& listed);
    void listing_failed(uint64_t generation, const std::string& text);
    void publish_folder();
    void publish_selection();
    void select(int row, int kind);
    void activate(int row);
    void launch(int action, const std::vector<std::filesystem::path>& paths);
    void choose_files_to_add();
    void open_archive_dialog();

    MainWindowContext& context_;
    FolderRowsModel model_;
    PlaceRowsModel places_;
    std::filesystem::path folder_;
    size_t anchor_ = 0;
    std::optional<int64_t> folder_modified_;
    uint64_t generation_ = 0;
    uint64_t pending_ = 0;
    QTimer refresh_timer_;
};

// A folder as the browser shows it: absolute, ".." and "." resolved in the
// text, no trailing "/" but for the root.
std::filesystem::path shown_folder_path(const std::filesystem::path& folder);

}  // namespace vantrel::gui
