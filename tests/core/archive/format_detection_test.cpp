/*
 * Checks which format is reported for files made by real tools, for hand-made signatures and for
 * damaged, split or joined streams. The suite makes its archives once in a shared folder that the
 * tests only read, and each test writes its variants into a folder of its own. Detection has to go
 * by content: a compressed file counts as an archive only if a tar is found inside, so the probes
 * must decompress its start, across volumes and stream members where needed. The last test calls
 * the probes directly, to see errors that the detection result has no room for.
 */
#include "core/archive/format_detection.h"

#include "core/archive/storage/volume_set.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::read_file;
using testing::run_command;
using testing::write_file;
using namespace std::string_literals;

// Archives made once with Debian's tools, in one folder.
class FormatDetection : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The folder has to exist before the first call of at(), which dereferences this pointer.
        dir_ = new TempDir();
        write_file(at("payload.txt"), std::string(4000, 'x') + "end\n");
        write_file(at("notes.txt"), "plain text, not a tar\n");
        std::string cd = "cd '" + dir_->path().string() + "' && ";
        // payload.tar must be made before the four commands that compress it. The noise is random
        // so that zip cannot shrink it: 100000 bytes then exceed the 64k volume size and split.z01
        // is written.
        const char* commands[] = {
            "tar cf payload.tar payload.txt",
            "zip -q payload.zip payload.txt",
            "head -c 100000 /dev/urandom >noise.bin && zip -q -s 64k split.zip noise.bin",
            "7z a -bd payload.7z payload.txt >/dev/null",
            "gzip -kc payload.tar >payload.tar.gz",
            "bzip2 -kc payload.tar >payload.tar.bz2",
            "xz -kc payload.tar >payload.tar.xz",
            "zstd -qc payload.tar >payload.tar.zst",
            "gzip -kc notes.txt >notes.txt.gz",
            "bzip2 -kc notes.txt >notes.txt.bz2",
            "xz -kc notes.txt >notes.txt.xz",
            "zstd -qc notes.txt >notes.txt.zst",
        };
        // A missing tool is reported here with its command, not later as a wrongly detected
        // format.
        for (const char* command : commands) ASSERT_EQ(run_command(cd + command), 0) << command;
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }

    static fs::path at(std::string_view name) { return dir_->path() / name; }

    // A new file holding bytes, in a fresh folder of its own.
    fs::path make(std::string_view name, std::string_view bytes) {
        // GoogleTest builds a new fixture object for each test, so equal names in different tests
        // do not meet.
        fs::path path = own_ / name;
        write_file(path, bytes);
        return path;
    }

    static TempDir* dir_;
    TempDir own_;
};

TempDir* FormatDetection::dir_ = nullptr;

// The magic lies at offset 257 of a tar header and ends at 262. A size below that would make
// replace lengthen the string, or throw below 257, so callers must pass at least 262.
std::string ustar_start(size_t size) {
    std::string bytes(size, '\0');
    bytes.replace(257, 5, "ustar");
    return bytes;
}

