/*
 * Packs a small source tree with the `7z` program under many switches and checks that the reader
 * yields what `7z x` extracts. make() writes an archive, plan_7z_file() turns its header into
 * parts, extract_all() or stream_part() decodes them, and reference() supplies the tree to compare
 * with. Other tests check how blocks map to parts, and which error comes from a missing or wrong
 * password, a failing read or a flipped byte. The expected part counts depend on the files that
 * SetUp() creates in src/.
 */
#include "core/archive/sevenz/sevenz_format.h"

#include "core/archive/sevenz/sevenz_plan.h"
#include "platform/fault.h"
#include "tests/core/archive/sevenz/sevenz_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using namespace vantrel::testing;

class SevenZipFormatTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(src / "sub" / "deep");
        fs::create_directories(src / "emptydir");
        // Five files with data, one empty file and three folders, numbers the part tests count on.
        // The random bytes do not compress, and the copied program gives the branch filters
        // machine code to work on.
        ASSERT_NO_FATAL_FAILURE(run_in(src, "seq 1 150000 > text.txt && head -c 200000 /dev/urandom > rand.bin && "
                                            "cp /bin/ls code.bin && printf hello > sub/deep/small.txt && : > empty && "
                                            "seq 1 500 > 'sub/ünï.txt'"));
    }

    // Makes an archive of src/ with `7z a` and these switches.
    fs::path make(const std::string& switches, const std::string& name = "a.7z") {
        fs::path archive = dir / name;
        // Runs inside src/ so that the stored names are relative to it. `7z a` adds to an archive
        // that already exists, which is why the loops below remove theirs before the next recipe
        // uses the same name.
        run_in(src, "7z a -bd " + switches + " '" + archive.string() + "' *");
        return archive;
    }

    // What `7z x` makes of the archive.
    std::map<std::string, std::string> reference(const fs::path& archive, const std::string& switches = "") {
        fs::path ref = dir / "ref";
        // Starts from an empty folder, so that files of an earlier recipe cannot hide one that `7z
        // x` did not write.
        fs::remove_all(ref);
        fs::create_directories(ref);
        run_in(ref, "7z x -bd " + switches + " '" + archive.string() + "'");
        return tree_contents(ref);
    }

    TempDir dir;
    // Initialised from `dir`, so it must stay declared after it.
    fs::path src = dir / "src";
};

TEST_F(SevenZipFormatTest, EveryCoderDecodesAsSevenZipExtracts) {
    const char* recipes[] = {
        "-m0=LZMA",
        "-m0=LZMA2 -ms=off",
        "-m0=LZMA2 -ms=e",
        "-m0=LZMA2 -ms=on -mx=9",
        "-m0=LZMA2 -mhc=off",
        "-m0=PPMd",
        "-m0=BZip2",
        "-m0=Deflate",
        "-m0=Deflate64",
        "-m0=Copy",
        "-mf=BCJ2",
        "-mf=BCJ",
        "-mf=ARM64",
        "-mf=ARM -m0=LZMA",
        "-mf=Delta:4",
        "-mf=Delta:4 -m0=PPMd",  // a filter over a coder liblzma does not run
        "-mf=SPARC -m0=BZip2",
        "-mf=PPC -m0=Copy",
        "-mf=IA64",
        "-mf=ARMT",
        "-mf=RISCV",
    };
    for (const char* recipe : recipes) {
        SCOPED_TRACE(recipe);
        fs::path archive = make(recipe);
        auto opened = plan_7z_file(archive);
        ASSERT_TRUE(opened) << opened.error().full_text();
        EXPECT_EQ(opened->format, "7z");
        auto got = extract_all(*opened);
        ASSERT_TRUE(got) << got.error().full_text();
        EXPECT_EQ(*got, reference(archive));
        fs::remove(archive);
    }
}

TEST_F(SevenZipFormatTest, Lzma2DecodesOnSeveralThreads) {
    // Adds 14888896 bytes of text. The other files are too small to fill several 1 MiB chunks;
    // this one spans more than fourteen, enough work for four threads.
    ASSERT_NO_FATAL_FAILURE(run_in(src, "seq 1 2000000 > more.txt"));
    const char* recipes[] = {
        "-m0=LZMA2:d=1m:c=1m -mmt=4 -ms=on",    // dictionary resets every megabyte
        "-m0=LZMA2:d=1m:c=1m -mmt=4 -ms=on -mf=BCJ",
        "-m0=LZMA2 -mmt=1 -ms=on",              // one piece only
        "-m0=LZMA2:d=1m:c=1m -mmt=4 -ms=on -psecret",
    };
    for (const char* recipe : recipes) {
        SCOPED_TRACE(recipe);
        fs::path archive = make(recipe);
        // The password goes to all the recipes, though just the last one encrypts; a password that
        // is not needed must not make the others fail.
        auto opened = plan_7z_file(archive, "secret");
        ASSERT_TRUE(opened) << opened.error().full_text();
        auto got = extract_all(*opened, 4);
        ASSERT_TRUE(got) << got.error().full_text();
        EXPECT_EQ(*got, reference(archive, "-psecret"));
        fs::remove(archive);
    }
}

