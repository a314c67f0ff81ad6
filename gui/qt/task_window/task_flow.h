// A start from the file manager's menu: the settings loaded, the task window
// made, one job per archive run as a batch once the window has drawn, and
// at the end the folder opened and the window hidden as the settings say.
#pragma once

#include "core/result.h"
#include "gui/qt/jobs/job_runner.h"
#include "gui/qt/shared/desktop_opener.h"
#include "gui/qt/start_up/launch_request.h"
#include "gui/qt/start_up/software_restart.h"
#include "gui/settings/settings.h"

#include <QString>

class QQmlEngine;
class QQuickWindow;

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace vantrel::gui {

// None for Test, and for ExtractFiles without a folder.
std::optional<std::filesystem::path> destination_for_archive(TaskAction action, const std::filesystem::path& archive,
                                                             const std::optional<std::filesystem::path>& folder,
                                                             const Settings& settings);

// One job per archive, in the order given.
std::vector<QueuedJob> task_jobs(const TaskRequest& request, const Settings& settings);

class TaskWindowState;

// The task window bound to `state`, hidden; the caller owns it.
Result<QQuickWindow*> create_task_window(QQmlEngine& engine, TaskWindowState& state);

// Asks for a folder (title, starting folder); none when cancelled.
using FolderChooser = std::function<std::optional<std::filesystem::path>(const QString& title,
                                                                          const std::filesystem::path& start)>;

struct TaskFlowSeams {
    FolderChooser choose_folder;
    DesktopOpener open_folder;
    JobRunner::WorkerBody worker = jobs::run_worker;
};
TaskFlowSeams default_task_flow_seams();

// The exit status: 0 after the event loop ends or a cancelled folder
// question, 1 (with the message on stderr) when nothing can run.
int run_task_flow(const TaskRequest& request, const RawArgs& raw_args, const TaskFlowSeams& seams);

}  // namespace vantrel::gui
