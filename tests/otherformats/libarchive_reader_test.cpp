/*
 * Runs the libarchive reader on real archives and checks probing, listing, testing and extraction,
 * mostly against the files left on disk. Archives come from two sources: write_archive calls
 * libarchive directly, while bsdtar, gzip and 7z are run from the shell. Most extractions go
 * through extract(), which turns a failed result into a test failure and returns the summary to
 * compare. Tests that touch the disk work in a TempDir, with the output usually in its out folder.
 */
#include "otherformats/libarchive_reader.h"

#include "support/temp_dir.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace vantrel::otherformats {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::run_command;
using testing::TempDir;
using testing::write_file;

// One entry of an archive written with libarchive: names and layouts the
// command-line tools refuse to make ("../x", holes).
struct Entry {
    std::string name;
    mode_t type;
    std::string data;
    std::string symlink;
};

Entry file(std::string name, std::string data) { return {std::move(name), AE_IFREG, std::move(data), {}}; }
Entry folder(std::string name) { return {std::move(name), AE_IFDIR, {}, {}}; }
Entry symlink(std::string name, std::string target) { return {std::move(name), AE_IFLNK, {}, std::move(target)}; }

// Returns void, as the fatal gtest assertion inside needs. set_format chooses the container, so
// the same entries can be written as pax or cpio.
void write_archive(const fs::path& path, const std::vector<Entry>& entries, int (*set_format)(struct archive*)) {
    struct archive* a = archive_write_new();
    set_format(a);
    ASSERT_EQ(archive_write_open_filename(a, path.c_str()), ARCHIVE_OK);
    for (const Entry& e : entries) {
        struct archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.c_str());
        archive_entry_set_filetype(entry, e.type);
        archive_entry_set_perm(entry, 0644);
        if (!e.symlink.empty()) archive_entry_set_symlink(entry, e.symlink.c_str());
        // The size is part of the header, so it is set before the header is written; libarchive
        // takes no more data for the entry than this.
        archive_entry_set_size(entry, static_cast<int64_t>(e.data.size()));
        archive_write_header(a, entry);
        archive_write_data(a, e.data.data(), e.data.size());
        archive_entry_free(entry);
    }
    archive_write_close(a);
    archive_write_free(a);
}

void write_pax(const fs::path& path, const std::vector<Entry>& entries) {
    write_archive(path, entries, archive_write_set_format_pax);
}

// a.txt "hello", its hard link b.txt, a symbolic link l -> a.txt and d/c.
fs::path packed_with_links(const TempDir& temp, const std::string& format, const std::string& name) {
    const fs::path source = temp / ("src-" + format);
    fs::create_directories(source / "d");
    write_file(source / "a.txt", "hello\n");
    fs::create_hard_link(source / "a.txt", source / "b.txt");
    fs::create_symlink("a.txt", source / "l");
    write_file(source / "d" / "c", "see\n");
    const fs::path archive = temp / name;
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value. bsdtar runs inside the source folder so that the stored names are relative.
    EXPECT_EQ(run_command("cd '" + source.string() + "' && bsdtar -cf '" + archive.string() + "' --format " + format +
                          " a.txt b.txt l d"),
              0);
    return archive;
}

// On failure the test is marked failed and an empty summary comes back, so the caller goes on
// without reading a result that is not there. The options are given by position: the stop flag
// first, overwriting third.
LibarchiveSummary extract(const fs::path& archive, const fs::path& destination, bool overwrite = false) {
    auto summary = extract_with_libarchive(archive, destination, {nullptr, std::nullopt, overwrite, std::nullopt}, nullptr);
    EXPECT_TRUE(summary.ok()) << (summary ? "" : summary.error().full_text());
    return summary ? *summary : LibarchiveSummary{};
}

