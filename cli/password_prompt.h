// The console's side of the password loop: "Incorrect password." after a
// wrong one, at most four attempts in all, and a hidden prompt on the
// terminal only when standard input is one.
#pragma once

#include "core/result.h"
#include "core/session/session.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::cli {

// Attempts in all: the given password (or none), then three typed ones.
inline constexpr unsigned max_password_attempts = 4;
// A proof that decodes a whole part at least this large is announced first.
inline constexpr uint64_t slow_password_check_bytes = 67'108'864;

class ConsolePasswordPrompt final : public PasswordPrompt {
public:
    // Shows the prompt and reads the hidden line; a Paused error means Ctrl+C.
    using HiddenLineReader = std::function<Result<std::string>(std::string_view prompt)>;

    // `before_prompt` runs before anything is printed (it stops the reading display).
    ConsolePasswordPrompt(std::function<void()> before_prompt, bool input_is_terminal, HiddenLineReader reader);

    std::optional<std::string> ask_password(bool previous_wrong) override;
    void slow_check_notice(const Part& part, uint64_t size) override;

    // The prompt ended because the user pressed Ctrl+C.
    bool interrupted() const { return interrupted_; }

private:
    std::function<void()> before_prompt_;
    bool input_is_terminal_;
    HiddenLineReader reader_;
    unsigned failed_attempts_ = 0;
    bool interrupted_ = false;
};

}  // namespace vantrel::cli
