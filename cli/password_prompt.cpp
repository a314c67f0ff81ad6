/*
 * Answers the engine's password loop from the terminal. The reading display would redraw over a
 * prompt, so ask_password ends it for good first. The count of attempts lives in the prompt object
 * and spans the whole loop.
 */
#include "cli/password_prompt.h"

#include "cli/console_flags.h"
#include "cli/console_output.h"
#include "cli/hidden_input.h"
#include "core/engine/format_bytes.h"
#include "core/shown_text.h"

#include <fmt/format.h>
#include <unistd.h>

#include <utility>

namespace vantrel::cli {

namespace {

constexpr unsigned max_attempts = 4;
constexpr uint64_t long_proof_bytes = 67'108'864;

}  // namespace

std::optional<std::string> ConsolePrompt::ask_password(bool previous_wrong) {
    // Nothing may redraw while the user types.
    stop_display();
    if (previous_wrong)
        print_console(ConsoleStream::err, styled(ConsoleStream::err, Style::bold_red, "Incorrect password.") + "\n");
    // Counts calls, whatever `previous_wrong` says: the first three may prompt, and the fourth
    // returns none without asking.
    if (++failed_ >= max_attempts) return std::nullopt;
    if (isatty(STDIN_FILENO) != 1) return std::nullopt;
    auto typed = read_hidden_line("Password: ");
    if (!typed) return std::nullopt;
    return std::move(typed).value();
}

void ConsolePrompt::slow_check_notice(const Part& part, uint64_t size) {
    if (QUIET || size < long_proof_bytes || part.entries.empty()) return;
    print_console(ConsoleStream::err,
                  fmt::format("Checking the password by decoding '{}' ({}). This archive has no password check value, "
                              "so this may take a while.\n",
                              shown_path(part.entries.front().path), format_bytes(size)));
}

void ConsolePrompt::stop_display() {
    if (!displaying_) return;
    // Cleared before the join, so that a later call, such as the destructor's, does not join a
    // display that was already moved away.
    displaying_ = false;
    join_progress_thread(std::move(display_));
}

}  // namespace vantrel::cli