TEST(LibarchiveReader, ProbeTellsArchivesAndCompressedFilesFromText) {
    TempDir temp;
    write_file(temp / "words.txt", "just some text\n");
    write_file(temp / "hello.txt", "hello\n");
    write_file(temp / "empty.iso", "");
    ASSERT_EQ(run_command("cd '" + temp.path().string() + "' && printf 'hello\\n' | gzip > h.gz"), 0);
    const fs::path iso = packed_with_links(temp, "iso9660", "set.iso");
    struct Case {
        fs::path path;
        bool readable;
    } cases[] = {
        {temp / "h.gz", true},
        {iso, true},
        {temp / "words.txt", false},
        {temp / "hello.txt", false},  // one word once read as a manifest
        {temp / "empty.iso", false},  // no bytes is no archive
        {temp / "missing", false},
    };
    for (const Case& c : cases) EXPECT_EQ(probe_with_libarchive(c.path), c.readable) << c.path;
}

TEST(LibarchiveReader, SingleCompressedWordIsItsFileNotAManifest) {
    TempDir temp;
    ASSERT_EQ(run_command("cd '" + temp.path().string() + "' && printf 'hello\\n' | gzip > h.gz"), 0);
    auto listed = list_with_libarchive(temp / "h.gz", std::nullopt);
    ASSERT_TRUE(listed.ok());
    ASSERT_EQ(listed->size(), 1u);
    // gzip read from a pipe and had no name to store, so h comes from h.gz without its ending.
    EXPECT_EQ((*listed)[0].path, "h");
    EXPECT_FALSE((*listed)[0].is_folder);

    const LibarchiveSummary summary = extract(temp / "h.gz", temp / "out");
    EXPECT_EQ(summary.files, 1u);
    EXPECT_EQ(read_file(temp / "out" / "h"), "hello\n");
}

TEST(LibarchiveReader, ListingLeavesOutUnsafeNamesAndLinks) {
    TempDir temp;
    // Five entries go in and two are listed: "./" names the destination itself, "../x" leads out
    // of it, and the link is left out. The slash of "dir/" is dropped in the listing.
    write_pax(temp / "names.tar",
              {folder("./"), file("../x", "out"), folder("dir/"), file("dir/f", "12345"), symlink("link", "dir/f")});
    auto listed = list_with_libarchive(temp / "names.tar", std::nullopt);
    ASSERT_TRUE(listed.ok());
    ASSERT_EQ(listed->size(), 2u);
    EXPECT_EQ((*listed)[0].path, "dir");
    EXPECT_TRUE((*listed)[0].is_folder);
    EXPECT_EQ((*listed)[1].path, "dir/f");
    EXPECT_EQ((*listed)[1].size, 5u);
}

TEST(LibarchiveReader, ExtractionSkipsAndCountsWhatItDoesNotWrite) {
    TempDir temp;
    write_pax(temp / "names.tar", {folder("./"), file("../x", "out"), file("f", "data"), symlink("link", "f")});
    const LibarchiveSummary summary = extract(temp / "names.tar", temp / "out");
    // One file, two skipped ("../x" and the link) and the four bytes of "data"; "./" is not
    // counted as skipped.
    EXPECT_EQ(summary, (LibarchiveSummary{1, 0, 2, 0, 4}));
    EXPECT_FALSE(fs::exists(temp / "x"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(temp / "out" / "link")));
}

TEST(LibarchiveReader, HardLinksGiveTheDataUnderEveryName) {
    // In newc the data of linked files can arrive with a later name than the first, so the reader
    // has to fill every name, not just the entry that carries the bytes.
    for (const std::string format : {"newc", "iso9660"}) {
        TempDir temp;
        const fs::path archive = packed_with_links(temp, format, "set." + format);
        const LibarchiveSummary summary = extract(archive, temp / "out");
        EXPECT_EQ(read_file(temp / "out" / "a.txt"), "hello\n") << format;
        EXPECT_EQ(read_file(temp / "out" / "b.txt"), "hello\n") << format;
        EXPECT_EQ(read_file(temp / "out" / "d" / "c"), "see\n") << format;
        EXPECT_FALSE(fs::exists(fs::symlink_status(temp / "out" / "l"))) << format;
        EXPECT_GE(summary.skipped, 1u) << format;
    }
}

