// The Add window's controller: fills the form from the chosen paths, runs one
// packing job at a time on a worker thread, and turns the worker's counters
// and outcome into the window's progress and pages on a 100 ms timer.
#pragma once

#include "core/result.h"
#include "gui/qt/shared/desktop_opener.h"
#include "gui/texts/ui_language.h"
#include "pack/pack_types.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

class QQuickWindow;

namespace vantrel::gui {

using CreateArchive = std::function<Result<PackSummary>(
    const std::vector<std::filesystem::path>& sources, const std::filesystem::path& destination,
    const PackOptions& options, const PackProgressCallback& progress)>;

// The platform services the window uses, replaceable in tests. The chooser
// answers asynchronously: `chosen` gets the folder, or nothing on cancel.
struct AddWindowServices {
    CreateArchive create;
    std::function<void(QQuickWindow* window, const std::filesystem::path& start,
                       std::function<void(std::optional<std::filesystem::path>)> chosen)>
        choose_folder;
    // A folder that could not be shown: the success page says so.
    DesktopOpener open_folder;
};

// create_archive, the program's chooser, and the desktop's opener.
AddWindowServices default_add_window_services();

struct AddSetup {
    std::vector<std::filesystem::path> paths;
    std::optional<PackFormat> preset{};  // starts the job by itself unless locked
    bool locked = false;
    // This process led the add queue but hung, and another add took over its
    // paths: the window says so instead of starting a job by itself.
    bool taken_over = false;
};

class AddWindowController : public QObject {
    Q_OBJECT

public:
    // `window` is an AddWindow; the controller fills it and answers its signals.
    AddWindowController(QQuickWindow* window, AddSetup setup, AddWindowServices services);
    // Stops a running job and waits for it, so its partial archive is gone.
    ~AddWindowController() override;

    // Arms the 200 ms start of a preset format; call just before showing.
    void arm_timed_start();
    bool job_running() const { return job_running_; }
    void stop_and_wait();

private slots:
    void on_create();
    void on_browse();
    void on_cancel_or_back();
    void on_open_folder();
    void on_close();

private:
    // Created: the archive's path and the files that changed while read;
    // otherwise the sentence to show, empty after a stop.
    struct Created {
        std::filesystem::path archive;
        std::vector<std::filesystem::path> changed;
    };
    using Outcome = std::variant<Created, std::string>;

    void on_tick();
    // The packing worker's whole job: the archive made, or what the window says instead.
    Outcome pack_outcome(const CreateArchive& create, const std::vector<std::filesystem::path>& sources,
                         const std::filesystem::path& destination, const std::string& password, uint32_t level,
                         PackFormat format, UiLanguage language);
    void set_page(int page);
    int page() const;

    QPointer<QQuickWindow> window_;
    std::vector<std::filesystem::path> sources_;
    std::filesystem::path folder_;
    std::optional<PackFormat> preset_;
    bool locked_ = false;
    bool taken_over_ = false;
    AddWindowServices services_;

    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> done_{0};
    std::atomic<uint64_t> total_{1};
    std::mutex outcome_mutex_;
    std::optional<Outcome> outcome_;
    std::thread worker_;
    bool job_running_ = false;
    QTimer progress_timer_;
    QTimer start_timer_;
};

// Loads the language, creates the window, runs it until it closes, and waits
// for a job that was still running. Errors are the window's creation or run.
Status run_add_window(AddSetup setup);

}  // namespace vantrel::gui
