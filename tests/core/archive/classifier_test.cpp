/*
 * Checks how an archive's format is chosen from its name, its first bytes or a format given by the
 * caller. The name rules are tested directly as plain functions. The other tests build real
 * archives with command-line tools in a temporary folder, then take them through volume discovery
 * and planning, and look at the resulting format or the error text. Several cases put the same
 * bytes under two names, so that only the name can explain a different outcome.
 */
#include "core/archive/classifier.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <functional>

namespace vantrel {
namespace {

namespace fs = std::filesystem;

TEST(ClassifierNames, CompressedTarNamesAreReadAsTheRulesSay) {
    struct Case {
        const char* name;
        bool gz, bz2, zst, tar;
    };
    // The suffix rules differ by format: "x.tgz.d/file" counts as gzip because ".tgz" is followed
    // by a dot, while "a.tbz.x1" is not bzip2, though the volume number in "a.tbz.003" is
    // accepted. The tar column needs ".tar" itself, so the short forms such as "A.TGZ" leave it
    // false.
    for (const Case& c : {
             Case{"a.tar.gz", true, false, false, true},
             Case{"A.TGZ", true, false, false, false},
             Case{"x.taz", true, false, false, false},
             Case{"x.tar.gz.001", true, false, false, true},
             Case{"x.tgz.d/file", true, false, false, false},
             Case{"x.tgzip", false, false, false, false},
             Case{"a.tar.bz2", false, true, false, true},
             Case{"a.tbz.003", false, true, false, false},
             Case{"a.TBZ2", false, true, false, false},
             Case{"a.tbz.", false, false, false, false},  // a final "." is kept
             Case{"a.tbz.x1", false, false, false, false},
             Case{"data.tar.zst.002", false, false, true, true},
             Case{"data.tzst", false, false, true, false},
             Case{"data.tar", false, false, false, true},
             Case{"data.tar.", false, false, false, true},
             Case{"data.tarball", false, false, false, false},
             Case{"", false, false, false, false},
         }) {
        EXPECT_EQ(name_says_tar_gz(c.name), c.gz) << c.name;
        EXPECT_EQ(name_says_tar_bz2(c.name), c.bz2) << c.name;
        EXPECT_EQ(name_says_tar_zst(c.name), c.zst) << c.name;
        EXPECT_EQ(name_says_tar(c.name), c.tar) << c.name;
    }
}

// Gives each test its own folder with a small tree to archive, and plain.txt as content that is no
// tar.
class Classifier : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir / "t/d");
        testing::write_file(dir / "t/d/a.txt", std::string(3000, 'a'));
        testing::write_file(dir / "plain.txt", "not a tar archive, only words\n");
    }
    // The inner parentheses make the redirection cover the whole chain of commands, and a failure
    // anywhere in an && chain shows up as a nonzero status.
    void run(const std::string& command) {
        ASSERT_EQ(testing::run_command("cd '" + dir.path().string() + "' && ( " + command + " ) >/dev/null 2>&1"), 0)
            << command;
    }
    // An error from volume discovery is returned unchanged, so a caller sees one Result whichever
    // of the two steps failed.
    Result<OpenedArchive> open(const fs::path& first, OpenHints hints = {}) {
        auto set = discover_volumes(first, ArchiveUse::Read);
        if (!set) return std::move(set).error();
        return open_archive_plan(std::make_shared<VolumeSet>(std::move(*set)), hints, std::nullopt);
    }
    testing::TempDir dir;
};

TEST_F(Classifier, EachFormatGoesToItsPlanner) {
    // The .bin copies have names that say nothing, so their content alone must decide. Random
    // bytes do not compress, so 200000 of them cut at 64k (65536 bytes) need four volumes: three
    // full ones hold only 196608.
    run("tar -cf a.tar -C t . && gzip -k -c a.tar > a.tar.gz && cp a.tar.gz gz.bin && bzip2 -k -c a.tar > a.tar.bz2"
        " && xz -k -c a.tar > a.tar.xz && zstd -q -c a.tar > a.tar.zst && cp a.tar.zst zst.bin"
        " && cp a.tar.bz2 bz2.bin && cd t && zip -q -r ../a.zip . && cd .. && cp a.zip a.bin"
        " && mkdir s && head -c 200000 /dev/urandom > s/r.bin && zip -q -s 64k -r split.zip s"
        " && 7z a -tzip -v64k numbered.zip s");
    struct Case {
        const char* name;
        const char* format;
    };
    // A set made by zip -s is "split-zip" and is opened by its .z01, while 7z's numbered volumes
    // are one ordinary ZIP cut into pieces and stay "zip".
    for (const Case& c : {Case{"a.tar", "tar"}, Case{"a.tar.gz", "tar.gz"}, Case{"gz.bin", "tar.gz"},
                          Case{"a.tar.bz2", "tar.bz2"}, Case{"bz2.bin", "tar.bz2"}, Case{"a.tar.xz", "tar.xz"},
                          Case{"a.tar.zst", "tar.zst"}, Case{"zst.bin", "tar.zst"}, Case{"a.zip", "zip"},
                          Case{"a.bin", "zip"}, Case{"split.z01", "split-zip"},
                          Case{"numbered.zip.001", "zip"}}) {
        auto opened = open(dir / c.name);
        ASSERT_TRUE(opened) << c.name << ": " << opened.error().full_text();
        EXPECT_EQ(opened->format, c.format) << c.name;
        EXPECT_FALSE(opened->parts.empty()) << c.name;
    }
}

