// Runs the built vantrel program as a user would: in the foreground with its
// streams in files, or in the background for a signal sent mid-run.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vantrel::testing {

struct ProgramRun {
    int status = -1;  // exit status, or 128 + signal number
    std::string out;
    std::string err;
};

// The build folder's bin/vantrel: from VANTREL_BINARY_DIR, else next to the
// tests folder the test runs from.
std::filesystem::path vantrel_program();

std::string shell_quoted(const std::string& word);

// A background run: standard input from /dev/null, the streams into files in
// `scratch`, `environment` added to a clean copy of this process's variables.
class BackgroundProgram {
public:
    BackgroundProgram(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                      const std::filesystem::path& scratch, const std::vector<std::string>& environment);
    ~BackgroundProgram();
    BackgroundProgram(const BackgroundProgram&) = delete;
    BackgroundProgram& operator=(const BackgroundProgram&) = delete;

    void send(int signal) const;
    // Waits for the end and reads what the program printed.
    ProgramRun wait();

private:
    pid_t pid_ = -1;
    std::filesystem::path scratch_;
};

// A foreground run, the same way.
ProgramRun run_program(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                       const std::filesystem::path& scratch, const std::vector<std::string>& environment = {});

}  // namespace vantrel::testing