TEST(LibarchiveReader, SecondRunKeepsExistingFilesUnlessOverwriting) {
    TempDir temp;
    write_pax(temp / "two.tar", {file("a", "new a"), file("d/b", "new b")});
    EXPECT_EQ(extract(temp / "two.tar", temp / "out").files, 2u);
    write_file(temp / "out" / "a", "user a");

    // Both names exist now. Files left alone for that reason count as kept, not as skipped, and
    // the user's version of a survives.
    const LibarchiveSummary kept = extract(temp / "two.tar", temp / "out");
    EXPECT_EQ(kept.files, 0u);
    EXPECT_EQ(kept.kept, 2u);
    EXPECT_EQ(kept.skipped, 0u);
    EXPECT_EQ(read_file(temp / "out" / "a"), "user a");

    const LibarchiveSummary replaced = extract(temp / "two.tar", temp / "out", true);
    EXPECT_EQ(replaced.files, 2u);
    EXPECT_EQ(read_file(temp / "out" / "a"), "new a");
}

// Working names belong to the reader: an entry that takes one is refused, and
// a file of that name already in the destination is never truncated or
// renamed over.
TEST(LibarchiveReader, WorkingNamesNeverCostAFile) {
    TempDir temp;
    // The entry with the working name comes first. Were it written, extracting a afterwards would
    // meet it as its own working file.
    write_archive(temp / "names.cpio", {file("a.vantrel-part", "the archive's own"), file("a", "a's data")},
                  archive_write_set_format_cpio_newc);
    // The ending is matched without regard to case, so d/x.VANTREL-PART is refused as well.
    write_pax(temp / "report.tar", {file("report.txt", "archive report"), file("d/x.VANTREL-PART", "x")});
    const struct {
        const char* name;
        fs::path archive;
        bool overwrite;
        std::map<std::string, std::string> before;
        std::map<std::string, std::string> after;
        // Files come first, skipped entries third and bytes last: {1, 0, 1, 0, 8} is a written
        // with its 8 bytes and one refused entry.
        LibarchiveSummary summary;
    } cases[] = {
        {"cpio", temp / "names.cpio", false, {}, {{"a", "a's data"}}, {1, 0, 1, 0, 8}},
        {"user's working name", temp / "report.tar", false, {{"report.txt.vantrel-part", "mine"}},
         {{"report.txt.vantrel-part", "mine"}, {"report.txt", "archive report"}}, {1, 0, 1, 0, 14}},
        {"replacing beside it", temp / "report.tar", true,
         {{"report.txt.vantrel-part", "mine"}, {"report.txt", "old"}},
         {{"report.txt.vantrel-part", "mine"}, {"report.txt", "archive report"}}, {1, 0, 1, 0, 14}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path out = temp / "out";
        fs::remove_all(out);
        fs::create_directories(out);
        for (const auto& [name, data] : c.before) write_file(out / name, data);
        EXPECT_EQ(extract(c.archive, out, c.overwrite), c.summary);
        // All regular files under out are compared, so a working file left behind fails the case
        // just as a changed file does.
        std::map<std::string, std::string> found;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(out))
            if (entry.is_regular_file()) found[fs::relative(entry.path(), out).string()] = read_file(entry.path());
        EXPECT_EQ(found, c.after);
    }
}

TEST(LibarchiveReader, LinksAlreadyInTheDestinationAreNeverWrittenThrough) {
    TempDir temp;
    fs::create_directories(temp / "elsewhere");
    fs::create_directories(temp / "out");
    // d leads to a folder outside out, so a plain write of d/x would create x in elsewhere.
    // Opening the dangling t for writing would likewise create its target there.
    fs::create_directory_symlink(temp / "elsewhere", temp / "out" / "d");
    fs::create_symlink(temp / "elsewhere" / "dangling", temp / "out" / "t");
    write_pax(temp / "links.tar", {file("d/x", "through a folder link"), file("t", "through a dangling link")});
    // Overwriting does not extend to links: the second round skips both entries again and leaves t
    // a link.
    for (bool overwrite : {false, true}) {
        const LibarchiveSummary summary = extract(temp / "links.tar", temp / "out", overwrite);
        EXPECT_EQ(summary.skipped, 2u);
        EXPECT_TRUE(fs::is_empty(temp / "elsewhere"));
        EXPECT_TRUE(fs::is_symlink(temp / "out" / "t"));
    }
}

