#include "cli/obtain_password.h"

#include "cli/console_flags.h"
#include "cli/console_output.h"
#include "cli/hidden_input.h"
#include "cli/progress_display.h"
#include "core/engine/format_bytes.h"
#include "core/engine/password_proof.h"

#include <fmt/format.h>
#include <unistd.h>

#include <memory>
#include <utility>

namespace vantrel::cli {

namespace {

constexpr unsigned max_attempts = 4;
constexpr uint64_t long_proof_bytes = 67'108'864;

class ConsolePrompt final : public PasswordPrompt {
public:
    explicit ConsolePrompt(ProgressThread display) : display_(std::move(display)) {}
    ~ConsolePrompt() override { stop_display(); }
    ConsolePrompt(const ConsolePrompt&) = delete;
    ConsolePrompt& operator=(const ConsolePrompt&) = delete;

    std::optional<std::string> ask_password(bool previous_wrong) override {
        // Nothing may redraw while the user types.
        stop_display();
        if (previous_wrong)
            print_console(ConsoleStream::err, styled(ConsoleStream::err, Style::bold_red, "Incorrect password.") + "\n");
        if (++failed_ >= max_attempts) return std::nullopt;
        if (isatty(STDIN_FILENO) != 1) return std::nullopt;
        auto typed = read_hidden_line("Password: ");
        if (!typed) return std::nullopt;
        return std::move(typed).value();
    }

    void slow_check_notice(const Part& part, uint64_t size) override {
        if (QUIET || size < long_proof_bytes || part.entries.empty()) return;
        print_console(ConsoleStream::err,
                      fmt::format("Checking the password by decoding '{}' ({}). This archive has no password check "
                                  "value, so this may take a while.\n",
                                  part.entries.front().path.string(), format_bytes(size)));
    }

    void stop_display() {
        if (!displaying_) return;
        displaying_ = false;
        join_progress_thread(std::move(display_));
    }

private:
    ProgressThread display_;
    bool displaying_ = true;
    unsigned failed_ = 0;
};

}  // namespace

Result<OpenedSession> obtain_password(const std::filesystem::path& archive,
                                      const std::optional<std::filesystem::path>& destination,
                                      const std::optional<std::vector<std::string>>& selection, bool for_writing,
                                      std::optional<std::string> password) {
    auto [first_volume, paths] = VT_TRY(resolve_journal_paths(archive));
    auto counter = std::make_shared<ReadProgress>();
    ConsolePrompt prompt(spawn_progress_thread(counter));
    Session session = VT_TRY(open_session_with_password(first_volume, paths, destination, selection, for_writing,
                                                        password, prompt, counter, nullptr, verify_password));
    prompt.stop_display();
    return OpenedSession{std::move(session), std::move(paths)};
}

}  // namespace vantrel::cli
