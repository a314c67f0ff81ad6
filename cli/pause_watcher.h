// Ctrl+C during extract: the first one asks for a pause (the engine stops at
// its next check and commits its journal), the second ends the process at
// once with status 130. The signal handler only posts to a semaphore; a
// watcher thread does the rest, outside signal context.
#pragma once

#include "core/journal/journal_paths.h"
#include "core/result.h"

#include <termios.h>

#include <optional>

namespace vantrel::cli {

// Installs the SIGINT handler and starts the watcher thread; once per process
// (a second call fails). Only the extract command installs it.
Status install_ctrl_c_watcher();

// Whether the archive being extracted is still untouched: no journal, and
// nothing of it written. The notice of a Ctrl+C then says so.
void set_archive_untouched(bool untouched);

// The journal of the archive being extracted, none outside an extraction.
// Where it holds no commit yet, the notice of a Ctrl+C claims nothing about
// what a resume writes again: the line after the pause says what is kept.
void set_pause_journal(std::optional<JournalPaths> paths);

// The watcher's reaction to one Ctrl+C: writes the notice and sets PAUSE; when
// PAUSE was already set, restores the terminal and exits with status 130.
void on_ctrl_c();

struct TerminalState {
    int fd;
    termios settings;
};

// While alive, the terminal settings a prompt changed (echo off) are put back
// if a second Ctrl+C ends the process. Nests: the previous registration
// returns when this one ends.
class TerminalRestore {
public:
    TerminalRestore(int fd, const termios& saved);
    ~TerminalRestore();
    TerminalRestore(const TerminalRestore&) = delete;
    TerminalRestore& operator=(const TerminalRestore&) = delete;

private:
    std::optional<TerminalState> previous_;
};

// Puts back the registered terminal settings, if any.
void restore_registered_terminal();

}  // namespace vantrel::cli