// bsdtar stores a sparse file's holes as gaps between its data blocks.
TEST(LibarchiveReader, GapsBetweenBlocksStayHoles) {
    TempDir temp;
    const fs::path source = temp / "src";
    fs::create_directories(source);
    const std::string tail(4096, 'z');
    write_file(source / "holes", "head");
    // Grows the file to 1 MiB without writing, which leaves a hole after the 4 bytes of head.
    fs::resize_file(source / "holes", 1 << 20);
    {
        // The in flag keeps the file from being truncated and ate starts at its end, so the 4096
        // bytes land at offset 1048576, behind the hole.
        std::ofstream out(source / "holes", std::ios::binary | std::ios::in | std::ios::ate);
        out << tail;
    }
    write_file(source / "trailing", "x");
    // One byte, then a hole to the end. No data follows it, so the extracted size has to come from
    // the entry, not from the last block written.
    fs::resize_file(source / "trailing", 65536);
    ASSERT_EQ(run_command("cd '" + source.string() + "' && bsdtar -cf ../sparse.tar --format pax holes trailing"), 0);

    extract(temp / "sparse.tar", temp / "out");
    EXPECT_TRUE(read_file(temp / "out" / "holes") == read_file(source / "holes"));
    struct stat info {};
    ASSERT_EQ(::stat((temp / "out" / "holes").c_str(), &info), 0);
    // st_blocks counts units of 512 bytes. Written out in full the file would take at least 1 MiB
    // + 4096 bytes, so less than 1 MiB allocated means the hole was kept.
    EXPECT_LT(static_cast<uint64_t>(info.st_blocks) * 512, uint64_t{1} << 20);
    EXPECT_EQ(fs::file_size(temp / "out" / "trailing"), 65536u);
    EXPECT_TRUE(read_file(temp / "out" / "trailing") == read_file(source / "trailing"));
}

TEST(LibarchiveReader, StopLeavesNoPartialFileAndKeepsTheOneItWouldReplace) {
    TempDir temp;
    write_pax(temp / "big.tar", {file("big", std::string(8 << 20, 'b'))});
    ASSERT_EQ(run_command("cd '" + temp.path().string() + "' && gzip -k big.tar"), 0);
    fs::create_directories(temp / "out");
    write_file(temp / "out" / "big", "the user's version");

    std::atomic<uint8_t> stop{0};
    // The callback raises the flag once some bytes are done, so the stop comes after work has
    // begun. Overwriting is on, which puts the user's big at stake.
    auto stopped = extract_with_libarchive(temp / "big.tar.gz", temp / "out", {&stop, std::nullopt, true, std::nullopt},
                                           [&](uint64_t done, uint64_t) { if (done > 0) stop = 1; });
    ASSERT_FALSE(stopped.ok());
    EXPECT_EQ(libarchive_fault(stopped.error()), LibarchiveFault::Stopped);
    EXPECT_EQ(read_file(temp / "out" / "big"), "the user's version");
    // The one entry in out is the user's file; a leftover working file would make it two.
    EXPECT_EQ(std::distance(fs::directory_iterator(temp / "out"), fs::directory_iterator()), 1);
}

TEST(LibarchiveReader, LastProgressIsTheWholeArchiveAndFilesTakeTheExtractionTime) {
    TempDir temp;
    write_pax(temp / "one.tar", {file("f", "data")});
    std::pair<uint64_t, uint64_t> last;
    // Two seconds of slack allow for file systems with coarse times.
    const auto before = fs::file_time_type::clock::now() - std::chrono::seconds(2);
    auto summary = extract_with_libarchive(temp / "one.tar", temp / "out", {},
                                           [&](uint64_t done, uint64_t total) { last = {done, total}; });
    ASSERT_TRUE(summary.ok());
    // Progress is counted in bytes of the archive file, not of the extracted data, which is only 4
    // bytes here.
    EXPECT_EQ(last.first, fs::file_size(temp / "one.tar"));
    EXPECT_EQ(last.second, last.first);
    // write_archive sets no time for f, so a recent one has to come from the extraction.
    EXPECT_GT(fs::last_write_time(temp / "out" / "f"), before);
}

