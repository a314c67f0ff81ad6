#include "core/engine/output_file.h"

#include "core/engine/plan_types.h"
#include "platform/fault.h"

#include "support/child_wait.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

std::span<const std::byte> bytes_of(const std::string& s) {
    return {reinterpret_cast<const std::byte*>(s.data()), s.size()};
}

PlanEntry file_of(const std::string& path, uint64_t size) {
    PlanEntry entry;
    entry.path = path;
    entry.kind = EntryKind::File{};
    entry.size = size;
    return entry;
}

class OutputFile : public ::testing::Test {
protected:
    TempDir dir;
    fs::path out = dir / "out";
    std::atomic<uint8_t> pause{0};
    ProgressCallback progress = [this](uint64_t n) { reported += n; };
    uint64_t reported = 0;

    Status write(const PlanEntry& entry, const std::string& data, const std::vector<fs::path>* only = nullptr) {
        ExtractSink sink(out, &pause, &progress, only);
        MemoryReader reader(bytes_of(data));
        Status status = write_entry(sink, entry, reader);
        links = std::move(sink.links);
        return status;
    }
    std::vector<Link> links;
};

TEST_F(OutputFile, WritesAFileWithItsBitsAndTime) {
    PlanEntry entry = file_of("a/b.txt", 5);
    entry.mode = 0100764;
    entry.mtime = FileTime::from_ticks(116444736000000000 + 123456789 * 10000000ull + 5);
    ASSERT_TRUE(write(entry, "hello"));
    EXPECT_EQ(read_file(out / "a/b.txt"), "hello");
    EXPECT_FALSE(fs::exists(out / "a/b.txt.vantrel-part"));
    struct stat st {};
    ASSERT_EQ(::stat((out / "a/b.txt").c_str(), &st), 0);
    mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(st.st_mode & 07777, 0764u & ~mask);
    EXPECT_EQ(st.st_mtim.tv_sec, 123456789);
    EXPECT_EQ(st.st_mtim.tv_nsec, 500);
    EXPECT_EQ(reported, 5u);
}

TEST_F(OutputFile, SizeMismatchesFailAndLeaveNoFile) {
    const struct {
        uint64_t size;
        std::string data;
        const char* text;
    } cases[] = {
        {4, "hello", "extracting 'x': it is larger than the archive records"},
        {6, "hello", "extracting 'x': it is smaller than the archive records"},
    };
    for (const auto& c : cases) {
        Status status = write(file_of("x", c.size), c.data);
        ASSERT_FALSE(status) << c.size;
        EXPECT_EQ(status.error().full_text(), c.text);
        EXPECT_FALSE(fs::exists(out / "x"));
        EXPECT_FALSE(fs::exists(out / "x.vantrel-part"));
    }
}

TEST_F(OutputFile, EmptyFileFolderAndLinksTakeTheirOwnRoads) {
    ASSERT_TRUE(write(file_of("empty", 0), ""));
    EXPECT_TRUE(fs::is_regular_file(out / "empty"));
    EXPECT_EQ(fs::file_size(out / "empty"), 0u);

    PlanEntry folder{"f/g", EntryKind::Folder{}, {}, 0, {}};
    ASSERT_TRUE(write(folder, ""));
    EXPECT_TRUE(fs::is_directory(out / "f/g"));

    PlanEntry soft{"s", EntryKind::Symlink{}, {}, 3, {}};
    ASSERT_TRUE(write(soft, "a/b"));
    EXPECT_EQ(links, (std::vector<Link>{{"s", "a/b", false}}));
    EXPECT_FALSE(fs::exists(out / "s"));

    PlanEntry hard{"h", EntryKind::HardLink{"empty"}, {}, 0, {}};
    ASSERT_TRUE(write(hard, "never read"));
    EXPECT_EQ(links, (std::vector<Link>{{"h", "empty", true}}));

    // Targets no symbolic link can hold are refused while the part's data is still in the archive.
    const std::pair<std::string, std::string> refused[] = {
        {std::string("\xff\xfe", 2), "the link target is not valid UTF-8"},
        {"", "the link target is empty"},
        {std::string("a\0b", 3), "the link target holds a NUL character"},
        {std::string(4096, 'x'), "the link target is longer than the 4095 bytes a symbolic link can hold"},
    };
    for (const auto& [target, text] : refused) {
        Status bad = write(soft, target);
        ASSERT_FALSE(bad) << text;
        EXPECT_EQ(bad.error().full_text(), "extracting 's': " + text);
        EXPECT_TRUE(links.empty());
    }
    ASSERT_TRUE(write(soft, std::string(4095, 'x')));
    EXPECT_EQ(links.size(), 1u);
}

