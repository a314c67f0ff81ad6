#include "cli/console_entry.h"
#include "platform/last_resort.h"

// Before every other initialiser of the program, the command-line library's
// among them: a failure there ends with a line, not an abort.
__attribute__((constructor(101))) static void install_last_resort_first() {
    vantrel::platform::install_last_resort("error: ");
}

int main(int argc, char** argv) { return vantrel::cli::console_main(argc, argv); }
