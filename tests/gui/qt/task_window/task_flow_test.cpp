// The task flow in this process: destinations and requests from the settings,
// and whole runs through the real worker, driven through the task window.
#include "gui/qt/task_window/task_flow.h"

#include "cli/program_fixture.h"

#include "gui/qt/support/size_hint_warning.h"
#include "gui/qt/task_window/task_window_state.h"
#include "support/temp_dir.h"

#include <QColor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>
#include <QtQuickTest/quicktest.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace vantrel::gui {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::read_file;
using testing::run_command;
using testing::write_file;

TEST(TaskFlow, DestinationForArchive) {
    TempDir folder;
    Settings to_folder;
    to_folder.destination = DestinationMode::Folder;
    to_folder.destination_folder = folder.path();
    Settings to_missing = to_folder;
    to_missing.destination_folder = folder / "missing";
    const struct {
        TaskAction action;
        fs::path archive;
        std::optional<fs::path> chosen;
        Settings settings;
        std::optional<fs::path> expected;
    } cases[] = {
        {TaskAction::ExtractHere, "/a/b/game.zip", std::nullopt, {}, fs::path("/a/b")},
        {TaskAction::ExtractHere, "game.zip", std::nullopt, {}, fs::path(".")},
        {TaskAction::ExtractTo, "/a/game.zip", std::nullopt, {}, fs::path("/a/game")},
        {TaskAction::ExtractTo, "/a/game.zip", std::nullopt, to_folder, folder / "game"},
        {TaskAction::ExtractTo, "/a/game.zip", std::nullopt, to_missing, fs::path("/a/game")},
        {TaskAction::ExtractFiles, "/a/game.zip", fs::path("/chosen"), {}, fs::path("/chosen")},
        {TaskAction::ExtractFiles, "/a/game.zip", std::nullopt, {}, std::nullopt},
        {TaskAction::Test, "/a/game.zip", std::nullopt, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(destination_for_archive(c.action, c.archive, c.chosen, c.settings), c.expected)
            << c.archive << " " << static_cast<int>(c.action);
    }
}

TEST(TaskFlow, RequestsFromTheCommandLineAndSettings) {
    const struct {
        TaskAction action;
        bool option;
        bool setting;
        bool kept;
    } cases[] = {{TaskAction::ExtractHere, true, false, true},
                 {TaskAction::ExtractHere, false, true, true},
                 {TaskAction::ExtractHere, false, false, false},
                 {TaskAction::ExtractTo, false, false, false}};
    for (const auto& c : cases) {
        Settings settings;
        settings.keep_archive = c.setting;
        settings.existing_files = ExistingFiles::Skip;
        const TaskRequest request{{"/one/a.zip", "/two/b.zip"}, c.action, c.option, std::nullopt};
        std::vector<QueuedJob> jobs = task_jobs(request, settings);
        ASSERT_EQ(jobs.size(), 2u);
        const auto& first = std::get<jobs::ExtractJob>(jobs[0].request);
        const auto& second = std::get<jobs::ExtractJob>(jobs[1].request);
        EXPECT_EQ(first.keep_archive, c.kept);
        EXPECT_EQ(first.extract_here, c.action == TaskAction::ExtractHere);
        EXPECT_EQ(first.existing_files, jobs::ExistingFiles::Skip);
        EXPECT_EQ(first.keep_free, default_keep_free);
        if (c.action == TaskAction::ExtractHere) {
            EXPECT_EQ(first.destination, fs::path("/one"));
            EXPECT_EQ(second.destination, fs::path("/two"));
        }
        EXPECT_EQ(jobs[1].view.archive_name, "b.zip");
    }
    std::vector<QueuedJob> tests = task_jobs({{"/one/a.zip"}, TaskAction::Test, true, std::nullopt}, Settings{});
    ASSERT_EQ(tests.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<jobs::TestJob>(tests[0].request));
    EXPECT_TRUE(tests[0].view.is_test);
}

TEST(TaskFlow, CancelledFolderQuestionEndsWithZeroAndNoWindow) {
    TaskFlowSeams seams = default_task_flow_seams();
    QString asked;
    seams.choose_folder = [&](const QString& title, const fs::path&) -> std::optional<fs::path> {
        asked = title;
        return std::nullopt;
    };
    EXPECT_EQ(run_task_flow({{"/a/game.zip"}, TaskAction::ExtractFiles, false, std::nullopt}, {}, seams), 0);
    EXPECT_EQ(asked, "Select destination folder");
    EXPECT_TRUE(QGuiApplication::topLevelWindows().isEmpty());
}

// A run of the flow in this process, with `step` called every 20 ms on the
// task window until the event loop ends. A tick with a layout pass still due
// is skipped: a click then would land where a button was, not where it is.
int run_flow(const TaskRequest& request, TaskFlowSeams seams, std::function<void(QQuickWindow&)> step) {
    QTimer ticker;
    ticker.setInterval(20);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            auto* task = qobject_cast<QQuickWindow*>(window);
            if (task && task->objectName() == "task_window" && task->isVisible() &&
                !QQuickTest::qIsPolishScheduled(task))
                step(*task);
        }
    });
    ticker.start();
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        ADD_FAILURE() << "the flow did not end";
        QCoreApplication::quit();
    });
    guard.start(60000);  // a hang guard, generous for a loaded machine
    return run_task_flow(request, {}, seams);
}

