// Running the built vantrel program as a user would, with what it printed on
// each stream and its exit status.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace vantrel::testing {

struct ProgramRun {
    int status;
    std::string out;
    std::string err;
};

inline std::string shell_quoted(const std::string& word) {
    std::string out = "'";
    for (char c : word) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

// The build folder's bin/vantrel: from VANTREL_BINARY_DIR, else next to the
// tests folder this test runs from.
inline std::filesystem::path program() {
    const char* dir = std::getenv("VANTREL_BINARY_DIR");
    if (dir && *dir) return std::filesystem::path(dir) / "bin" / "vantrel";
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin" / "vantrel";
}

inline bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Runs the program in `folder` with standard input from /dev/null, its
// streams caught in files under `scratch`. `environment` is a prefix of
// NAME=value assignments.
inline ProgramRun run_program(const std::vector<std::string>& args, const std::filesystem::path& scratch,
                              const std::string& environment = "", const std::filesystem::path& binary = program(),
                              const std::filesystem::path& folder = {}) {
    std::string command;
    if (!folder.empty()) command = "cd " + shell_quoted(folder.string()) + " && ";
    command += "env -u VANTREL_PASSWORD -u CLICOLOR_FORCE " + environment + " " + shell_quoted(binary.string());
    for (const std::string& a : args) command += " " + shell_quoted(a);
    command += " >" + shell_quoted((scratch / "out").string()) + " 2>" + shell_quoted((scratch / "err").string()) +
               " </dev/null";
    int status = run_command(command);
    return {status, read_file(scratch / "out"), read_file(scratch / "err")};
}

}  // namespace vantrel::testing
