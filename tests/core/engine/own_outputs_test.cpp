#include "core/engine/own_outputs.h"

#include "core/engine/driver.h"
#include "core/engine/file_time.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/fake_format.h"
#include "support/temp_dir.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::file_entry;
using testing::make_part;
using testing::TempDir;
using testing::write_file;

constexpr int64_t second = 1'000'000'000;
// 2020-01-01 00:00:00.5 UTC, as the archive records it.
constexpr int64_t entry_time_ns = int64_t{1577836800} * second + second / 2;

FileTime file_time(int64_t unix_ns) {
    return FileTime::from_ticks(static_cast<uint64_t>(unix_ns / 100 + filetime_unix_epoch));
}

PlanEntry timed_entry(const char* path, uint64_t size) {
    PlanEntry entry = file_entry(path, size);
    entry.mtime = file_time(entry_time_ns);
    return entry;
}

void set_mtime(const fs::path& path, int64_t unix_ns) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, {unix_ns / second, unix_ns % second}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// What the job gave its output is the test: a size or a time of the user's tells the file apart.
TEST(OwnOutputs, AFileIsTheJobsWhileItHoldsTheEntrysSizeAndTime) {
    TempDir dir;
    struct Case {
        const char* what;
        std::string bytes;
        std::optional<int64_t> mtime;  // none: the time of writing
        bool entry_timed;
        bool own;
    };
    const Case cases[] = {
        {"the entry's size and time", "12345", entry_time_ns, true, true},
        {"a time a coarse file system rounded", "12345", entry_time_ns - second / 2, true, true},
        {"another size", "1234", entry_time_ns, true, false},
        {"written since, same size", "12345", std::nullopt, true, false},
        {"an entry without a time, same size", "12345", std::nullopt, false, true},
        {"an entry without a time, another size", "123", std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        const fs::path file = dir / "f";
        write_file(file, c.bytes);
        if (c.mtime) set_mtime(file, *c.mtime);
        struct stat st {};
        ASSERT_EQ(::lstat(file.c_str(), &st), 0);
        const PlanEntry entry = c.entry_timed ? timed_entry("f", 5) : file_entry("f", 5);
        EXPECT_EQ(holds_extracted_output(entry, st), c.own) << c.what;
    }
    // A link is never an output the job named, whatever it points to.
    fs::create_symlink("f", dir / "link");
    struct stat st {};
    ASSERT_EQ(::lstat((dir / "link").c_str(), &st), 0);
    EXPECT_FALSE(holds_extracted_output(file_entry("link", static_cast<uint64_t>(st.st_size)), st));
}

// Only the parts one batch holds can hold outputs named before a commit; the
// user's file is named wherever it is, and none while the user's existing
// files are still to be moved aside.
TEST(OwnOutputs, TheUsersFilesAtTheOutputsOfAResumedPlan) {
    TempDir dir;
    const fs::path out = dir / "out";
    fs::create_directories(out);
    ArchivePlan plan;
    plan.existing_outputs_own = true;
    const uint64_t parts = max_batch_parts + 1;
    for (uint64_t k = 0; k < parts; ++k)
        plan.parts.push_back(make_part((parts - k) * 100, {timed_entry(("p" + std::to_string(k)).c_str(), 5)}));
    auto as_written = [&](const char* name) {
        write_file(out / name, "12345");
        set_mtime(out / name, entry_time_ns);
    };
    as_written("p0");                                                // named by the last run's batch
    write_file(out / "p1", "mine");                                  // the user's, in that batch
    as_written(("p" + std::to_string(parts - 1)).c_str());           // beyond any batch: the user's
    EXPECT_EQ(user_files_at_outputs(plan, out),
              (std::vector<fs::path>{"p1", "p" + std::to_string(parts - 1)}));
    plan.existing_outputs_own = false;
    EXPECT_TRUE(user_files_at_outputs(plan, out).empty());
}

}  // namespace
}  // namespace vantrel