int phase_of(QQuickWindow& window) { return window.property("phase").toInt(); }

void click(QQuickWindow& window, const char* name) {
    auto* item = window.findChild<QQuickItem*>(name);
    ASSERT_NE(item, nullptr) << name;
    const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, centre);
}

class TaskFlowRun : public ::testing::Test {
protected:
    TaskFlowRun() {
        fs::create_directories(work_ / "src/game");
        write_file(work_ / "src/game/a.txt", "archive copy\n");
        write_file(work_ / "src/game/b.txt", "archive b\n");
        const char* config = std::getenv("XDG_CONFIG_HOME");
        settings_file_ = fs::path(config) / "Vantrel/settings.json";
        fs::create_directories(settings_file_.parent_path());
    }
    ~TaskFlowRun() override { fs::remove(settings_file_); }
    void zip(const std::string& options = "") {
        ASSERT_EQ(run_command("cd '" + (work_ / "src").string() + "' && zip -qr " + options + " ../game.zip game"),
                  0);
    }
    bool has_journal() const {
        for (const fs::directory_entry& entry : fs::directory_iterator(work_.path())) {
            if (entry.path().filename().string().find(".vantrel") != std::string::npos) return true;
        }
        return false;
    }
    TaskRequest extract_here() const { return {{work_ / "game.zip"}, TaskAction::ExtractHere, false, std::nullopt}; }

    testing::SizeHintWarningFilter size_hints;
    TempDir work_;
    fs::path settings_file_;
};

// The number of a worker's event, as the variant of events counts them.
template <typename Event>
size_t event_number() {
    return jobs::JobEvent(Event{}).index();
}

// Workers that each hold after posting the event numbered `at` until a stop
// or pause is asked for or the test lets them go, so that the window stays in
// the phase that event brought until a tick meets it, however late ticks come.
struct WorkerHold {
    explicit WorkerHold(size_t at) : at(at) {}
    const size_t at;
    std::atomic<int> holding{0};  // the worker now held, counted from 1; 0 when none
    std::atomic<int> let_go{0};   // the workers up to this one go on
};

JobRunner::WorkerBody held_worker(std::shared_ptr<WorkerHold> hold) {
    auto started = std::make_shared<std::atomic<int>>(0);
    return [hold, started](jobs::WorkerStart start, const jobs::JobEventSink& sink,
                           const jobs::WorkerPrompts& prompts) {
        const int run = ++*started;
        std::shared_ptr<jobs::JobControl> control = start.control;
        const jobs::JobEventSink held = [hold, run, control, sink](jobs::JobEvent event) {
            const bool holds = event.index() == hold->at;
            sink(std::move(event));
            if (!holds) return;
            hold->holding = run;
            // Shorter than the flow's own guard, so a step never met fails its checks.
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(50);
            while (control->pause.load() == 0 && hold->let_go < run && std::chrono::steady_clock::now() < give_up)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            int still = run;
            hold->holding.compare_exchange_strong(still, 0);
        };
        jobs::run_worker(std::move(start), held, prompts);
    };
}

