// The console's side of the engine's password loop: "Incorrect password.",
// the hidden prompt on the terminal, the notice before a long proof.
#pragma once

#include "cli/progress_display.h"
#include "core/session/session.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vantrel::cli {

class ConsolePrompt final : public PasswordPrompt {
public:
    // The reading display runs until the first prompt or stop_display.
    explicit ConsolePrompt(ProgressThread display) : display_(std::move(display)) {}
    ~ConsolePrompt() override { stop_display(); }
    ConsolePrompt(const ConsolePrompt&) = delete;
    ConsolePrompt& operator=(const ConsolePrompt&) = delete;

    // None after the fourth failed attempt, or when no terminal can answer.
    std::optional<std::string> ask_password(bool previous_wrong) override;
    void slow_check_notice(const Part& part, uint64_t size) override;
    void stop_display();

private:
    ProgressThread display_;
    bool displaying_ = true;
    unsigned failed_ = 0;
};

}  // namespace vantrel::cli