TEST_F(OutputFile, EntriesOutsideTheSelectionAreReadPast) {
    const std::vector<fs::path> only{"docs"};
    ASSERT_TRUE(write(file_of("docs2/a.txt", 3), "abc", &only));
    ASSERT_TRUE(write(file_of("docs/a.txt", 3), "abc", &only));
    EXPECT_FALSE(fs::exists(out / "docs2"));
    EXPECT_EQ(read_file(out / "docs/a.txt"), "abc");
}

TEST_F(OutputFile, PauseStopsAsAPauseAndDeletesTheWorkingFile) {
    pause = 1;
    Status status = write(file_of("p", 3), "abc");
    ASSERT_FALSE(status);
    EXPECT_TRUE(has_interrupted_cause(status.error()));
    EXPECT_FALSE(fs::exists(out / "p.vantrel-part"));
    EXPECT_FALSE(fs::exists(out / "p"));
}

TEST_F(OutputFile, AWorkingFileFromElsewhereIsNeverTakenOver) {
    fs::create_directories(out);
    write_file(out / "w.vantrel-part", "someone's");
    // Nothing is in the way of the final name: the working name is not needed.
    ASSERT_TRUE(write(file_of("w", 3), "abc"));
    EXPECT_EQ(read_file(out / "w"), "abc");
    EXPECT_EQ(read_file(out / "w.vantrel-part"), "someone's");

    // A final file to replace goes through the working name, which is taken.
    Status status = write(file_of("w", 3), "xyz");
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().short_text(), "extracting 'w'");
    EXPECT_NE(status.error().full_text().find("already exists, and Vantrel does not replace a file it did not create"),
              std::string::npos);
    EXPECT_EQ(read_file(out / "w.vantrel-part"), "someone's");
    EXPECT_EQ(read_file(out / "w"), "abc");
}

TEST_F(OutputFile, AFileAlreadyAtTheFinalNameIsReplacedWhole) {
    fs::create_directories(out);
    write_file(out / "dup", "an earlier copy that is longer");
    PlanEntry entry = file_of("dup", 3);
    entry.mode = 0100600;
    ASSERT_TRUE(write(entry, "new"));
    EXPECT_EQ(read_file(out / "dup"), "new");
    EXPECT_FALSE(fs::exists(out / "dup.vantrel-part"));
    EXPECT_EQ(fs::status(out / "dup").permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(OutputFile, WithoutUnnamedFilesTheWorkingNameCarriesTheFile) {
    // The errors of file systems that cannot make unnamed files.
    for (int refused : {EOPNOTSUPP, EISDIR, EINVAL}) {
        SCOPED_TRACE(refused);
        fs::remove_all(out);
        {
            platform::ScopedFault no_unnamed("open", refused);
            ASSERT_TRUE(write(file_of("n/f", 3), "abc"));
        }
        EXPECT_EQ(read_file(out / "n/f"), "abc");
        EXPECT_FALSE(fs::exists(out / "n/f.vantrel-part"));

        // A failed rename shows the working name was used: it keeps the complete file.
        platform::arm_fault("open", refused);
        platform::arm_fault("rename", EIO);
        Status status = write(file_of("n/g", 3), "def");
        platform::disarm_faults();
        ASSERT_FALSE(status);
        EXPECT_EQ(read_file(out / "n/g.vantrel-part"), "def");
        EXPECT_FALSE(fs::exists(out / "n/g"));
    }
}

TEST_F(OutputFile, NothingIsNamedUntilTheFileIsComplete) {
    // Failing to name the file loses only the unnamed file.
    {
        platform::ScopedFault fault("link", EIO);
        ASSERT_FALSE(write(file_of("a/x", 3), "abc"));
    }
    EXPECT_TRUE(fs::is_empty(out / "a"));

    // Killed while the data is written or just before the name is given:
    // nothing is left under any name.
    for (const char* step : {"write", "link"}) {
        SCOPED_TRACE(step);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            platform::arm_fault(step, platform::kill_process);
            (void)write(file_of("b/y", 3), "abc");
            std::_Exit(0);
        }
        const auto status = testing::reap_within(child, testing::child_deadline, "the writer to be killed");
        ASSERT_TRUE(status);
        ASSERT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL) << *status;
        EXPECT_TRUE(fs::is_empty(out / "b"));
    }
}

