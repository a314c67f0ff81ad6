#include "cli/password_prompt.h"

#include "cli/console_flags.h"
#include "cli/console_output.h"
#include "core/engine/format_bytes.h"

#include <fmt/format.h>

namespace vantrel::cli {

ConsolePasswordPrompt::ConsolePasswordPrompt(std::function<void()> before_prompt, bool input_is_terminal,
                                             HiddenLineReader reader)
    : before_prompt_(std::move(before_prompt)), input_is_terminal_(input_is_terminal), reader_(std::move(reader)) {}

std::optional<std::string> ConsolePasswordPrompt::ask_password(bool previous_wrong) {
    if (before_prompt_) before_prompt_();
    if (previous_wrong)
        print_console(ConsoleStream::err, styled(ConsoleStream::err, Style::bold_red, "Incorrect password.") + "\n");
    ++failed_attempts_;
    if (failed_attempts_ >= max_password_attempts || !input_is_terminal_) return std::nullopt;
    Result<std::string> typed = reader_("Password: ");
    if (!typed) {
        // The device's own error is dropped: the attempt's password error is what the user needs.
        interrupted_ = typed.error().chain_has(ErrorKind::Paused);
        return std::nullopt;
    }
    return std::move(typed).value();
}

void ConsolePasswordPrompt::slow_check_notice(const Part& part, uint64_t size) {
    if (QUIET || size < slow_password_check_bytes || part.entries.empty()) return;
    print_console(ConsoleStream::err,
                  fmt::format("Checking the password by decoding '{}' ({}). This archive has no password check "
                              "value, so this may take a while.\n",
                              part.entries.front().path.string(), format_bytes(size)));
}

}  // namespace vantrel::cli
