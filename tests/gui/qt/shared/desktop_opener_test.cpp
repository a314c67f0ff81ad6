// The desktop's opener as the windows use it: xdg-open's exit status reaches
// the UI thread as the outcome, a missing xdg-open is told apart, and a
// thread the system refuses is a failure the window hears of.
#include "gui/qt/shared/desktop_opener.h"

#include "core/worker_thread.h"
#include "gui/qt/shared/ui_dispatcher.h"
#include "gui/qt/support/event_wait.h"
#include "platform/fault.h"
#include "support/temp_dir.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

namespace vantrel::gui {
namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(DesktopOpener, TheOpenersExitStatusIsTheOutcome) {
    vantrel::testing::TempDir temp;
    const fs::path given = temp / "given";
    const struct {
        const char* name;
        const char* script;  // none: no xdg-open on PATH
        OpenOutcome outcome;
        bool thread_refused = false;  // the opener's thread cannot start: xdg-open is never run
    } cases[] = {
        {"opens", "exit 0", OpenOutcome::Opened},
        {"no method for folders", "echo 'no method available' >&2; exit 3", OpenOutcome::Failed},
        {"killed", "kill -9 $$", OpenOutcome::Failed},
        {"missing", nullptr, OpenOutcome::NoOpener},
        {"no thread", "exit 0", OpenOutcome::Failed, true},
    };
    const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    UiDispatcher::instance().start_accepting();
    for (const auto& c : cases) {
        const fs::path bin = temp / c.name;
        fs::create_directories(bin);
        if (c.script) {
            std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s' \"$1\" >'" << given.native() << "'\n"
                                            << c.script << "\n";
            fs::permissions(bin / "xdg-open", fs::perms::owner_all);
        }
        // sh itself must still be found by the script's first line; PATH only decides xdg-open.
        setenv("PATH", bin.c_str(), 1);
        fs::remove(given);
        std::optional<OpenOutcome> answered;
        bool on_ui_thread = false;
        int answers = 0;
        {
            std::optional<platform::ScopedFault> refused;
            if (c.thread_refused) refused.emplace(thread_fault_step, EAGAIN);
            open_on_desktop(temp / "a folder: x", [&](OpenOutcome outcome) {
                answered = outcome;
                ++answers;
                on_ui_thread = QThread::currentThread() == QCoreApplication::instance()->thread();
            });
            if (c.thread_refused) EXPECT_FALSE(platform::fault_pending(thread_fault_step)) << c.name;
        }
        const bool came = vantrel::testing::wait_until([&] { return answered.has_value(); });
        setenv("PATH", old_path.c_str(), 1);
        ASSERT_TRUE(came) << c.name;
        EXPECT_EQ(*answered, c.outcome) << c.name;
        EXPECT_TRUE(on_ui_thread) << c.name;
        EXPECT_EQ(answers, 1) << c.name;
        if (c.thread_refused) {
            EXPECT_FALSE(fs::exists(given)) << c.name;
        } else if (c.script) {
            EXPECT_EQ(read_all(given), "file://" + (temp / "a%20folder:%20x").string()) << c.name;
        }
    }
}

}  // namespace
}  // namespace vantrel::gui
