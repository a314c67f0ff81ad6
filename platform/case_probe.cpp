#include "platform/case_probe.h"

#include "platform/fault.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>

namespace vantrel::platform {
namespace {

std::atomic<unsigned> probe_counter{0};

// An empty file made with O_EXCL; its identity, or none.
bool create_probe(int dir, const std::string& name, struct stat& made) {
    int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = ::fstat(fd, &made) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

bool keeps_names_differing_in_case(const std::filesystem::path& folder) {
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return false;
    const std::string stem = ".vantrel-case-" + std::to_string(::getpid()) + "-" + std::to_string(probe_counter++);
    const std::string lower = stem + "-a", upper = stem + "-A";
    struct stat a {}, b {};
    bool apart = false;
    if (create_probe(dir, lower, a)) {
        // A folding folder finds the first name under the second and refuses the O_EXCL
        // create; the "case_probe" fault stands in for such a folder in tests.
        if (!injected_fault("case_probe") && create_probe(dir, upper, b)) {
            apart = a.st_ino != b.st_ino || a.st_dev != b.st_dev;
            ::unlinkat(dir, upper.c_str(), 0);
        }
        ::unlinkat(dir, lower.c_str(), 0);
    }
    ::close(dir);
    return apart;
}

}  // namespace vantrel::platform