// The close waits for the pause; the journal stays so either program resumes.
TEST_F(TaskFlowRun, ClosingWhileExtractingPausesAndKeepsTheJournal) {
    zip();
    TaskFlowSeams seams = default_task_flow_seams();
    // The worker holds once it extracts until the pause is asked for, so the close meets phase 3.
    seams.worker = held_worker(std::make_shared<WorkerHold>(event_number<jobs::job_event::Started>()));
    bool closed = false;
    const int status = run_flow(extract_here(), seams, [&](QQuickWindow& window) {
        if (!closed && phase_of(window) == 3) {
            closed = true;
            window.close();
        }
    });
    EXPECT_TRUE(closed);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(has_journal());

    // The console program finishes what the window paused.
    EXPECT_EQ(run_command("cd '" + work_.path().string() + "' && '" + testing::program().string() +
                          "' extract -y game.zip >/dev/null 2>&1"),
              0);
    EXPECT_FALSE(has_journal());
    EXPECT_FALSE(fs::exists(work_ / "game.zip"));
    EXPECT_EQ(read_file(work_ / "game/a.txt"), "archive copy\n");
    EXPECT_EQ(read_file(work_ / "game/b.txt"), "archive b\n");
}

// Cancel or close before the extraction proper: the archive as it was, no
// journal and no file; Cancel keeps the window on the cancelled outcome.
TEST_F(TaskFlowRun, CancelOrCloseBeforeWritingChangesNothing) {
    ASSERT_EQ(run_command("cd '" + (work_ / "src").string() + "' && tar -cJf ../game.tar.xz game"), 0);
    const std::string archive_bytes = read_file(work_ / "game.tar.xz");
    const size_t begin = event_number<jobs::job_event::Begin>();
    const size_t verifying = event_number<jobs::job_event::Verifying>();
    const struct {
        const char* name;
        size_t hold_at;
        int phase;
        bool close_window;
    } cases[] = {
        {"cancel while verifying", verifying, 2, false},
        {"close while verifying", verifying, 2, true},
        {"close while preparing", begin, 1, true},
        {"cancel while preparing", begin, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(settings_file_, R"({"verify_first": true, "keep_archive": true})");
        TaskFlowSeams seams = default_task_flow_seams();
        auto hold = std::make_shared<WorkerHold>(c.hold_at);
        seams.worker = held_worker(hold);
        bool asked = false;
        QString title;
        QString message;
        const int status = run_flow({{work_ / "game.tar.xz"}, TaskAction::ExtractHere, false, std::nullopt}, seams,
                                    [&](QQuickWindow& window) {
                                        if (!asked && hold->holding == 1 && phase_of(window) == c.phase) {
                                            asked = true;
                                            if (c.close_window) window.close();
                                            else click(window, "close_button");
                                            EXPECT_TRUE(window.isVisible());  // until the worker has stopped
                                            return;
                                        }
                                        if (asked && phase_of(window) == 7) {
                                            title = window.title();
                                            auto* text = window.findChild<QQuickItem*>("message_text");
                                            if (text) message = text->property("text").toString();
                                            click(window, "close_button");
                                        }
                                    });
        EXPECT_EQ(status, 0);
        EXPECT_TRUE(asked);
        if (!c.close_window) {
            EXPECT_EQ(title.toStdString(), "Extraction cancelled");
            EXPECT_EQ(message.toStdString(), "Extraction cancelled. The archive was not modified.");
        }
        EXPECT_EQ(read_file(work_ / "game.tar.xz"), archive_bytes);
        EXPECT_FALSE(has_journal());
        EXPECT_FALSE(fs::exists(work_ / "game"));
    }
}

// A cancelled password question is a cancellation, not a failure.
TEST_F(TaskFlowRun, CancelledPasswordIsShownAsCancelled) {
    zip("-P secret");
    QString title;
    QColor colour;
    const int status = run_flow(extract_here(), default_task_flow_seams(), [&](QQuickWindow& window) {
        if (window.findChild<QQuickItem*>("password_dialog_field")) return click(window, "password_dialog_cancel");
        if (phase_of(window) != 7) return;
        title = window.title();
        auto* text = window.findChild<QQuickItem*>("message_text");
        ASSERT_NE(text, nullptr);
        colour = text->property("color").value<QColor>();
        EXPECT_EQ(text->property("text").toString().toStdString(),
                  "Extraction cancelled. The archive was not modified.");
        click(window, "close_button");
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(title.toStdString(), "Extraction cancelled");
    EXPECT_NE(colour, QColor("#C42B1C"));  // the light look's error colour
    EXPECT_TRUE(fs::exists(work_ / "game.zip"));
}

// Tests leave the window open on their outcome.
TEST_F(TaskFlowRun, TestOfAGoodAndADamagedZip) {
    zip();
    fs::copy_file(work_ / "game.zip", work_ / "damaged.zip");
    {
        std::string bytes = read_file(work_ / "damaged.zip");
        const size_t data = bytes.find("archive copy");  // stored: too short to deflate
        ASSERT_NE(data, std::string::npos);
        bytes[data] = 'A';
        write_file(work_ / "damaged.zip", bytes);
    }
    const struct {
        const char* archive;
        int phase;
        const char* title;
    } cases[] = {{"game.zip", 6, "Test complete"}, {"damaged.zip", 7, "Test failed"}};
    for (const auto& c : cases) {
        int phase = 0;
        QString title;
        const int status = run_flow({{work_ / c.archive}, TaskAction::Test, false, std::nullopt},
                                    default_task_flow_seams(), [&](QQuickWindow& window) {
                                        if (phase_of(window) < 6) return;
                                        phase = phase_of(window);
                                        title = window.title();
                                        click(window, "close_button");
                                    });
        EXPECT_EQ(status, 0);
        EXPECT_EQ(phase, c.phase) << c.archive;
        EXPECT_EQ(title.toStdString(), c.title);
        EXPECT_TRUE(fs::exists(work_ / c.archive));
    }
}

// Short of space only because of the reserve: the offered one extracts. The
// offer is exactly what is free at the check, so another process writing
// meanwhile can make the next check fall short again (a smaller offer, taken
// in turn) or stop the extraction before a part (resumed with Retry); each
// is answered every quarter of a second, for up to 25 s.
TEST_F(TaskFlowRun, EnormousReserveThenTheOfferedOne) {
    zip();
    write_file(settings_file_, R"({"keep_free": 1000000000000000})");
    int offers_taken = 0, answers = 0;
    QElapsedTimer since_answered;
    const int status = run_flow(extract_here(), default_task_flow_seams(), [&](QQuickWindow& window) {
        const int phase = phase_of(window);
        if ((phase != 7 && phase != 8) || answers == 100) return;
        if (since_answered.isValid() && since_answered.elapsed() < 250) return;  // the restart's own check first
        const char* answer = phase == 8 ? "reserve_button" : "retry_button";
        auto* button = window.findChild<QQuickItem*>(answer);
        if (!button || !button->isVisible()) return;
        ++answers;
        if (phase == 8) ++offers_taken;
        since_answered.start();
        click(window, answer);
    });
    EXPECT_GE(offers_taken, 1);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_file(work_ / "game/a.txt"), "archive copy\n");
    EXPECT_FALSE(fs::exists(work_ / "game.zip"));
}

// From the dialog's buttons to the files the worker keeps.
TEST_F(TaskFlowRun, ReplaceDialogAnswersReachTheWorker) {
    const struct {
        const char* button;
        const char* kept_a;
        bool extracted;
    } cases[] = {{"replace_dialog_skip", "mine\n", true},
                 {"replace_dialog_replace", "archive copy\n", true},
                 {"replace_dialog_cancel", "mine\n", false}};
    for (const auto& c : cases) {
        fs::remove_all(work_ / "game");
        fs::remove(work_ / "game.zip");
        zip();
        fs::create_directories(work_ / "game");
        write_file(work_ / "game/a.txt", "mine\n");
        write_file(settings_file_, R"({"existing_files": "ask", "close_when_done": true})");
        bool answered = false;
        const int status = run_flow(extract_here(), default_task_flow_seams(), [&](QQuickWindow& window) {
            if (answered) {
                if (phase_of(window) >= 5) window.close();
                return;
            }
            if (window.findChild<QQuickItem*>(c.button)) {
                answered = true;
                click(window, c.button);
            }
        });
        EXPECT_EQ(status, 0) << c.button;
        EXPECT_TRUE(answered) << c.button;
        EXPECT_EQ(read_file(work_ / "game/a.txt"), c.kept_a) << c.button;
        EXPECT_EQ(fs::exists(work_ / "game/b.txt"), c.extracted) << c.button;
    }
}

TEST_F(TaskFlowRun, WrongThenRightPassword) {
    zip("-P secret");
    std::vector<bool> wrong_shown;
    const int status = run_flow(extract_here(), default_task_flow_seams(), [&](QQuickWindow& window) {
        auto* field = window.findChild<QQuickItem*>("password_dialog_field");
        if (!field) return;
        auto* state = qobject_cast<TaskWindowState*>(window.property("state").value<QObject*>());
        ASSERT_NE(state, nullptr);
        wrong_shown.push_back(state->password_was_wrong());
        field->setProperty("text", wrong_shown.size() == 1 ? "nope" : "secret");
        click(window, "password_dialog_ok");
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(wrong_shown, (std::vector<bool>{false, true}));
    EXPECT_EQ(read_file(work_ / "game/a.txt"), "archive copy\n");
    EXPECT_FALSE(fs::exists(work_ / "game.zip"));
}

// Open folder with no file manager says where the files are; the next archive
// of the batch begins without that note, which was about the one before.
TEST_F(TaskFlowRun, TheOpenFolderNoteEndsWhenTheNextArchiveBegins) {
    zip();
    fs::create_directories(work_ / "src/other");
    write_file(work_ / "src/other/c.txt", "other\n");
    ASSERT_EQ(run_command("cd '" + (work_ / "src").string() + "' && zip -qr ../other.zip other"), 0);
    write_file(settings_file_, R"({"after_extracting": "nothing", "keep_free": 0})");
    TaskFlowSeams seams = default_task_flow_seams();
    seams.open_folder = [](const fs::path&, OpenAnswer answer) { answer(OpenOutcome::NoOpener); };
    // Each archive's worker holds once it extracts, until the step has read the note.
    auto hold = std::make_shared<WorkerHold>(event_number<jobs::job_event::Started>());
    seams.worker = held_worker(hold);
    QString noted;
    std::optional<QString> later;
    const int status = run_flow({{work_ / "game.zip", work_ / "other.zip"}, TaskAction::ExtractHere, false, std::nullopt},
                                seams, [&](QQuickWindow& window) {
        auto* state = qobject_cast<TaskWindowState*>(window.property("state").value<QObject*>());
        ASSERT_NE(state, nullptr);
        const bool extracting = phase_of(window) == 3;
        if (hold->holding == 1 && hold->let_go == 0 && extracting) {
            if (state->open_folder_note().isEmpty()) return void(emit state->open_folder_requested());
            noted = state->open_folder_note();
            hold->let_go = 1;
        } else if (hold->holding == 2 && hold->let_go == 1 && extracting) {
            later = state->open_folder_note();
            hold->let_go = 2;
        } else if (hold->let_go == 2 && phase_of(window) == 6) {
            click(window, "close_button");
        }
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(noted.toStdString(),
              "The folder cannot be opened: no file manager is installed. The files are in " + work_.path().string() + ".");
    ASSERT_TRUE(later.has_value());
    EXPECT_EQ(later->toStdString(), "");
    EXPECT_EQ(read_file(work_ / "other/c.txt"), "other\n");
}

}  // namespace
}  // namespace vantrel::gui
