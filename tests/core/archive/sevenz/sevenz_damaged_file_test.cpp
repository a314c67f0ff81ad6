// A byte changed in a solid LZMA2 block: the test and the extraction name the
// file whose bytes were being decoded when the damage was found, the one
// 7-Zip names, not the block's first file.
#include "core/engine/archive_plan.h"
#include "core/engine/driver.h"
#include "core/engine/output_file.h"
#include "core/engine/test_entries.h"

#include "core/engine/extraction_fixture.h"
#include "tests/core/archive/sevenz/sevenz_support.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::result_text;

class SevenZipDamagedFile : public testing::TarExtraction {
protected:
    // Four text files of 3 MiB in one solid block, as 7-Zip packs them at -mx5:
    // one LZMA2 stream without a dictionary reset after its start.
    void SetUp() override {
        TarExtraction::SetUp();
        for (int i = 1; i <= 4; ++i)
            shell(fmt::format("awk 'BEGIN {{ srand({0}); for (n = 0; n < 200000; ++n) printf \"%d %x word%d\\n\", n, "
                              "int(rand() * 1e9), int(rand() * 5000) }}' | head -c 3145728 > a{0}.txt",
                              i));
        ASSERT_NO_FATAL_FAILURE(testing::run_in(
            src, "7z a -bd -ms=on -mx5 -mqs=off '" + made.string() + "' a1.txt a2.txt a3.txt a4.txt"));
        ASSERT_EQ(testing::lzma2_pieces_of(made).size(), 1u);
    }

    // `made` with one byte flipped at `percent` of its packed data, as `archive`.
    void damage_at(int percent) {
        auto opened = testing::plan_7z_file(made);
        ASSERT_TRUE(opened) << opened.error().full_text();
        const auto ranges = sevenz_packed_ranges(dynamic_cast<const SevenZipFormat&>(*opened->reader).header(), 0);
        ASSERT_TRUE(ranges && ranges->size() == 1);
        fs::remove_all(dest);
        fs::copy_file(made, archive, fs::copy_options::overwrite_existing);
        std::fstream f(archive, std::ios::in | std::ios::out | std::ios::binary);
        const auto at = static_cast<std::streamoff>((*ranges)[0].start + (*ranges)[0].size * percent / 100);
        f.seekg(at);
        const int was = f.get();
        f.seekp(at);
        f.put(static_cast<char>(was ^ 0xFF));
    }

    // The file `7z t` names first as damaged.
    std::string seven_zip_names() {
        const fs::path out = dir / "7z-test";
        testing::run_command("7z t -bd '" + archive.string() + "' > '" + out.string() + "' 2>&1");
        std::istringstream lines(read_file(out));
        for (std::string line; std::getline(lines, line);)
            if (line.starts_with("ERROR:") && line.rfind(" : ") != std::string::npos)
                return line.substr(line.rfind(" : ") + 3);
        return "(none: " + read_file(out) + ")";
    }

    fs::path made = dir / "nm.7z";
};

TEST_F(SevenZipDamagedFile, NamesTheFileWhereTheDamageIsFound) {
    archive = dir / "d.7z";
    const struct {
        int percent;
        const char* damaged;
    } cases[] = {{30, "a2.txt"}, {60, "a3.txt"}, {90, "a4.txt"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("a byte flipped at {} % of the packed data", c.percent));
        ASSERT_NO_FATAL_FAILURE(damage_at(c.percent));
        ASSERT_EQ(seven_zip_names(), c.damaged);
        const std::string named = fmt::format("'{}'", c.damaged);

        {
            auto plan = plan_entries(archive, false, std::nullopt, std::make_shared<ReadProgress>());
            ASSERT_TRUE(plan) << plan.error().full_text();
            Status tested = test_entries(*plan, [](uint64_t) {});
            ASSERT_FALSE(tested);
            EXPECT_TRUE(tested.error().is(ErrorKind::Damaged));
            EXPECT_TRUE(tested.error().full_text().starts_with("1 damaged:\n  " + named + ": "))
                << tested.error().full_text();
        }
        {
            // The block's decoder on threads of its own, whatever the machine's processors.
            auto opened = testing::plan_7z_file(archive);
            ASSERT_TRUE(opened) << opened.error().full_text();
            auto streams = opened->reader->entry_streams(4);
            ASSERT_TRUE(streams);
            ExtractSink sink(dest, nullptr, nullptr, nullptr);
            Status streamed = (*streams)->stream_part(opened->parts.front(), sink);
            ASSERT_FALSE(streamed);
            EXPECT_TRUE(streamed.error().full_text().starts_with("extracting " + named + ": "))
                << streamed.error().full_text();
        }
        {
            fs::remove_all(dest);
            auto started = start(false);
            ASSERT_TRUE(started) << started.error().full_text();
            ExtractResult result = extract_in_place(request_for(std::move(*started)));
            ASSERT_TRUE(result.error()) << result_text(result);
            EXPECT_TRUE(result.error()->chain_has(ErrorKind::Damaged));
            EXPECT_THAT(result.error()->context(), ::testing::Contains("extracting " + named)) << result_text(result);
            // Nothing of the damaged file or of those after it is left under a final name.
            for (const char* name : {"a1.txt", "a2.txt", "a3.txt", "a4.txt"}) {
                if (std::string(name) >= c.damaged) {
                    EXPECT_FALSE(fs::exists(dest / name)) << name;
                }
            }
            for (const char* leftover : {"d.7z.vantrel", "d.7z.vantrel-tail", "d.7z.vantrel-folders"})
                fs::remove_all(dir / leftover);
        }
    }
}

}  // namespace
}  // namespace vantrel
