#include "support/file_holder.h"

#include "support/child_wait.h"
#include "support/temp_dir.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace vantrel::testing {

FileHolder::FileHolder(const std::filesystem::path& file) {
    pid_ = ::fork();
    if (pid_ < 0) return;
    if (pid_ == 0) {
        int fd = ::open(file.c_str(), O_RDONLY);
        if (fd < 0 || ::dup2(fd, 0) < 0) ::_exit(126);
        ::execlp("sleep", "sleep", "60", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Once the child runs sleep, the file is open and nothing else of ours is.
    const std::string comm = "/proc/" + std::to_string(pid_) + "/comm";
    for (int i = 0; i < 3000 && read_file(comm) != "sleep\n"; ++i) ::usleep(10'000);  // a guard of 30 s
    if (read_file(comm) != "sleep\n") close();
}

void FileHolder::close() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    (void)reap_within(pid_, std::chrono::seconds(10), "the holder of a file, killed,");
    pid_ = -1;
}

}  // namespace vantrel::testing
