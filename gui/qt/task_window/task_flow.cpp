/*
 * Runs the task window from a request to an exit status. The settings and, where needed, a chosen
 * folder turn each archive into a test or extract job. The window's signals drive the runner,
 * whose reports come back as status in the state the window is bound to. The jobs wait in a shared
 * vector until the first frame is drawn, since a failing renderer restarts the whole program and
 * no job should be running then. After the event loop, posts stop, prompts are released and
 * workers get a limited time to end.
 */
#include "gui/qt/task_window/task_flow.h"

#include "core/error.h"
#include "core/session/session.h"
#include "core/shown_text.h"
#include "gui/jobs/job_status_texts.h"
#include "gui/jobs/job_worker.h"
#include "gui/jobs/settings_for_jobs.h"
#include "gui/qt/choosers/chooser.h"
#include "gui/qt/shared/desktop_opener.h"
#include "gui/qt/shared/record_conversion.h"
#include "gui/qt/start_up/renderer_check.h"
#include "gui/qt/task_window/task_window_prompts.h"
#include "gui/qt/task_window/task_window_state.h"
#include "gui/qt/shared/texts.h"
#include "gui/qt/shared/ui_dispatcher.h"
#include "gui/qt/shared/ui_process.h"
#include "gui/settings/settings_file.h"
#include "gui/texts/translate.h"
#include "gui/texts/ui_language.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <system_error>
#include <thread>

namespace vantrel::gui {

namespace {

namespace fs = std::filesystem;

Settings load_current_settings() {
    const std::optional<fs::path> path = settings_path();
    return path ? load_settings(*path) : Settings{};
}

// The first volume of a set, or the path itself when it cannot be resolved.
fs::path first_volume(const fs::path& archive) {
    Result<std::pair<fs::path, JournalPaths>> resolved = resolve_journal_paths(archive);
    return resolved.ok() ? resolved->first : archive;
}

int report(const EngineError& error) {
    std::fprintf(stderr, "vantrel-gui: %s\n", error.full_text().c_str());
    return 1;
}

bool other_window_visible(const QWindow* except) {
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window != except && window->isVisible()) return true;
    }
    return false;
}

}  // namespace

Result<QQuickWindow*> create_task_window(QQmlEngine& engine, TaskWindowState& state) {
    return create_window(engine, QStringLiteral("TaskWindow.qml"), {{QStringLiteral("state"), QVariant::fromValue(&state)}});
}

std::optional<fs::path> destination_for_archive(TaskAction action, const fs::path& archive,
                                                const std::optional<fs::path>& folder, const Settings& settings) {
    switch (action) {
    case TaskAction::ExtractHere:
        // /d/a.zip gives /d; a bare a.zip has no parent and gives the working folder.
        return archive.has_parent_path() ? archive.parent_path() : fs::path(".");
    case TaskAction::ExtractTo:
        return jobs::destination_by_settings(jobs::own_output_folder(archive), settings);
    case TaskAction::ExtractFiles:
        return folder;
    case TaskAction::Test:
        return std::nullopt;
    }
    return std::nullopt;
}

