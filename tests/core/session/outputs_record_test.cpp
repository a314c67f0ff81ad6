#include "core/session/outputs_record.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace vantrel {
namespace {

using testing::TempDir;
using testing::read_file;
using testing::write_file;

class OutputsRecord : public ::testing::Test {
protected:
    void SetUp() override {
        // Copied into a string because setenv may invalidate the pointer from getenv. The optional
        // keeps an unset variable apart from an empty one.
        if (const char* old = std::getenv("XDG_STATE_HOME")) saved_ = old;
        ::setenv("XDG_STATE_HOME", state_.path().c_str(), 1);
    }
    // GoogleTest calls this even after a fatal failure in the test body, so the variable is
    // restored then too.
    void TearDown() override {
        if (saved_) ::setenv("XDG_STATE_HOME", saved_->c_str(), 1);
        else ::unsetenv("XDG_STATE_HOME");
    }
    // Dereferences without a check, so it is meant for tests in which a state folder is available.
    std::filesystem::path record_file(const std::filesystem::path& archive) {
        return *output_record_path(archive);
    }

    TempDir state_;
    std::optional<std::string> saved_;
};

TEST_F(OutputsRecord, IsNamedByTheCrcOfThePathBytes) {
    // crc32("/a/game.zip"), computed independently with Python's zlib.crc32.
    const std::filesystem::path archive = "/a/game.zip";
    auto path = output_record_path(archive);
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, state_.path() / "Vantrel/outputs/f26876d2.json");
    EXPECT_NE(*output_record_path("/A/game.zip"), *path);  // letter case counts
}

TEST_F(OutputsRecord, WritesLoadsAndRemoves) {
    // The quote must be escaped in the file, while ü stays as its UTF-8 bytes. The test creates no
    // folder first, so the write has to cope with that.
    Record record{"/a/ga\"me.zip", "/dest/ü"};
    ASSERT_TRUE(write_output_record(record));
    EXPECT_EQ(read_file(record_file(record.archive)), R"({"archive":"/a/ga\"me.zip","output":"/dest/ü"})");

    auto loaded = load_output_record(record.archive);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->record, record);
    EXPECT_EQ(loaded->file, record_file(record.archive));

    remove_output_record(record.archive);
    EXPECT_FALSE(std::filesystem::exists(record_file(record.archive)));
    remove_output_record(record.archive);  // nothing there: still fine
}

TEST_F(OutputsRecord, OtherFormsAndForeignOrBrokenRecords) {
    const std::filesystem::path archive = "/a/game.zip";
    const auto file = record_file(archive);
    // The cases put text in place directly, without write_output_record, so the folder has to
    // exist beforehand.
    std::filesystem::create_directories(file.parent_path());
    struct Case {
        const char* text;
        bool loads;
    };
    // An array of archive and output works, as do unknown keys and any key order. Malformed text
    // gives no record, just like an absent one.
    const Case cases[] = {
        {R"(["/a/game.zip","/o"])", true},
        {R"( {"x":1,"output":"/o","archive":"/a/game.zip"} )", true},
        {R"({"archive":"/a/other.zip","output":"/o"})", false},  // another archive's record
        {R"({"archive":"/a/game.zip"})", false},
        {R"({"archive":"/a/game.zip","archive":"/a/game.zip","output":"/o"})", false},
        {R"({"archive":"/a/game.zip","output":7})", false},
        {R"({"archive":"/a/game.zip","output":"/o"} x)", false},
    };
    for (const Case& c : cases) {
        write_file(file, c.text);
        auto loaded = load_output_record(archive);
        EXPECT_EQ(loaded.has_value(), c.loads) << c.text;
        if (loaded) {
            EXPECT_EQ(loaded->record.output, "/o");
        }
    }
    // File names come from a 32-bit checksum, so two archives can share one. The archive path
    // inside the file therefore decides whether removal applies.
    write_file(file, R"({"archive":"/a/other.zip","output":"/o"})");
    remove_output_record(archive);
    EXPECT_TRUE(std::filesystem::exists(file));  // a foreign record is left alone
}

TEST_F(OutputsRecord, NoneWithoutAUsableStateFolder) {
    ::setenv("XDG_STATE_HOME", "relative/state", 1);
    const char* home = std::getenv("HOME");
    // Saved as a copy before HOME is unset, since the pointer may not survive the change.
    std::string saved_home = home ? home : "";
    ::unsetenv("HOME");
    // With a relative XDG_STATE_HOME ignored and HOME unset, no folder is left to use, so there is
    // no path.
    EXPECT_FALSE(output_record_path("/a/game.zip"));
    EXPECT_TRUE(write_output_record(Record{"/a/game.zip", "/o"}));  // nothing to write
    ::setenv("HOME", state_.path().c_str(), 1);
    // XDG_STATE_HOME is still relative here, so the path now comes from HOME with .local/state
    // appended.
    EXPECT_EQ(*output_record_path("/a/game.zip"),
              state_.path() / ".local/state/Vantrel/outputs/f26876d2.json");
    if (home) ::setenv("HOME", saved_home.c_str(), 1);
}

}  // namespace
}  // namespace vantrel
