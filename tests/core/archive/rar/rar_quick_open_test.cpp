// The RAR 5 quick-open record: its copies of headers must equal the headers
// they copy; records that cannot be trusted are skipped, and volumes an
// earlier run has cut are not checked.
#include "rar_writer.h"

#include "core/archive/rar/rar_quick_open.h"
#include "core/archive/rar/rar_volume_set.h"
#include "core/archive/storage/volume_set.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace vantrel::testing {
namespace {

std::string cache_record(uint64_t offset, const std::string& copy, std::optional<uint64_t> size = std::nullopt,
                         bool bad_crc = false) {
    std::string body = vint(0) + vint(offset) + vint(size.value_or(copy.size())) + copy;
    std::string sized = vint(body.size()) + body;
    return le32(crc_of(sized) ^ (bad_crc ? 1 : 0)) + sized;
}

struct QuickOpenArchive {
    std::string name = "QO";
    bool locator = true;
    // Changes the copy of the file header before it is stored.
    std::function<std::string(const std::string& file_header, uint64_t offset)> records =
        [](const std::string& header, uint64_t offset) { return cache_record(offset, header); };

    std::string build() const {
        const Rar5File f{.name = "f.txt", .data = "hello"};
        const std::string file_header = rar5_file_header(f);
        const std::string file = file_header + f.data;
        std::string main = rar5_main();
        for (int round = 0; round < 3; ++round) {
            const uint64_t to_quick_open = main.size() + file.size();
            std::string extra = locator ? vint(1) + vint(1) + vint(to_quick_open) : "";
            extra = locator ? vint(extra.size()) + extra : "";
            main = rar5_main(0, std::nullopt, extra);
        }
        const uint64_t copy_offset = file.size();  // back from the QO header to the file header
        const std::string data = records(file_header, copy_offset);
        Rar5File service{.name = name, .data = data};
        return rar5_signature + main + file + rar5_file_header(service, 3) + data + rar5_end();
    }
};

class RarQuickOpen : public ::testing::Test {
protected:
    TempDir dir;

    Result<RarListing> read(const std::string& bytes, std::optional<uint64_t> cut = std::nullopt) {
        const auto path = dir / "q.rar";
        write_file(path, bytes);
        auto set = open_volume_set(VolumeList{Volume{path, 0, bytes.size()}}, ArchiveUse::Read);
        EXPECT_TRUE(set);
        return read_rar_listing(*set, cut.value_or(bytes.size()), cut.has_value(), std::nullopt);
    }
};

const std::string mismatch =
    "the quick open record of this RAR archive does not match the headers it copies, so UnRAR would read different "
    "files than Vantrel. The archive was not modified";

TEST_F(RarQuickOpen, PassesFaithfulCopiesAndRefusesAChangedOne) {
    QuickOpenArchive faithful;
    auto ok = read(faithful.build());
    ASSERT_TRUE(ok) << ok.error().full_text();

    QuickOpenArchive changed;
    changed.records = [](const std::string& header, uint64_t offset) {
        std::string copy = header;
        copy.back() ^= 0x20;
        return cache_record(offset, copy);
    };
    auto refused = read(changed.build());
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().is(ErrorKind::Damaged));
    EXPECT_EQ(refused.error().root_text(), mismatch);

    changed.locator = false;
    EXPECT_TRUE(read(changed.build()));
    changed.locator = true;
    changed.name = "XX";
    EXPECT_TRUE(read(changed.build()));
    changed.name = "QO";
    const std::string bytes = changed.build();
    EXPECT_TRUE(read(bytes, bytes.size() - rar5_end().size()));  // cut by an earlier run
}

TEST_F(RarQuickOpen, SkipsRecordsItCannotTrust) {
    QuickOpenArchive skipped;
    skipped.records = [](const std::string& header, uint64_t offset) {
        std::string copy = header;
        copy.back() ^= 0x20;
        return cache_record(offset, copy, std::nullopt, true) + cache_record(offset, copy, 3000000) +
               cache_record(offset, header);
    };
    auto ok = read(skipped.build());
    EXPECT_TRUE(ok) << ok.error().full_text();
}

TEST(RarQuickOpenLocator, FindsTheLastNonZeroOffset) {
    auto area = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    const std::string record = vint(1) + vint(1) + vint(77);
    EXPECT_EQ(find_quick_open_offset(area(vint(record.size()) + record)), 77u);
    const std::string no_flag = vint(1) + vint(2) + vint(77);
    EXPECT_FALSE(find_quick_open_offset(area(vint(no_flag.size()) + no_flag)));
    EXPECT_FALSE(find_quick_open_offset(area(vint(40) + record)));
    EXPECT_FALSE(find_quick_open_offset(area("")));
}

}  // namespace
}  // namespace vantrel::testing
