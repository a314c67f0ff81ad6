// 7z archives extracted in place through the engine, from the classifier's
// dispatch to the last release, compared with what `7z x` makes of a copy.
#include "core/engine/archive_plan.h"
#include "core/engine/driver.h"

#include "core/engine/extraction_fixture.h"
#include "tests/core/archive/sevenz/sevenz_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::result_text;
using testing::StartedExtraction;

class SevenZipInPlace : public testing::TarExtraction {
protected:
    // Random bytes hardly compress, so the 500000 of rand.bin give the 150k case at least four
    // volumes (4 x 153600 bytes). The empty file and the empty folder are entries with no data of
    // their own.
    void make_tree() {
        shell("mkdir -p d/e empty_dir && seq 1 200000 > d/text.txt && head -c 500000 /dev/urandom > rand.bin && "
              "printf hi > d/e/small && : > d/empty");
    }

    // Archives src/ into `name` with `switches`; the archive's first volume
    // becomes the fixture's archive.
    void make_7z(const std::string& switches, const std::string& name, const std::string& first_volume) {
        testing::run_in(src, "7z a -bd " + switches + " '" + (dir / name).string() + "' d rand.bin empty_dir");
        // `first_volume` differs from `name` only for a split archive: with -v150k, 7z turns a.7z
        // into a.7z.001 and the volumes after it.
        archive = dir / first_volume;
        ASSERT_TRUE(fs::exists(archive));
    }

    // Must run before the extraction, which consumes the archive. Every volume is copied, because
    // 7z is given only the first one and looks for the others beside it. `switches` carries the
    // password option where there is one.
    std::map<std::string, std::string> reference(const std::string& switches = "") {
        fs::path copies = dir / "copies";
        fs::path ref = dir / "ref";
        fs::create_directories(copies);
        fs::create_directories(ref);
        for (auto& e : fs::directory_iterator(dir.path()))
            if (e.path().filename().string().starts_with("a.7z")) fs::copy_file(e.path(), copies / e.path().filename());
        testing::run_in(ref, "7z x -bd " + switches + " '" + (copies / archive.filename()).string() + "'");
        return testing::tree_contents(ref);
    }

    // Plans, then prepares the journal from that plan; the first step to fail returns its error
    // and the later ones do not run. The journal's paths derive from the same `archive` that was
    // planned.
    Result<StartedExtraction> start_with(const std::optional<std::string>& password) {
        auto progress = std::make_shared<ReadProgress>();
        ArchivePlan plan = VT_TRY(plan_entries(archive, ArchiveUse::Extract, password, progress));
        JournalPaths paths = journal_paths(archive);
        Journal journal = VT_TRY(prepare_extraction(plan, paths, dest, false, std::nullopt));
        return StartedExtraction{std::move(plan), std::move(journal), std::move(paths)};
    }
};

TEST_F(SevenZipInPlace, ExtractsAndReleasesTheWholeArchive) {
    struct Case {
        const char* switches;
        const char* name;
        const char* first;
        std::optional<std::string> password;
    };
    // The cases cover one block per file, one solid block, solid blocks by file extension spread
    // over volumes, and an encrypted header, whose names cannot even be listed without the
    // password.
    const Case cases[] = {
        {"-m0=LZMA2 -ms=off", "a.7z", "a.7z", std::nullopt},
        {"-m0=LZMA2 -ms=on", "a.7z", "a.7z", std::nullopt},
        {"-m0=LZMA2 -ms=e -v150k", "a.7z", "a.7z.001", std::nullopt},
        {"-m0=PPMd -ms=off -psecret -mhe=on", "a.7z", "a.7z", "secret"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.switches);
        fs::remove_all(dest);
        // Only the source tree survives from one case to the next. A leftover a.7z volume would be
        // copied into the next reference, and an old `ref` tree would mix with the new one.
        for (auto& e : fs::directory_iterator(dir.path()))
            if (e.path().filename() != "src") fs::remove_all(e.path());
        if (!fs::exists(src / "d")) make_tree();
        make_7z(c.switches, c.name, c.first);
        const auto expected = reference(c.password ? "-p" + *c.password : "");

        auto started = start_with(c.password);
        ASSERT_TRUE(started) << started.error().full_text();
        EXPECT_EQ(started->plan.format, "7z");
        ExtractResult result = extract_in_place(request_for(std::move(*started)));
        ASSERT_TRUE(result.completed()) << result_text(result);
        EXPECT_EQ(testing::tree_contents(dest), expected);
        // The prefix matches each volume as well as a file whose name merely extends the
        // archive's. The iteration is not recursive, so the volumes under `copies` do not count.
        for (auto& e : fs::directory_iterator(dir.path()))
            EXPECT_FALSE(e.path().filename().string().starts_with("a.7z")) << e.path() << " is left";
    }
}

}  // namespace
}  // namespace vantrel