std::vector<QueuedJob> task_jobs(const TaskRequest& request, const Settings& settings) {
    std::vector<QueuedJob> jobs;
    for (const fs::path& archive : request.archives) {
        // The name and the folder follow the first volume, so that any volume of a set leads to
        // the same ones; the job itself keeps the path as given.
        const fs::path first = first_volume(archive);
        std::string name = first.filename().string();
        const std::optional<fs::path> destination =
            destination_for_archive(request.action, first, request.folder, settings);
        // A missing destination is what makes a test job. ExtractFiles without a folder would land
        // here too, which is why run_task_flow asks for the folder first.
        if (!destination) {
            jobs.push_back({jobs::new_test_job_view(std::move(name)), jobs::TestJob{.archive = archive, .password = std::nullopt}});
            continue;
        }
        // Either the request or the settings can turn keep_archive on, and neither can turn it off
        // alone: false in one and true in the other keeps the archive.
        jobs::ExtractJob extract{
            .archive = archive,
            .destination = *destination,
            .password = std::nullopt,
            .selected = std::nullopt,
            .keep_free = settings.keep_free,
            .verify_first = settings.verify_first,
            .keep_archive = request.keep_archive || settings.keep_archive,
            .extract_here = request.action == TaskAction::ExtractHere,
            .existing_files = jobs::existing_files_for_job(settings.existing_files),
        };
        jobs::JobView view = jobs::new_job_view(jobs::JobKind::ExtractOrRestore, std::move(name));
        // Read before extract is moved into the queue below.
        view.archive_kept = extract.keep_archive;
        jobs::set_job_destination(view, *destination);
        jobs.push_back({std::move(view), std::move(extract)});
    }
    return jobs;
}

TaskFlowSeams default_task_flow_seams() {
    return {
        .choose_folder = [](const QString& title, const fs::path& start) -> std::optional<fs::path> {
            ChosenPaths chosen =
                ask_chooser_and_wait({.mode = ChooserMode::Folder, .title = title, .start = start, .filters = {}});
            if (chosen.empty()) return std::nullopt;
            return std::move(chosen.front());
        },
        .open_folder = open_on_desktop,
        .worker = jobs::run_worker,
    };
}

