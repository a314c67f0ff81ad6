// Making archives with create_archive and reading them back with the
// independent tools and with the built vantrel program.
#pragma once

#include "pack/create_archive.h"
#include "pack/parallel_deflate.h"
#include "support/temp_dir.h"
#include "support/test_data.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace vantrel::testing {

// Wraps the text in single quotes so the shell takes every byte literally. A quote inside closes
// the quoting, adds an escaped quote and reopens it: it's becomes 'it'\''s'. An empty path becomes
// '', still one word.
inline std::string shell_word(const std::filesystem::path& path) {
    std::string out = "'";
    for (char c : path.native()) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Collects standard output until end of file. The exit status is dropped, and a failed popen gives
// the same empty string as a silent command.
inline std::string command_output(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

// An unset or empty variable falls back to a path relative to the running test: /b/tests/t gives
// /b/bin/vantrel.
inline std::filesystem::path vantrel_program() {
    const char* dir = std::getenv("VANTREL_BINARY_DIR");
    if (dir && *dir) return std::filesystem::path(dir) / "bin" / "vantrel";
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin" / "vantrel";
}

// The engine's own reader verifies every entry.
inline bool engine_tests(const std::filesystem::path& archive, const std::string& password = "") {
    // The assignment prefix sets the variable for this one command, leaving the test process's own
    // environment unchanged.
    std::string env = password.empty() ? "" : "VANTREL_PASSWORD=" + shell_word(password) + " ";
    return run_command(env + shell_word(vantrel_program()) + " test -q " + shell_word(archive) + " </dev/null >/dev/null 2>&1") == 0;
}

inline std::string engine_list(const std::filesystem::path& archive, const std::string& password = "") {
    std::string env = password.empty() ? "" : "VANTREL_PASSWORD=" + shell_word(password) + " ";
    // Error output is merged in, so messages appear in the returned text too.
    return command_output(env + shell_word(vantrel_program()) + " list " + shell_word(archive) + " </dev/null 2>&1");
}

inline Result<PackSummary> pack(const std::vector<std::filesystem::path>& sources, const std::filesystem::path& destination,
                                PackFormat format, uint32_t level = 6, std::string password = "") {
    std::atomic<bool> stop{false};
    PackOptions options{stop, password, level, format};
    return create_archive(sources, destination, options, {});
}

// A small tree with text, random bytes, an empty file, an empty folder, a
// non-ASCII name and a 150-byte name. The text spans several deflate chunks.
inline void make_sample_tree(const std::filesystem::path& root) {
    // Also creates root, which makes three folders in all with photos.
    std::filesystem::create_directories(root / "empty");
    std::filesystem::create_directories(root / "photos");
    write_file(root / "notes.txt", text_data(3 * deflate_chunk_size + 1000, 1));
    std::string random(70000, '\0');
    // A fixed seed gives the same bytes on every run. It must not be zero, since xorshift would
    // then yield only zeros.
    uint64_t x = 88172645463325252ull;
    for (char& c : random) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        c = static_cast<char>(x);
    }
    write_file(root / "random.bin", random);
    write_file(root / "nothing", "");
    write_file(root / "photos" / "été.jpg", text_data(3000, 2));
    // 146 + 4 bytes with no slash, too long for the 100-byte name field of a tar header.
    write_file(root / "photos" / (std::string(146, 'n') + ".txt"), "long name");
}

}  // namespace vantrel::testing
