// Ctrl+C pressed while the program's reading of its archive is held, so the
// pause lands at the point the test holds, however fast the machine.
#pragma once

#include "cli/program_fixture.h"
#include "support/read_hold.h"

#include <signal.h>

#include <chrono>
#include <string>
#include <thread>

namespace vantrel::testing {

// Waits until `hold` holds one of the program's reads, presses Ctrl+C, and
// lets the reading go on once the program has said it pauses (its notice is
// written before the pause is asked for). A thread waiting in a held read
// takes no signal, so reads are let through one at a time meanwhile, each
// moving its thread on by one read at most, until one of them has taken it.
// The hold ends on every way out, so that a program still running at the
// deadline gets its reads and can take a signal. False when no read was held
// while the program ran, within `time`.
inline bool pause_while_held(BackgroundProgram& program, ReadHold& hold,
                             std::chrono::milliseconds time = std::chrono::minutes(1)) {
    const ReadHoldGuard ends(&hold);
    const auto deadline = std::chrono::steady_clock::now() + time;
    while (!hold.held_within(std::chrono::milliseconds(20)))
        if (!program.running() || std::chrono::steady_clock::now() > deadline) return false;
    program.send(SIGINT);
    while (program.err_so_far().find("Pausing now.") == std::string::npos && program.running() &&
           std::chrono::steady_clock::now() < deadline) {
        hold.release_one();
        (void)hold.held_within(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace vantrel::testing
