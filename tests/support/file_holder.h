// Another process (a sleep) that holds a file open for reading, as a program
// reading an archive would, until it is closed or destroyed. The sleep is
// exec'd, so it holds no descriptor of the test's own but that one.
#pragma once

#include <filesystem>

#include <sys/types.h>

namespace vantrel::testing {

class FileHolder {
public:
    // Returns once the other process holds `file` open.
    explicit FileHolder(const std::filesystem::path& file);
    ~FileHolder() { close(); }
    FileHolder(const FileHolder&) = delete;
    FileHolder& operator=(const FileHolder&) = delete;

    bool holding() const { return pid_ > 0; }
    void close();

private:
    pid_t pid_ = -1;
};

}  // namespace vantrel::testing