TEST_F(SevenZipFormatTest, BlocksBecomePartsAndFilesWithoutDataTheLastPart) {
    fs::path archive = make("-m0=LZMA2 -ms=off");
    auto opened = plan_7z_file(archive);
    ASSERT_TRUE(opened) << opened.error().full_text();
    // One block per file with data, in block order, then the files without data.
    ASSERT_EQ(opened->parts.size(), 6u);
    uint64_t previous = 0;
    // Leaves out the last part, which has no block. Writing i + 1 < size() instead of i < size() -
    // 1 avoids unsigned wraparound on an empty list.
    for (size_t i = 0; i + 1 < opened->parts.size(); ++i) {
        const Part& part = opened->parts[i];
        EXPECT_EQ(part.index, i);
        EXPECT_EQ(part.entries.size(), 1u);
        EXPECT_GT(part.start, previous);
        EXPECT_FALSE(part.encrypted);
        previous = part.start;
    }
    const Part& rest = opened->parts.back();
    EXPECT_EQ(rest.index, sevenz_no_block);
    // This part has no packed data of its own, so it starts where the packed data ends.
    EXPECT_EQ(rest.start, opened->tail_start);
    std::set<std::string> names;
    for (const PlanEntry& e : rest.entries) names.insert(e.path.generic_string());
    EXPECT_EQ(names, (std::set<std::string>{"empty", "emptydir", "sub", "sub/deep"}));
    EXPECT_LT(opened->tail_start, fs::file_size(archive));

    // Solid: everything with data in one block.
    auto solid = plan_7z_file(make("-m0=LZMA2 -ms=on -mf=off", "solid.7z"));
    ASSERT_TRUE(solid) << solid.error().full_text();
    ASSERT_EQ(solid->parts.size(), 2u);
    EXPECT_EQ(solid->parts[0].entries.size(), 5u);
    EXPECT_EQ(solid->parts[0].start, 32u);
}

TEST_F(SevenZipFormatTest, OnlyEmptyFilesAndFolders) {
    fs::path only = dir / "only";
    fs::create_directories(only / "d" / "e");
    ASSERT_NO_FATAL_FAILURE(run_in(only, ": > a && : > d/b && 7z a -bd ../e.7z a d"));
    auto opened = plan_7z_file(dir / "e.7z");
    ASSERT_TRUE(opened) << opened.error().full_text();
    // No file has data, so the archive has no block at all and the part without a block is also
    // the first.
    ASSERT_EQ(opened->parts.size(), 1u);
    EXPECT_EQ(opened->parts[0].index, sevenz_no_block);
    auto got = extract_all(*opened);
    ASSERT_TRUE(got) << got.error().full_text();
    EXPECT_EQ(*got, (std::map<std::string, std::string>{{"a", ""}, {"d", "<folder>"}, {"d/b", ""}, {"d/e", "<folder>"}}));
}

TEST_F(SevenZipFormatTest, VolumeSetsReadAsOneArchive) {
    // The returned path is not used, because with -v the files on disk are a.7z.001 and so on. The
    // 200000 random bytes almost fill two volumes of 102400, and the other files push the archive
    // into a third.
    make("-m0=LZMA2 -ms=e -v100k");
    ASSERT_TRUE(fs::exists(dir / "a.7z.003"));
    auto opened = plan_7z_file(dir / "a.7z.001");
    ASSERT_TRUE(opened) << opened.error().full_text();
    auto got = extract_all(*opened);
    ASSERT_TRUE(got) << got.error().full_text();
    EXPECT_EQ(*got, reference(dir / "a.7z.001"));
}

