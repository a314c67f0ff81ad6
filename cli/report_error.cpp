/*
 * Turns an EngineError into a line on the error stream and, where a command must end, into an exit
 * status chosen from the kinds the error carries. report_error and report_failed_verification
 * print through print_error_line before they look at the kinds, so the user sees the text whatever
 * status follows. tell_stop_without_memory stays off that path and writes ready-made pieces, since
 * styling and joining strings need memory.
 */
#include "cli/report_error.h"

#include "cli/console_output.h"
#include "cli/exit_status.h"
#include "core/out_of_memory.h"
#include "core/shown_text.h"

#include <unistd.h>

namespace vantrel::cli {

void print_error_line(const EngineError& error) {
    print_console(ConsoleStream::err,
                  styled(ConsoleStream::err, Style::bold_red, "error:") + " " + shown_lines(error.full_text()) + "\n");
}

void tell_stop_without_memory(const EngineError& error, bool error_told, std::string_view account) {
    // Separate writes stand in for one joined string; an error of another kind than OutOfMemory
    // ends the line with "go on".
    if (!error_told) {
        (void)write_console(ConsoleStream::err, "error: there is not enough memory to ");
        (void)write_console(ConsoleStream::err,
                            error.is(ErrorKind::OutOfMemory) ? extract_to_do : std::string_view("go on"));
        (void)write_console(ConsoleStream::err, "\n");
    }
    (void)write_console(ConsoleStream::err, account);
}

std::uint8_t report_failed_verification(const EngineError& error) {
    print_error_line(error);
    return error.is(ErrorKind::OutOfMemory) ? exit_failure : exit_damaged;
}

std::uint8_t report_error(const EngineError& error) {
    print_error_line(error);
    // Looked at before Damaged, so a chain that holds both a password error and damage returns
    // exit_password.
    if (error.chain_has(ErrorKind::PasswordNeeded) || error.chain_has(ErrorKind::WrongPassword)) {
        // Without a terminal the program could not have asked for the
        // password: a wrong one was given, or none was.
        if (isatty(STDIN_FILENO) != 1) {
            print_console(ConsoleStream::err,
                          error.chain_has(ErrorKind::WrongPassword)
                              ? "The password given with --password or VANTREL_PASSWORD is not this archive's "
                                "password.\n"
                              : "Pass --password or set VANTREL_PASSWORD when not running in a terminal.\n");
        }
        return exit_password;
    }
    if (error.chain_has(ErrorKind::Damaged)) return exit_damaged;
    return exit_failure;
}

}  // namespace vantrel::cli
