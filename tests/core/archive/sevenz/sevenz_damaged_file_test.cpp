// A byte changed in a solid LZMA2 block, alone or behind a filter: the test and
// the extraction name the file whose bytes the whole coder chain was producing
// when the damage was found, the one 7-Zip names, not the block's first file,
// and the extraction keeps every file before it.
#include "core/engine/archive_plan.h"
#include "core/engine/driver.h"
#include "core/engine/output_file.h"
#include "core/engine/test_entries.h"

#include "core/engine/extraction_fixture.h"
#include "tests/core/archive/sevenz/sevenz_support.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::result_text;

class SevenZipDamagedFile : public testing::TarExtraction {
protected:
    void SetUp() override {
        TarExtraction::SetUp();
        archive = dir / "d.7z";
    }

    // The files of src/ packed solid into `made` by 7-Zip at -mx5 with
    // `options`, in one block whose listed methods include `method`.
    void pack(const std::string& options, const std::string& files, const std::string& method) {
        ASSERT_NO_FATAL_FAILURE(
            testing::run_in(src, "7z a -bd -ms=on -mx5 -mqs=off " + options + " '" + made.string() + "' " + files));
        const fs::path listing = dir / "7z-list";
        testing::run_command("7z l -slt '" + made.string() + "' > '" + listing.string() + "'");
        std::istringstream lines(read_file(listing));
        bool shown = false;
        for (std::string line; std::getline(lines, line);) {
            if (!line.starts_with("Method = ")) continue;
            std::istringstream words(line.substr(9));
            for (std::string word; words >> word;) shown |= word == method || word.starts_with(method + ":");
        }
        ASSERT_TRUE(shown) << read_file(listing);
        auto opened = testing::plan_7z_file(made);
        ASSERT_TRUE(opened) << opened.error().full_text();
        ASSERT_EQ(dynamic_cast<const SevenZipFormat&>(*opened->reader).header().folders.size(), 1u);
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

    // `archive` fails on `damaged` when tested, decoded on one thread and on
    // threads of its own, and extracted in place; the extraction keeps every
    // file before it, intact, and nothing of it or of those after it.
    void expect_damaged_file(const std::string& damaged) {
        const std::string named = fmt::format("'{}'", damaged);
        {
            auto plan = plan_entries(archive, ArchiveUse::Read, std::nullopt, std::make_shared<ReadProgress>());
            ASSERT_TRUE(plan) << plan.error().full_text();
            Status tested = test_entries(*plan, [](uint64_t) {});
            ASSERT_FALSE(tested);
            EXPECT_TRUE(tested.error().is(ErrorKind::Damaged));
            EXPECT_TRUE(tested.error().full_text().starts_with("1 damaged:\n  " + named + ": "))
                << tested.error().full_text();
        }
        // The block's decoder on the caller's thread and on threads of its
        // own, whatever the machine's processors.
        for (uint32_t threads : {1u, 4u}) {
            SCOPED_TRACE(fmt::format("decoded with {} threads", threads));
            fs::remove_all(dest);
            auto opened = testing::plan_7z_file(archive);
            ASSERT_TRUE(opened) << opened.error().full_text();
            auto streams = opened->reader->entry_streams(threads);
            ASSERT_TRUE(streams);
            ExtractSink sink(dest, nullptr, nullptr, nullptr);
            Status streamed = (*streams)->stream_part(opened->parts.front(), sink);
            ASSERT_FALSE(streamed);
            EXPECT_TRUE(streamed.error().full_text().starts_with("extracting " + named + ": "))
                << streamed.error().full_text();
        }
        fs::remove_all(dest);
        auto started = start(false);
        ASSERT_TRUE(started) << started.error().full_text();
        std::vector<std::string> order;
        for (const PlanEntry& entry : started->plan.parts.front().entries) order.push_back(entry.path.generic_string());
        ASSERT_THAT(order, ::testing::Contains(damaged));
        ExtractResult result = extract_in_place(request_for(std::move(*started)));
        ASSERT_TRUE(result.error()) << result_text(result);
        EXPECT_TRUE(result.error()->chain_has(ErrorKind::Damaged));
        EXPECT_THAT(result.error()->context(), ::testing::Contains("extracting " + named)) << result_text(result);
        bool before = true;
        for (const std::string& name : order) {
            before = before && name != damaged;
            if (before) {
                EXPECT_TRUE(fs::exists(dest / name) && read_file(dest / name) == read_file(src / name)) << name;
            } else {
                EXPECT_FALSE(fs::exists(dest / name)) << name;
            }
        }
        for (const char* leftover : {"d.7z.vantrel", "d.7z.vantrel-tail", "d.7z.vantrel-folders"})
            fs::remove_all(dir / leftover);
    }

    // Lines of text, `bytes` long, as src/`name`.
    void text_file(const std::string& name, int seed, size_t bytes) {
        shell(fmt::format("awk 'BEGIN {{ srand({0}); for (n = 0; n < 200000; ++n) printf \"%d %x word%d\\n\", n, "
                          "int(rand() * 1e9), int(rand() * 5000) }}' | head -c {1} > {2}",
                          seed, bytes, name));
    }

    fs::path made = dir / "nm.7z";
};

TEST_F(SevenZipDamagedFile, NamesTheFileWhereTheDamageIsFound) {
    // Four text files of 3 MiB, as 7-Zip packs them at -mx5: one LZMA2
    // stream without a dictionary reset after its start.
    for (int i = 1; i <= 4; ++i) text_file(fmt::format("a{}.txt", i), i, 3145728);
    ASSERT_NO_FATAL_FAILURE(pack("", "a1.txt a2.txt a3.txt a4.txt", "LZMA2"));
    ASSERT_EQ(testing::lzma2_pieces_of(made).size(), 1u);
    const struct {
        int percent;
        const char* damaged;
    } cases[] = {{30, "a2.txt"}, {60, "a3.txt"}, {90, "a4.txt"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("a byte flipped at {} % of the packed data", c.percent));
        ASSERT_NO_FATAL_FAILURE(damage_at(c.percent));
        ASSERT_EQ(seven_zip_names(), c.damaged);
        ASSERT_NO_FATAL_FAILURE(expect_damaged_file(c.damaged));
    }
}

// A filter decodes the LZMA2 coder's output: the damage falls where the LZMA2
// coder found it, not on the file whose bytes the filter last handed out.
TEST_F(SevenZipDamagedFile, NamesTheFileWhereTheDamageIsFoundBehindAFilter) {
    {
        // 32-bit samples of a slow wave with noise, which the delta filter suits.
        std::ofstream samples(src / "samples.bin", std::ios::binary);
        uint32_t noise = 1;
        for (int i = 0; i < 600000; ++i) {
            noise = noise * 1103515245u + 12345u;
            const auto sample = static_cast<int32_t>(1e6 * std::sin(i / 50.0)) + static_cast<int32_t>(noise >> 25) - 64;
            samples.write(reinterpret_cast<const char*>(&sample), sizeof sample);
        }
    }
    text_file("zz_text.txt", 7, 1048576);
    shell("cp /bin/bash /bin/cp /bin/tar .");
    const struct {
        const char* filter;
        const char* files;
    } sets[] = {{"Delta:4", "samples.bin zz_text.txt"},
                {"BCJ", "bash cp tar zz_text.txt"},
                {"ARM", "bash cp tar zz_text.txt"},
                {"ARM64", "bash cp tar zz_text.txt"}};
    for (const auto& set : sets) {
        SCOPED_TRACE(set.filter);
        fs::remove(made);
        ASSERT_NO_FATAL_FAILURE(pack(fmt::format("-mf={}", set.filter), set.files, set.filter));
        for (int percent : {35, 55, 75}) {
            SCOPED_TRACE(fmt::format("a byte flipped at {} % of the packed data", percent));
            ASSERT_NO_FATAL_FAILURE(damage_at(percent));
            ASSERT_NO_FATAL_FAILURE(expect_damaged_file(seven_zip_names()));
        }
    }
}

}  // namespace
}  // namespace vantrel