TEST_F(SevenZipFormatTest, PasswordsOfEncryptedBlocksAndHeaders) {
    struct Case {
        const char* switches;
        bool header_encrypted;
    };
    const Case cases[] = {
        {"-m0=LZMA2 -ms=e -psecret", false},
        {"-m0=LZMA2 -ms=e -psecret -mhe=on", true},
        {"-m0=Copy -psecret", false},  // no coder under AES would notice a wrong key
        {"-m0=Copy -psecret -mhe=on", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.switches);
        fs::path archive = make(c.switches);
        auto none = plan_7z_file(archive);
        auto wrong = plan_7z_file(archive, "wrong");
        // With an encrypted header the password is needed just to list the files, so planning
        // itself fails. Otherwise planning succeeds even with a wrong password, and the error
        // comes later, from reading a block or from check_password().
        if (c.header_encrypted) {
            ASSERT_FALSE(none);
            EXPECT_TRUE(none.error().is(ErrorKind::PasswordNeeded)) << none.error().full_text();
            ASSERT_FALSE(wrong);
            EXPECT_TRUE(wrong.error().is(ErrorKind::WrongPassword)) << wrong.error().full_text();
        } else {
            ASSERT_TRUE(none) << none.error().full_text();
            EXPECT_TRUE(none->parts[0].encrypted);
            // The last part holds the files without data, and there is nothing in them to encrypt.
            EXPECT_FALSE(none->parts.back().encrypted);
            // Without a password nothing of an encrypted block is read.
            auto streams = none->reader->entry_streams(1);
            CollectingSink sink;
            Status streamed = (*streams)->stream_part(none->parts[0], sink);
            ASSERT_FALSE(streamed);
            EXPECT_TRUE(streamed.error().is(ErrorKind::PasswordNeeded));
            EXPECT_TRUE(sink.contents.empty());

            ASSERT_TRUE(wrong) << wrong.error().full_text();
            // The reader reports that the password is proved through check values. The Copy cases
            // depend on this: a wrong key yields bytes of the right length, and only their
            // checksum gives it away.
            ASSERT_EQ(wrong->reader->password_probe_entry(), PasswordCheck::CheckValues);
            Status proof = wrong->reader->check_password();
            ASSERT_FALSE(proof);
            EXPECT_TRUE(proof.error().is(ErrorKind::WrongPassword)) << proof.error().full_text();
        }
        auto right = plan_7z_file(archive, "secret");
        ASSERT_TRUE(right) << right.error().full_text();
        EXPECT_TRUE(right->reader->check_password()) << right->reader->check_password().error().full_text();
        auto got = extract_all(*right);
        ASSERT_TRUE(got) << got.error().full_text();
        EXPECT_EQ(*got, reference(archive, "-psecret"));
        fs::remove(archive);
    }
}

TEST_F(SevenZipFormatTest, AnIoErrorWhileProvingAPasswordIsThatError) {
    fs::path hidden = make("-m0=LZMA2 -psecret -mhe=on", "hidden.7z");
    fs::path plain = make("-m0=Copy -psecret", "plain.7z");
    // Whichever read of the header fails, it is the I/O error, never a wrong password.
    for (int nth = 1; nth <= 3; ++nth) {
        SCOPED_TRACE(nth);
        // Declared inside the loop, so each pass arms a fresh fault for its own read. The password
        // is wrong on purpose: if the failed read were taken for bad data, WrongPassword would be
        // the likely answer.
        platform::ScopedFault fault("read", EIO, nth);
        auto opened = plan_7z_file(hidden, "wrong");
        ASSERT_FALSE(opened);
        EXPECT_TRUE(opened.error().is(ErrorKind::Io)) << opened.error().full_text();
    }
    auto opened = plan_7z_file(plain, "wrong");
    ASSERT_TRUE(opened) << opened.error().full_text();
    // Armed after planning, so the first read to fail is the one check_password() makes.
    platform::ScopedFault fault("read", EIO, 1);
    Status proof = opened->reader->check_password();
    ASSERT_FALSE(proof);
    EXPECT_TRUE(proof.error().is(ErrorKind::Io)) << proof.error().full_text();
}

TEST_F(SevenZipFormatTest, DamagedDataFailsTheReadOfItsFile) {
    // Stored data, so the flipped byte reaches the CRC-32 check rather than a decoder.
    fs::path archive = make("-m0=Copy -ms=off");
    auto opened = plan_7z_file(archive);
    ASSERT_TRUE(opened) << opened.error().full_text();
    const Part& text = opened->parts[0];
    // Makes sure the first block is the random file, whose 200000 bytes leave room for the offset
    // of 1000 used below.
    ASSERT_EQ(text.entries[0].path, "rand.bin");
    {
        // Every bit of the byte flipped, so the data differs whatever the random byte was.
        std::fstream f(archive, std::ios::in | std::ios::out | std::ios::binary);
        const auto at = static_cast<std::streamoff>(text.start + 1000);
        f.seekg(at);
        const int byte = f.get();
        ASSERT_NE(byte, std::char_traits<char>::eof());
        // The read moved the position on by one, so it is set back to overwrite the same byte; a
        // file stream also needs a seek between reading and writing.
        f.seekp(at);
        f.put(static_cast<char>(byte ^ 0xFF));
    }
    // By now the file stream above has gone out of scope and written its byte, so the reader,
    // opened before the change, meets the damage in the data and not in the header.
    auto streams = opened->reader->entry_streams(1);
    CollectingSink sink;
    Status streamed = (*streams)->stream_part(text, sink);
    ASSERT_FALSE(streamed);
    EXPECT_TRUE(streamed.error().is(ErrorKind::Damaged));
    EXPECT_NE(streamed.error().full_text().find("CRC-32 mismatch"), std::string::npos);
    // The other blocks are untouched.
    EXPECT_TRUE((*streams)->stream_part(opened->parts[1], sink));
}

}  // namespace
}  // namespace vantrel
