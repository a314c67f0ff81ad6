// The extract panel's side of the main window's controller: the destination,
// the reserve and the two check boxes, the disk-space plan with its worker
// threads, and the jobs started from the main window with the runner's view
// shown in the job pane. UI thread only; a plan worker reaches it through the
// dispatcher, and only the latest refresh's answer is shown.
#pragma once

#include "gui/main_window/main_window_jobs.h"
#include "gui/main_window/space_plan_refresh.h"

#include <QString>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::gui {

struct MainWindowContext;

struct ExtractionSeams {
    main_window::SpaceEstimate estimate = estimate_space;
    // Free space near a path, for the plan of an archive libarchive reads.
    main_window::FreeSpaceNear free_space_near;
};

class ExtractionSide : public std::enable_shared_from_this<ExtractionSide> {
public:
    ExtractionSide(MainWindowContext& context, ExtractionSeams seams);
    ExtractionSide(const ExtractionSide&) = delete;
    ExtractionSide& operator=(const ExtractionSide&) = delete;

    // The window's options from the settings, the handlers and the hooks.
    void install();

    void refresh_space_plan();
    void on_choose_destination();
    void on_reserved_space_edited(const QString& text);
    void on_verify_first_toggled();
    void on_remove_archive_toggled();

    void on_extract_all();
    void on_extract_selected();
    void on_test_archive();
    void on_restore_archive();
    void open_output_folder();

private:
    void on_archive_opening();
    void on_archive_listed();
    void on_settings_changed();
    void on_reserve_typed(const QString& text);
    void show_job_view();
    void apply_default_destination();
    void apply_chosen_destination(const std::filesystem::path& archive, std::optional<std::filesystem::path> folder);
    void start_selection(const std::filesystem::path& archive, const std::vector<std::string>& selection,
                         std::optional<std::filesystem::path> folder);
    void start_plan_worker(main_window::PlanWorkerInput input);
    void apply_plan_result(main_window::PlanResult result);
    // A job that changes the archive: the plan goes with it and a fresh empty slot stays.
    void start_taking_plan(main_window::WindowJob job);
    void ask_folder(std::function<void(std::optional<std::filesystem::path>)> answer);
    bool job_active() const;
    main_window::KeepInputs keep_inputs() const;
    main_window::ExtractionInputs extraction_inputs() const;

    MainWindowContext& context_;
    ExtractionSeams seams_;
    main_window::SpacePlanner planner_;
    std::filesystem::path destination_;
    bool destination_picked_ = false;
    uint64_t reserve_bytes_ = 0;
};

}  // namespace vantrel::gui