int run_task_flow(const TaskRequest& given, const RawArgs& raw_args, const TaskFlowSeams& seams) {
    const Settings settings = load_current_settings();
    apply_settings_look(settings);
    TaskRequest request = given;

    if (request.action == TaskAction::ExtractFiles && !request.folder) {
        fs::path start;
        if (!request.archives.empty() && !request.archives.front().empty()) {
            // a.zip started in /home/u gives /home/u. The overload with an error code keeps a
            // failed lookup of the working folder from throwing; start then stays empty.
            std::error_code error;
            const fs::path absolute = fs::absolute(request.archives.front(), error);
            if (!error && absolute.has_parent_path()) start = absolute.parent_path();
        }
        const QString title = Texts::instance().text(Texts::instance().language(),
                                                     QStringLiteral("select_destination_folder"));
        std::optional<fs::path> chosen = seams.choose_folder(title, start);
        // Cancelling is a choice, not a failure: 0, before the engine or the task window exists.
        if (!chosen) return 0;
        request.folder = std::move(chosen);
    }

    std::vector<QueuedJob> jobs = task_jobs(request, settings);
    // Checked here because jobs.front() below needs a job.
    if (jobs.empty()) return report(EngineError(ErrorKind::Message, "no archive given"));

    // Locals are destroyed in reverse order: the window goes before the state its QML is bound to
    // and before the engine that made it, and the runner before all three.
    QQmlEngine engine;
    prepare_engine(engine);
    TaskWindowState state;
    Result<QQuickWindow*> created = create_task_window(engine, state);
    if (!created.ok()) return report(created.error());
    std::unique_ptr<QQuickWindow> window(*created);
    QPointer<QQuickWindow> weak_window(window.get());

    UiDispatcher::instance().start_accepting();
    QPointer<TaskWindowState> weak_state(&state);
    JobRunner runner(
        [weak_state](const jobs::JobView& view) {
            if (!weak_state) return;
            // A note on where the last job's files are is not about the job that begins.
            if (view.phase() == jobs::JobPhase::Preparing) weak_state->set_open_folder_note({});
            weak_state->set_status(to_qt(jobs::update_task_status(view)));
            weak_state->set_space_plan(to_qt(view.space));
        },
        seams.worker);
    runner.make_current();
    // Shows the first job before anything runs; it has to come before jobs is moved into pending.
    state.set_status(to_qt(jobs::update_task_status(jobs.front().view)));

    // The window says where the files are when nothing could show their folder.
    auto show_folder = [&runner, weak_state, opener = seams.open_folder] {
        const std::optional<fs::path> folder = runner.destination();
        if (!folder || !opener) return;
        opener(*folder, [weak_state, folder = *folder](OpenOutcome outcome) {
            if (weak_state) weak_state->set_open_folder_note(folder_not_opened_text(outcome, folder));
        });
    };
    const bool open_folder = settings.after_extracting == AfterExtracting::OpenFolder;
    if (open_folder || settings.close_when_done) {
        // The folder is asked for while the window is still there, then the window is hidden. The
        // loop is ended only when no other top-level window is visible.
        runner.set_on_finished([weak_window, open_folder, close = settings.close_when_done, show_folder] {
            if (open_folder) show_folder();
            if (close && weak_window) {
                weak_window->hide();
                if (!other_window_visible(weak_window)) QCoreApplication::quit();
            }
        });
    }
    // With the runner as context, these connections end with it, so a signal from the state, which
    // outlives the runner, cannot reach a dead reference through them.
    QObject::connect(&state, &TaskWindowState::pause_requested, &runner, [&runner] { runner.on_pause_job(); });
    QObject::connect(&state, &TaskWindowState::resume_requested, &runner, [&runner] { runner.restart_job(); });
    QObject::connect(&state, &TaskWindowState::restore_requested, &runner, [&runner] { runner.start_restore(); });
    QObject::connect(&state, &TaskWindowState::extract_with_reserve_requested, &runner,
                     [&runner] { runner.restart_with_lower_reserve(); });
    QObject::connect(&state, &TaskWindowState::open_folder_requested, &runner, show_folder);
    // Cancel while preparing or verifying ends the job and keeps the window on its outcome.
    QObject::connect(&state, &TaskWindowState::close_requested, &runner, [&runner] {
        if (runner.job_cancellable()) runner.cancel_job();
        else if (runner.close_after_pause()) QCoreApplication::quit();
    });
    state.set_close_after_pause_handler([&runner] { return runner.close_after_pause(); });
    TaskWindowPrompts prompts(state);
    // A stop takes down the questions still open too, so that no request is left waiting for an
    // answer.
    runner.set_on_stop_requested([answers = prompts.answers()] { answers.dismiss_all(); });

    // std::function needs copyable closures; the shared pointer meets that without copying the
    // jobs. RendererCheck runs start at most once, so they can be moved out.
    auto pending = std::make_shared<std::vector<QueuedJob>>(std::move(jobs));
    RendererCheck check(RendererCheckActions{
        .start = [&runner, pending] {
            // frame_swapped already defers start by one turn of the loop; this adds another,
            // dropped if the runner is gone by then.
            QTimer::singleShot(0, &runner, [&runner, pending] { runner.start_job_queue(std::move(*pending)); });
        },
        .restart = [raw_args] { restart_with_software_renderer(raw_args); },
        .backend_chosen = quick_backend_chosen(),
    });
    // Watched before it is shown, so the first exposure and the first frame are not missed.
    check.watch(window.get());
    window->show();
    const int status = run_event_loop();
    window->hide();

    // Late posts are dropped from here on. The loop ends only after the job
    // reported its end, so its worker is returning; one that does not must
    // not meet the destructors of Qt and the statics.
    UiDispatcher::instance().stop_accepting();
    // Must precede the wait: a worker that waits for an answer gets none and can return, instead
    // of using up the time.
    prompts.release();
    // 1000 rounds of 10 ms make the 10 seconds; with no worker running the loop is not entered.
    for (int waited = 0; JobRunner::workers_running() > 0 && waited < 1000; ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (JobRunner::workers_running() > 0) {
        std::fprintf(stderr, "vantrel-gui: a job's worker did not end within 10 seconds; ending without it\n");
        std::fflush(stdout);
        std::fflush(stderr);
        // Runs no destructors and no atexit handlers and need not flush stdio, hence the two
        // fflush calls.
        std::_Exit(status);
    }
    return status;
}

}  // namespace vantrel::gui