TEST_F(FormatDetection, ArchivesMadeByTheTools) {
    struct Case {
        const char* name;
        std::optional<std::string_view> format;
    };
    const Case cases[] = {
        {"payload.tar", "tar"},         {"payload.zip", "zip"},         {"payload.7z", "7z"},
        {"payload.tar.gz", "tar.gz"},   {"payload.tar.bz2", "tar.bz2"}, {"payload.tar.xz", "tar.xz"},
        {"payload.tar.zst", "tar.zst"}, {"split.z01", "split-zip"},     {"notes.txt.gz", std::nullopt},
        {"notes.txt.bz2", std::nullopt},
        {"notes.txt.xz", std::nullopt}, {"notes.txt.zst", std::nullopt}, {"notes.txt", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(detect_archive_format(at(c.name)), c.format) << c.name;
}

TEST_F(FormatDetection, SignaturesAndTheirSizeLimits) {
    struct Case {
        const char* what;
        // Literals with a NUL need the s suffix: without it the five gzip bytes below would end
        // after the third.
        std::string bytes;
        std::optional<std::string_view> format;
    };
    // A ZIP end record is 22 bytes plus a comment of at most 65535, hence the 65557-byte limit.
    // With 65553 bytes after its 4-byte signature the record starts on the first byte of that
    // range; with 65557 it starts 4 bytes too early. The 263rd byte of the tar case is the NUL
    // that follows the magic.
    const Case cases[] = {
        {"empty file", "", std::nullopt},
        {"one byte", "\x1f", std::nullopt},
        {"ustar in 262 bytes", ustar_start(262), std::nullopt},
        {"ustar in 263 bytes", ustar_start(263), "tar"},
        {"gzip magic in 5 bytes", "\x1f\x8b\x08\x00\x00"s, std::nullopt},
        {"bzip2 magic alone", "BZh", std::nullopt},
        {"RAR 4", "Rar!\x1a\x07\x00\xcf\x90\x73"s, "rar"},
        {"RAR 5", "Rar!\x1a\x07\x01\x00\x33\x92"s, "rar"},
        {"7z signature alone", "7z\xbc\xaf\x27\x1c", "7z"},
        {"empty ZIP", "PK\x05\x06"s + std::string(18, '\0'), "zip"},
        {"local header without an end record", "PK\x03\x04"s + std::string(70000, 'a'), std::nullopt},
        {"end record beyond the last 65557 bytes",
         "PK\x03\x04"s + std::string(100, 'a') + "PK\x05\x06"s + std::string(65557, 'a'), std::nullopt},
        {"end record at the edge of the last 65557 bytes",
         "PK\x03\x04"s + std::string(100, 'a') + "PK\x05\x06"s + std::string(65553, 'a'), "zip"},
        {"ZIP64 end record only", "PK\x03\x04"s + std::string(100, 'a') + "PK\x06\x06"s + std::string(60, '\0'),
         "zip"},
        {"executable header", "MZ\x90\x00"s + std::string(600, '\0'), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(detect_archive_format(make("probe.bin", c.bytes)), c.format) << c.what;
}

TEST_F(FormatDetection, LinksFoldersAndMissingFilesGiveNone) {
    // The target is an archive that is detected under its own name, so getting none here shows
    // that the link is not followed.
    fs::create_symlink(at("payload.tar.gz"), own_ / "link.tar.gz");
    EXPECT_EQ(detect_archive_format(own_ / "link.tar.gz"), std::nullopt);
    EXPECT_EQ(detect_archive_format(own_.path()), std::nullopt);
    EXPECT_EQ(detect_archive_format(own_ / "missing.zip"), std::nullopt);
    EXPECT_FALSE(has_zip_end_record(own_ / "missing.zip"));
}

TEST_F(FormatDetection, TruncatedCompressedTars) {
    std::string gz = read_file(at("payload.tar.gz"));
    // The last 12 bytes of an xz stream are the footer that locates the index, so cutting 10
    // leaves the compressed tar data itself whole.
    std::string xz = read_file(at("payload.tar.xz"));
    // The decompressed start is cut before a tar header is complete.
    EXPECT_EQ(detect_archive_format(make("cut.tar.gz", gz.substr(0, 20))), std::nullopt);
    // An xz stream without its index cannot be opened for extraction.
    EXPECT_EQ(detect_archive_format(make("cut.tar.xz", xz.substr(0, xz.size() - 10))), std::nullopt);
}

TEST_F(FormatDetection, CompressedTarSplitIntoVolumes) {
    std::string gz = read_file(at("payload.tar.gz"));
    std::string zst = read_file(at("payload.tar.zst"));
    // So small a first volume makes the probe read on across the volumes.
    make("split.tar.gz.001", gz.substr(0, 10));
    // The first volume is just the fixed 10-byte gzip header, so all compressed data lies in later
    // volumes.
    make("split.tar.gz.002", gz.substr(10, 30));
    make("split.tar.gz.003", gz.substr(40));
    make("split.tar.zst.001", zst.substr(0, 7));
    make("split.tar.zst.002", zst.substr(7));
    EXPECT_EQ(detect_archive_format(own_ / "split.tar.gz.001"), "tar.gz");
    EXPECT_EQ(detect_archive_format(own_ / "split.tar.zst.001"), "tar.zst");
    EXPECT_EQ(detect_archive_format(own_ / "split.tar.gz.002"), std::nullopt);  // not named from its first part
}

TEST_F(FormatDetection, StreamsOfSeveralMembersAndSkippableFrames) {
    std::string tar = read_file(at("payload.tar"));
    // The first 100 bytes end before the tar magic at offset 257, so a probe that stops after the
    // first member cannot find it.
    write_file(own_ / "head", tar.substr(0, 100));
    write_file(own_ / "rest", tar.substr(100));
    std::string cd = "cd '" + own_.path().string() + "' && ";
    ASSERT_EQ(run_command(cd + "gzip -c head >two.tar.gz && gzip -c rest >>two.tar.gz"), 0);
    ASSERT_EQ(run_command(cd + "bzip2 -c head >two.tar.bz2 && bzip2 -c rest >>two.tar.bz2"), 0);
    ASSERT_EQ(run_command(cd + "xz -c head >two.tar.xz && xz -c rest >>two.tar.xz"), 0);
    EXPECT_EQ(detect_archive_format(own_ / "two.tar.gz"), "tar.gz");
    EXPECT_EQ(detect_archive_format(own_ / "two.tar.bz2"), "tar.bz2");
    // The tar.xz reader reads one xz stream only, so two in a row are not its format.
    EXPECT_EQ(detect_archive_format(own_ / "two.tar.xz"), std::nullopt);

    // A zstd skippable frame: the little-endian magic 0x184D2A5A, a 4-byte length of 4, then four
    // bytes that a decoder must pass over to reach the real frame.
    std::string skippable = "\x5a\x2a\x4d\x18\x04\x00\x00\x00skip"s;
    EXPECT_EQ(detect_archive_format(make("skip.tar.zst", skippable + read_file(at("payload.tar.zst")))),
              "tar.zst");
}

TEST_F(FormatDetection, ProbesReportDecodingErrors) {
    // The signature and method are valid, so the error has to come from decoding what follows
    // them.
    std::string garbage = "\x1f\x8b\x08\x00"s + std::string(600, '\x55');
    Result<VolumeSet> gz = discover_volumes(make("bad.gz", garbage), ArchiveUse::Read);
    ASSERT_TRUE(gz.ok());
    // A Result of bool keeps apart a stream that cannot be decoded, which is an error, and one
    // that decodes but holds no tar, which is false.
    Result<bool> holds = gzip_holds_tar(*gz);
    ASSERT_FALSE(holds.ok());
    EXPECT_EQ(holds.error().short_text(), "reading the start of the compressed stream");

    Result<VolumeSet> bz = discover_volumes(make("bad.bz2", "BZh9" + std::string(600, '\x55')), ArchiveUse::Read);
    ASSERT_TRUE(bz.ok());
    holds = bzip2_holds_tar(*bz);
    ASSERT_FALSE(holds.ok());
    EXPECT_TRUE(holds.error().context().empty());

    Result<VolumeSet> tar_gz = discover_volumes(at("payload.tar.gz"), ArchiveUse::Read);
    ASSERT_TRUE(tar_gz.ok());
    // The counterpart to the failures above: the same probe on a sound stream gives a value, and
    // it is true.
    holds = gzip_holds_tar(*tar_gz);
    ASSERT_TRUE(holds.ok());
    EXPECT_TRUE(*holds);
}

}  // namespace
}  // namespace vantrel