TEST_F(OutputFile, AFullDiskIsRewordedWithItsCauseBelow) {
    Status status = [&] {
        platform::ScopedFault fault("write", ENOSPC);
        return write(file_of("big", 3), "abc");
    }();
    ASSERT_FALSE(status);
    EXPECT_FALSE(fs::exists(out / "big.vantrel-part"));
    EngineError reworded = disk_full_error(std::move(status).error(), "'big'");
    EXPECT_EQ(reworded.short_text(),
              "not enough disk space to continue: 'big' could not be written because the disk filled up.\nProgress "
              "is saved; free up space and resume the extraction");
    EXPECT_NE(reworded.full_text().find("extracting 'big': No space left on device"), std::string::npos);

    EXPECT_TRUE(has_disk_full_cause(io_error(EDQUOT)));
    EngineError other = disk_full_error(io_error_context(EIO, "reading"), "'big'");
    EXPECT_EQ(other.full_text(), io_error_context(EIO, "reading").full_text());
}

class ReopenPartial : public ::testing::Test {
protected:
    TempDir dir;
    fs::path final_path = dir / "f";
    fs::path working = dir / "f.vantrel-part";
};

TEST_F(ReopenPartial, CutsTheWorkingFileBackToWhatWasSaved) {
    write_file(working, "0123456789");
    auto file = reopen_partial_output(final_path, working, 4);
    ASSERT_TRUE(file) << file.error().full_text();
    EXPECT_EQ(read_file(working), "0123");
}

TEST_F(ReopenPartial, TakesBackACompleteFileWhoseCommitWasMissed) {
    write_file(final_path, "complete");
    auto file = reopen_partial_output(final_path, working, 3);
    ASSERT_TRUE(file) << file.error().full_text();
    EXPECT_FALSE(fs::exists(final_path));
    EXPECT_EQ(read_file(working), "com");
}

TEST_F(ReopenPartial, WrittenZeroIsANewFile) {
    ASSERT_TRUE(reopen_partial_output(final_path, working, 0));
    EXPECT_EQ(fs::file_size(working), 0u);
    auto again = reopen_partial_output(final_path, working, 0);
    ASSERT_FALSE(again);
}

TEST_F(ReopenPartial, RefusesWhatCannotBeContinued) {
    auto missing = reopen_partial_output(final_path, working, 5);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().full_text(),
              working.string() +
                  " is missing, and the archive data it was extracted from is already released, so this file "
                  "cannot be completed");

    write_file(working, "ab");
    auto shorter = reopen_partial_output(final_path, working, 5);
    ASSERT_FALSE(shorter);
    EXPECT_EQ(shorter.error().full_text(),
              working.string() + " is shorter than when its progress was saved; the extraction cannot continue");

    fs::remove(working);
    fs::create_directory(working);
    auto folder = reopen_partial_output(final_path, working, 5);
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().full_text(), "reopening " + working.string() + ": it is not a regular file");
}

}  // namespace
}  // namespace vantrel
