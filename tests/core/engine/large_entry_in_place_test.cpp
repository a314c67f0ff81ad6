// A single stored and a single deflated ZIP entry larger than the free space
// of a size-limited tmpfs: the run writes it with resume points, releasing
// the archive bytes before each, is killed in the middle (a fresh child
// process, SIGKILL), and the next run resumes it to a byte-identical file.
#include "core/engine/in_place_runs.h"
#include "support/child_wait.h"
#include "support/temp_dir.h"
#include "support/tmpfs.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

extern char** environ;

namespace vantrel {
namespace {

namespace fs = std::filesystem;

constexpr const char* child_variable = "VANTREL_LARGE_ENTRY_CHILD";
constexpr uint64_t mib = 1 << 20;
constexpr uint64_t entry_bytes = 520 * mib;  // above the size that is written while released
constexpr uint64_t kill_after = 300 * mib;   // written bytes: past the first point

// The killed run: started only by the test below, as a fresh process.
TEST(LargeEntryChild, DISABLED_Run) {
    const char* order = std::getenv(child_variable);
    if (!order) GTEST_SKIP() << "only run as a child of the large entry test";
    std::istringstream in(order);
    std::string archive, dest;
    std::getline(in, archive);
    std::getline(in, dest);
    uint64_t written = 0;
    testing::RunOptions options;
    options.on_progress = [&](uint64_t n) {
        written += n;
        if (written >= kill_after) ::kill(::getpid(), SIGKILL);
    };
    ExtractResult result = testing::start_new(archive, dest, std::move(options));
    std::fprintf(stderr, "child ended: %s\n", testing::run_text(result).c_str());
    std::_Exit(3);
}

// True when the child was killed as planned.
bool killed_in_child(const fs::path& archive, const fs::path& dest) {
    const std::string variable = std::string(child_variable) + "=" + archive.string() + "\n" + dest.string();
    std::vector<char*> env;
    for (char** e = environ; *e; ++e)
        if (std::string_view(*e).rfind(std::string(child_variable) + "=", 0) != 0) env.push_back(*e);
    env.push_back(const_cast<char*>(variable.c_str()));
    env.push_back(nullptr);
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=LargeEntryChild.DISABLED_Run";
    std::string disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {self.data(), filter.data(), disabled.data(), nullptr};
    pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        if (int null = ::open("/dev/null", O_WRONLY); null >= 0) ::dup2(null, STDOUT_FILENO);
        ::execve(self.c_str(), argv, env.data());
        ::_exit(127);
    }
    const auto status = testing::reap_within(child, testing::child_deadline, "the extraction to be killed");
    return status && WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL;
}

uint64_t allocated(const fs::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return static_cast<uint64_t>(st.st_blocks) * 512;
}

TEST(LargeEntryInPlace, KilledInsideTheEntryResumesToIdenticalBytes) {
    testing::TempDir work;
    ASSERT_EQ(testing::run_command(fmt::format("cd '{}' && seq 1 100000000 | head -c {} > big.bin && "
                                               "zip -q -0 stored.zip big.bin && zip -q -1 deflated.zip big.bin",
                                               work.path().string(), entry_bytes)),
              0);
    // Free space beside the archive, less than the entry. A deflated entry
    // releases only its compressed bytes at each point, so it needs more.
    const std::pair<const char*, uint64_t> cases[] = {{"stored.zip", 400 * mib}, {"deflated.zip", 500 * mib}};
    for (const auto& [name, headroom] : cases) {
        SCOPED_TRACE(name);
        const uint64_t archive_bytes = fs::file_size(work / name);
        std::string why;
        auto tmpfs = testing::TmpfsMount::try_mount(archive_bytes + headroom, why);
        if (!tmpfs) GTEST_SKIP() << why;
        const fs::path archive = *tmpfs / "a.zip";
        const fs::path dest = *tmpfs / "out";
        fs::copy_file(work / name, archive);

        ASSERT_TRUE(killed_in_child(archive, dest));
        auto loaded = load_journal(journal_paths(archive));
        ASSERT_TRUE(loaded) << loaded.error().full_text();
        ASSERT_TRUE(loaded->journal.resume) << "no resume point was committed";
        EXPECT_GE(loaded->journal.resume->written, 256 * mib);
        // The archive bytes before the point are back on the tmpfs.
        const uint64_t point_byte = loaded->journal.resume->bit / 8;
        EXPECT_LE(allocated(archive) + point_byte, archive_bytes + 2 * mib);

        ExtractResult done = testing::resume_run(archive, dest);
        ASSERT_TRUE(done.completed()) << testing::run_text(done);
        EXPECT_EQ(testing::run_command("cmp -s '" + (work / "big.bin").string() + "' '" + (dest / "big.bin").string() +
                                       "'"),
                  0);
        EXPECT_FALSE(fs::exists(archive));
        EXPECT_FALSE(fs::exists(dest / "big.bin.vantrel-part"));
    }
}

}  // namespace
}  // namespace vantrel