TEST_F(Classifier, FilesThatHoldNoArchiveAreRefusedBySignatureOrName) {
    // backup.tgz and notes.tar.zst repeat the bytes of notes.gz and notes.zst under names that
    // promise a tar, for the second loop below.
    run("gzip -k -c plain.txt > notes.gz && cp notes.gz backup.tgz && bzip2 -k -c plain.txt > notes.bz2"
        " && zstd -q -c plain.txt > notes.zst && cp notes.zst notes.tar.zst");
    testing::write_file(dir / "empty.tar", "");
    testing::write_file(dir / "empty.bin", "");
    // Starts like a bzip2 stream but ends before any block can be decompressed, so the error is
    // about damage and not about a missing tar.
    testing::write_file(dir / "short.bz2", "BZh91");
    // The length is given because the literal contains zero bytes, which would otherwise end the
    // string. Ten bytes form a complete gzip header; the 0xff after it selects a reserved deflate
    // block type, so decompression fails at once.
    testing::write_file(dir / "broken.tar.gz", std::string("\x1f\x8b\x08\0\0\0\0\0\0\x03\xff\xff\xff", 13));
    testing::write_file(dir / "a.7z", std::string("7z\xbc\xaf\x27\x1c", 6) + std::string(100, '\0'));
    testing::write_file(dir / "five.7z", std::string("7z\xbc\xaf\x27", 5));

    struct Case {
        const char* name;
        std::string error;  // the start of the full text; empty: planned
        // Left unset, the kind is not checked, only the text.
        std::optional<ErrorKind> kind = std::nullopt;
    };
    const std::string not_zip = "this is not a ZIP archive Vantrel can read: ";
    for (const Case& c : {
             Case{"empty.tar", ""},
             Case{"empty.bin", not_zip},
             Case{"five.7z", not_zip},  // the 7z signature needs six bytes
             Case{"notes.gz",
                  "this is a gzip-compressed file that does not contain a tar archive. Only compressed tar archives "
                  "(.tar.gz) can be extracted"},
             Case{"notes.bz2",
                  "this is a bzip2-compressed file that does not contain a tar archive; the file was not changed. "
                  "Decompress it with bzip2, or use a .tar.bz2 archive"},
             Case{"notes.zst",
                  "this is a zstd-compressed file that does not contain a tar archive. Only compressed tar archives "
                  "(.tar.zst) can be extracted"},
             Case{"short.bz2",
                  "checking the bzip2 archive (nothing was changed); if it is damaged, download it again: ",
                  ErrorKind::Damaged},
             Case{"a.7z", "the start header of this 7z archive is blank"},
         }) {
        auto opened = open(dir / c.name);
        if (c.error.empty()) {
            EXPECT_TRUE(opened) << c.name << ": " << opened.error().full_text();
            continue;
        }
        ASSERT_FALSE(opened) << c.name;
        // Only the start is compared, since some messages go on after the colon with details of
        // the cause.
        EXPECT_TRUE(opened.error().full_text().starts_with(c.error)) << c.name << ": " << opened.error().full_text();
        if (c.kind) {
            EXPECT_TRUE(opened.error().is(*c.kind)) << c.name;
        }
    }

    // A name that says tar takes the file to its planner, which reports what
    // it finds there instead of the classifier's refusal.
    for (const char* name : {"backup.tgz", "notes.tar.zst"}) {
        auto opened = open(dir / name);
        ASSERT_FALSE(opened) << name;
        EXPECT_EQ(opened.error().full_text().find("does not contain a tar archive"), std::string::npos)
            << name << ": " << opened.error().full_text();
    }
    // A gzip start that does not decompress is refused whatever the name says.
    auto broken = open(dir / "broken.tar.gz");
    ASSERT_FALSE(broken);
    EXPECT_NE(broken.error().full_text().find("reading the start of the compressed stream"), std::string::npos)
        << broken.error().full_text();
}

TEST_F(Classifier, AJournalsFormatDecidesWithoutSniffing) {
    run("tar -cf a.tar -C t .");
    // The hint agrees with the content here; the next case contradicts both name and content, and
    // must still go to the ZIP planner and fail there instead of falling back to tar.
    auto as_tar = open(dir / "a.tar", OpenHints{.format = "tar"});
    ASSERT_TRUE(as_tar) << as_tar.error().full_text();
    EXPECT_EQ(as_tar->format, "tar");
    auto as_zip = open(dir / "a.tar", OpenHints{.format = "zip"});
    ASSERT_FALSE(as_zip);
    EXPECT_TRUE(as_zip.error().full_text().starts_with("this is not a ZIP archive Vantrel can read"));
    // The match is exact, case included: "TAR" is refused although "tar" is known, and the file's
    // own content is not used to rescue it.
    for (const char* unknown : {"TAR", "cpio", ""}) {
        auto refused = open(dir / "a.tar", OpenHints{.format = unknown});
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().full_text(), fmt::format("unknown archive format '{}' in the journal", unknown));
    }
}

}  // namespace
}  // namespace vantrel
