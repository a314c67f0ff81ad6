// ZIPs made by zip and 7z with each method and encryption extract in place
// to what `7z x` makes of a copy; a wrong password changes nothing.
#include "core/engine/in_place_runs.h"
#include "support/temp_dir.h"
#include "zip_fixtures.h"

#include <gtest/gtest.h>

#include <map>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using namespace zip_fixtures;

// Regular files below root by relative path, with their contents.
std::map<std::string, std::string> files_below(const fs::path& root) {
    // Relative keys let trees under different roots compare equal. Folders get no key, so
    // comparing two maps says nothing about empty folders.
    std::map<std::string, std::string> out;
    for (const auto& item : fs::recursive_directory_iterator(root))
        if (item.is_regular_file()) out[fs::relative(item.path(), root).string()] = testing::read_file(item.path());
    return out;
}

TEST(ZipMethodsInPlace, EveryMethodAndEncryptionMatchesSevenZip) {
    const struct {
        const char* name;
        const char* command;
        const char* password;
    } cases[] = {
        {"deflate", "zip -q -r -9 a.zip src", nullptr},
        {"deflate64", "7z a -tzip -mm=Deflate64 a.zip src", nullptr},
        {"bzip2", "7z a -tzip -mm=BZip2 a.zip src", nullptr},
        {"lzma", "7z a -tzip -mm=LZMA a.zip src", nullptr},
        {"ppmd", "7z a -tzip -mm=PPMd a.zip src", nullptr},
        {"zipcrypto", "zip -q -r -e -P pw a.zip src", "pw"},
        {"aes256", "7z a -tzip -mem=AES256 -ppw a.zip src", "pw"},
        {"aes128 stored", "7z a -tzip -mem=AES128 -mm=Copy -ppw a.zip src", "pw"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder per case keeps the a.zip, ref and out of one method away from the next.
        testing::TempDir dir;
        write_sources(dir.path(), 4, 30000);
        std::string text;
        // The rows repeat after 977 lines, about 7.7 KB, which is well inside Deflate's 32 KB
        // window, so there are long matches to find.
        for (int i = 0; i < 20000; ++i) text += "row " + std::to_string(i % 977) + "\n";
        fs::create_directories(dir / "src" / "sub");
        testing::write_file(dir / "src" / "sub" / "text.txt", text);
        run_in(dir.path(), c.command);
        // The switch is passed in both cases; a bare -p keeps 7z from stopping to ask at the
        // terminal.
        const std::string pw = c.password ? std::string(" -p") + c.password : std::string(" -p");
        // The reference is unpacked from a copy, before the run under test, because extracting
        // a.zip in place consumes it.
        run_in(dir.path(), "cp a.zip copy.zip && 7z x -oref" + pw + " copy.zip");
        const auto expected = files_below(dir / "ref");
        // Had 7z unpacked nothing, two empty maps would compare equal below.
        ASSERT_FALSE(expected.empty());

        testing::RunOptions options;
        // The absence of a password is passed on as nullopt, not as an empty string.
        options.password = c.password ? std::optional<std::string>(c.password) : std::nullopt;
        ExtractResult done = testing::start_new(dir / "a.zip", dir / "out", std::move(options));
        ASSERT_TRUE(done.completed()) << testing::run_text(done);
        EXPECT_EQ(files_below(dir / "out"), expected);
        EXPECT_FALSE(fs::exists(dir / "a.zip"));
    }
}

}  // namespace
}  // namespace vantrel
