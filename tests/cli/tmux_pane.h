// A shell command run in a pane of a tmux server of its own, for tests that
// need a real terminal: keys are sent to it and its screen is read back.
#pragma once

#include "cli/program_fixture.h"
#include "support/temp_dir.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace vantrel::testing {

class TmuxPane {
public:
    // `folder` holds the server's socket and the screen captures.
    explicit TmuxPane(std::filesystem::path folder) : folder_(std::move(folder)) {}
    ~TmuxPane() { tmux("kill-server"); }
    TmuxPane(const TmuxPane&) = delete;
    TmuxPane& operator=(const TmuxPane&) = delete;

    static bool available() { return run_command("command -v tmux >/dev/null") == 0; }

    bool start(const std::string& command) {
        return tmux("new-session -d -s t -x 200 -y 40 " + shell_quoted(command)) == 0;
    }
    bool send_keys(const std::string& keys) { return tmux("send-keys -t t " + keys) == 0; }

    // The pane's text as shown, one line per row (tmux drops trailing blanks).
    std::string screen() {
        const std::filesystem::path shot = folder_ / "screen";
        tmux("capture-pane -p -t t", shot.string());
        return read_file(shot);
    }

    // Waits for the screen to show `text`, up to a minute: a guard for a loaded machine.
    bool shows(const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            if (has(screen(), text)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

private:
    int tmux(const std::string& args, const std::string& out = "/dev/null") {
        return run_command("tmux -S " + shell_quoted((folder_ / "tmux").string()) + " " + args + " >" +
                           shell_quoted(out) + " 2>/dev/null");
    }

    std::filesystem::path folder_;
};

}  // namespace vantrel::testing
