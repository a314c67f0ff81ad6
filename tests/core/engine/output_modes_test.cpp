// Permission bits and times of extracted files under a umask other than the
// usual one: files are created with their bits, so these must still come out
// as `tar -x` gives them to users (the entry's bits less the umask).
#include "core/engine/output_file.h"

#include "core/engine/crash_formats.h"
#include "core/engine/extraction_fixture.h"
#include "core/engine/in_place_runs.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace vantrel {
namespace {

namespace fs = std::filesystem;

constexpr mode_t test_umask = 027;
// The engine reads the umask once per process, so it is set before any test runs.
[[maybe_unused]] const mode_t previous_umask = ::umask(test_umask);

struct Packing {
    const char* name;
    const char* command;  // run in the source folder; writes ../a.<name>
    int files;            // 64 or more are flushed by batch, fewer one by one
};

class OutputModes : public testing::TarExtraction, public ::testing::WithParamInterface<Packing> {};

TEST_P(OutputModes, BitsAndTimesEqualTarUnderTheUmask) {
    const Packing& packing = GetParam();
    shell(fmt::format("mkdir -p d/e && modes='600 644 664 666 755 777 700 444 750 640' && n=0 && "
                      "while [ $n -lt {} ]; do for m in $modes; do [ $n -lt {} ] || break; "
                      "echo \"file $n\" > d/f$n; chmod $m d/f$n; n=$((n + 1)); done; done && "
                      "echo deep > d/e/g && chmod 755 d/e/g && chmod 775 d/e && chmod 770 d && {} && "
                      "touch -m -d '2003-04-05 06:07:08' d/f1 d/e/g",
                      packing.files, packing.files, testing::whole_second_times));
    make_tar();
    const auto expected = tar_reference();
    const fs::path packed = dir / fmt::format("a.{}", packing.name);
    if (packed != archive) shell(packing.command);

    ExtractResult result = testing::start_new(packed, dest);
    ASSERT_TRUE(result.completed()) << testing::run_text(result);
    EXPECT_EQ(testing::tree_state(dest), expected);
    EXPECT_EQ(fs::status(dest / "d/f0").permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(dest / "d/f3").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
        << "666 less the umask";
}

INSTANTIATE_TEST_SUITE_P(Archives, OutputModes,
                         ::testing::Values(Packing{"tar", "", 70}, Packing{"zip", "zip -q -r ../a.zip d", 70},
                                           Packing{"zip_few", "zip -q -r ../a.zip_few d", 6}),
                         [](const auto& info) { return std::string(info.param.name); });

// The POSIX ACL extended attribute (version 2) granting everyone everything
// by default: files made in the folder then take the bits they are created
// with, and no umask is taken off.
std::vector<uint8_t> permissive_default_acl() {
    std::vector<uint8_t> value{2, 0, 0, 0};
    for (uint16_t tag : {0x01, 0x04, 0x20}) {  // owner, owning group, others
        const uint8_t entry[8] = {static_cast<uint8_t>(tag), 0, 7, 0, 0xff, 0xff, 0xff, 0xff};
        value.insert(value.end(), entry, entry + 8);
    }
    return value;
}

TEST(OutputModesUnderAcl, ADefaultAclDoesNotKeepTheUmaskOff) {
    testing::TempDir dir;
    const fs::path out = dir / "out";
    fs::create_directories(out);
    const std::vector<uint8_t> acl = permissive_default_acl();
    if (::setxattr(out.c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0) != 0)
        GTEST_SKIP() << "no ACLs here: " << std::strerror(errno);

    PlanEntry entry;
    entry.path = "sub/f";
    entry.kind = EntryKind::File{};
    entry.size = 2;
    entry.mode = 0100666;
    ExtractSink sink(out, nullptr, nullptr, nullptr);
    MemoryReader data(platform::as_bytes("ab"));
    ASSERT_TRUE(write_entry(sink, entry, data));
    struct stat st {};
    ASSERT_EQ(::stat((out / "sub/f").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666u & ~test_umask);
}

}  // namespace
}  // namespace vantrel