TEST(LibarchiveReader, EntriesKeepTheirPermissionBits) {
    TempDir temp;
    const fs::path source = temp / "src";
    fs::create_directories(source / "bin");
    write_file(source / "bin" / "tool", "#!/bin/sh\n");
    fs::permissions(source / "bin" / "tool", fs::perms(04755));
    fs::permissions(source / "bin", fs::perms(0550));
    ASSERT_EQ(run_command("cd '" + source.string() + "' && bsdtar -cf ../tools.cpio --format newc bin"), 0);
    // umask can only be read by setting it, so it is set to 0 and put back at once. With a mask of
    // 027, tool comes out as 0750 and bin stays 0550.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // A folder without write permission does not let its files be deleted, so bin is opened again
    // here and, for the extracted copy, at the end.
    fs::permissions(source / "bin", fs::perms(0750));
    extract(temp / "tools.cpio", temp / "out");
    // Set-id bits never come out; the folder takes its bits once its files are in.
    EXPECT_EQ(fs::status(temp / "out" / "bin" / "tool").permissions(), fs::perms(0755 & ~mask));
    EXPECT_EQ(fs::status(temp / "out" / "bin").permissions(), fs::perms(0550 & ~mask));
    fs::permissions(temp / "out" / "bin", fs::perms(0750));
}

TEST(LibarchiveReader, ErrorTextsBecomePasswordFaults) {
    struct Case {
        std::string text;
        LibarchiveFault fault;
    } cases[] = {
        {"Incorrect passphrase", LibarchiveFault::WrongPassword},
        {"Wrong passphrase for this entry", LibarchiveFault::WrongPassword},
        {"Passphrase required for this entry", LibarchiveFault::PasswordNeeded},
        {"Encrypted file is unsupported", LibarchiveFault::PasswordNeeded},
        {"The archive header is encrypted, but currently not supported", LibarchiveFault::Other},
        {"Truncated input file", LibarchiveFault::Other},
    };
    // The word "encrypted" alone does not make a password fault: the text about the archive header
    // stays Other.
    for (const Case& c : cases) {
        EngineError error = libarchive_error_from_text(c.text);
        EXPECT_EQ(libarchive_fault(error), c.fault) << c.text;
        if (c.text.starts_with("Truncated")) {
            EXPECT_EQ(error.full_text(), c.text);
        }
    }
}

TEST(LibarchiveReader, EncryptionTheFormatCannotDecryptFailsPlainly) {
    TempDir temp;
    write_file(temp / "a.txt", "hello\n");
    // data.7z encrypts only the contents and head.7z also the header with the names, so both kinds
    // of encryption have to end in the same message.
    ASSERT_EQ(run_command("cd '" + temp.path().string() +
                          "' && 7z a -pSecret -mhe=off data.7z a.txt >/dev/null && 7z a -pSecret -mhe=on head.7z a.txt "
                          ">/dev/null"),
              0);
    for (const char* name : {"data.7z", "head.7z"}) {
        // The right password is supplied, and still the fault must be Other, not WrongPassword.
        // The extraction below gives none and must get the same message instead of a request for
        // one.
        auto tested = test_with_libarchive(temp / name, std::string("Secret"), nullptr, nullptr);
        ASSERT_FALSE(tested.ok()) << name;
        EXPECT_EQ(libarchive_fault(tested.error()), LibarchiveFault::Other) << name;
        EXPECT_EQ(tested.error().full_text(), "the encryption of this archive is not supported") << name;
        auto extracted = extract_with_libarchive(temp / name, temp / "out", {}, nullptr);
        ASSERT_FALSE(extracted.ok()) << name;
        EXPECT_EQ(extracted.error().full_text(), "the encryption of this archive is not supported") << name;
    }
}

TEST(LibarchiveReader, FreeSpaceOfAMissingFolderIsItsNearestExistingOne) {
    TempDir temp;
    const uint64_t here = free_space_near(temp.path());
    EXPECT_GT(here, 0u);
    // Neither folder exists, so the search climbs two levels to the TempDir. The two figures may
    // differ by up to 1 GiB.
    const uint64_t below = free_space_near(temp / "not" / "yet");
    // Other writers on a shared disk move the figure a little between the two reads.
    EXPECT_GT(below, 0u);
    EXPECT_NEAR(static_cast<double>(below), static_cast<double>(here), 1024.0 * 1024 * 1024);
}

}  // namespace
}  // namespace vantrel::otherformats
