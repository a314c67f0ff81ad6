#include "gui/qt/shared/desktop_opener.h"

#include "core/shown_text.h"
#include "gui/qt/shared/ui_dispatcher.h"
#include "gui/qt/shared/worker_count.h"
#include "gui/texts/tables/task_window_texts.h"
#include "gui/texts/translate.h"
#include "gui/texts/ui_language.h"

#include <QUrl>

#include <cerrno>
#include <spawn.h>
#include <string>
#include <sys/wait.h>

extern char** environ;

namespace vantrel::gui {

namespace {

// Runs `xdg-open URL` to its end; 127 is the shell's "not found", which a
// wrapper script on PATH passes on.
OpenOutcome run_opener(const std::string& url) {
    std::string program = "xdg-open";
    char* arguments[] = {program.data(), const_cast<char*>(url.c_str()), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, "xdg-open", nullptr, nullptr, arguments, environ) != 0) return OpenOutcome::NoOpener;
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return OpenOutcome::Failed;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return OpenOutcome::Opened;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) return OpenOutcome::NoOpener;
    return OpenOutcome::Failed;
}

}  // namespace

void open_on_desktop(const std::filesystem::path& path, OpenAnswer answer) {
    // A URL, as file managers take it, so a name with a colon is no scheme.
    std::string url = QUrl::fromLocalFile(QString::fromStdString(path.native())).toEncoded().toStdString();
    UiDispatcher* dispatcher = &UiDispatcher::instance();
    // A thread that cannot start, or memory that runs out while it waits,
    // asked nothing to show the path: the window says so as for a failing opener.
    start_window_worker(
        dispatcher, "open the folder",
        [url = std::move(url), answer, dispatcher] {
            const OpenOutcome outcome = run_opener(url);
            if (answer) dispatcher->post([answer, outcome] { answer(outcome); });
        },
        [answer](const std::string&) {
            if (answer) answer(OpenOutcome::Failed);
        });
}

QString folder_not_opened_text(OpenOutcome outcome, const std::filesystem::path& folder) {
    if (outcome == OpenOutcome::Opened) return {};
    const TextPair& pair = outcome == OpenOutcome::NoOpener ? task_window_lines::open_folder_failed.pair
                                                            : task_window_lines::open_folder_refused.pair;
    return QString::fromStdString(translate_pair(pair, current_ui_language(), {shown_path(folder)}));
}

}  // namespace vantrel::gui
