// Every ready-made RAR archive: the readable ones list the entries the
// reference lister prints, the malformed ones are refused with an error.
#include "rar_writer.h"
#include "rar_fixtures.h"

#include "support/temp_dir.h"

#include "core/archive/classifier.h"
#include "core/archive/rar/rar_volume_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vantrel::testing {
namespace {

// One expected or actual line of a listing. The defaulted comparison covers name, size and folder
// flag together, so a mismatch in one of them fails the whole case.
struct Listed {
    std::string name;  // with '/' separators
    uint64_t size = 0;
    bool dir = false;
    bool operator==(const Listed&) const = default;
};

// GoogleTest finds this operator through the namespace of Listed and uses it to print both lists
// when they differ. Without it a failure would show raw bytes instead of names and sizes.
std::ostream& operator<<(std::ostream& out, const Listed& l) {
    return out << l.name << " " << l.size << (l.dir ? " (folder)" : "");
}

struct ListingCase {
    std::string fixture;
    // An empty braces pair in the table leaves this without a value, which differs from an empty
    // password. Archives that encrypt only file contents are listed that way too, because names
    // and sizes can be read without decrypting the data.
    std::optional<std::string> password;
    std::vector<Listed> entries;
};

// Also used for symbolic links, which the listing reports as plain entries with whatever size the
// archive states, for instance "testlink" with 8.
Listed file(std::string name, uint64_t size) { return {std::move(name), size, false}; }
Listed dir(std::string name) { return {std::move(name), 0, true}; }

// Reduces the parsed entries to the three compared fields. The order of the entries is kept and
// nothing is sorted or merged, so a test that compares the result also checks order and
// duplicates.
std::vector<Listed> listed(const RarListing& listing) {
    std::vector<Listed> out;
    for (const RarEntry& e : listing.entries) {
        std::string name = e.name;
        // A backslash is a separator unless the entry says it belongs to the name. With the flag
        // unset, "testdir\test.txt" becomes "testdir/test.txt"; with it set, the name stays as it
        // is and would not match a slash in the table.
        if (!e.backslash_is_literal) std::replace(name.begin(), name.end(), '\\', '/');
        // A folder's size is forced to 0 to match what dir() builds, so a size stored for a folder
        // cannot fail a case.
        out.push_back({name, e.is_dir ? 0 : e.unpacked_size, e.is_dir});
    }
    return out;
}

// These are std::string objects rather than literals because the table builds paths such as
// "testdir/" + html, and two plain literals cannot be joined with a plus sign.
const std::string html = "LibarchiveAddingTest.html";
const std::string html2 = "LibarchiveAddingTest2.html";

// Expected entries stand in the order the listing yields them: many archives put folders after
// their contents, while the win32 one starts with its folder. A name stored twice is expected
// twice, as with "bin/2to3". An empty list, as for the newsub archive, means the archive must open
// successfully and hold no entries, which is not the same as an error. Multi-volume sets are named
// by their first volume.
std::vector<ListingCase> listing_cases() {
    return {
        {"test_rar_multivolume_multiple_files.part1.rar", {}, {file(html2, 20111), file(html, 20111)}},
        {"test_rar_multivolume_single_file.part1.rar", {}, {file(html, 20111)}},
        {"test_rar_multivolume_uncompressed_files.part01.rar",
         {},
         {file("testdir/" + html2, 20111), file("testdir/testsubdir/" + html2, 20111), file(html2, 20111),
          file("testdir/" + html, 20111), file("testdir/testsubdir/" + html, 20111), file(html, 20111),
          file("testdir/testsymlink5", 36), file("testdir/testsymlink6", 37), file("testsymlink", 33),
          file("testsymlink2", 34), file("testsymlink3", 44), file("testsymlink4", 45),
          dir("testdir/testemptysubdir"), dir("testdir/testsubdir"), dir("testdir"), dir("testemptydir")}},
        {"test_read_format_rar.rar",
         {},
         {file("test.txt", 20), file("testlink", 8), file("testdir/test.txt", 20), dir("testdir"),
          dir("testemptydir")}},
        {"test_read_format_rar3_lowdist_reset.rar", {}, {file("lowdist-reset.bin", 64)}},
        {"test_read_format_rar4_encrypted.rar",
         {},
         {file("a.txt", 18), file("b.txt", 18), file("c.txt", 18), file("d.txt", 18)}},
        {"test_read_format_rar4_encrypted_filenames.rar",
         "password",
         {file("a.txt", 18), file("b.txt", 18), file("c.txt", 18), file("d.txt", 18)}},
        {"test_read_format_rar4_solid_encrypted.rar",
         {},
         {file("a.txt", 18), file("b.txt", 18), file("c.txt", 18), file("d.txt", 18)}},
        {"test_read_format_rar4_solid_encrypted_filenames.rar",
         "password",
         {file("a.txt", 18), file("b.txt", 18), file("c.txt", 18), file("d.txt", 18)}},
        {"test_read_format_rar5_arm.rar", {}, {file("elf-Linux-ARMv7-ls", 90808)}},
        {"test_read_format_rar5_blake2.rar", {}, {file("cebula.txt", 814)}},
        {"test_read_format_rar5_compressed.rar", {}, {file("test.bin", 1200)}},
        {"test_read_format_rar5_encrypted.rar",
         {},
         {file("a.txt", 18), file("b.txt", 18), file("c.txt", 18), file("d.txt", 18)}},
        {"test_read_format_rar5_encrypted_filenames.rar",
         "password",
         {file("a.txt", 18), file("b.txt", 18), file("c.txt", 18), file("d.txt", 18)}},
        {"test_read_format_rar5_extra_field_version.rar", {}, {file("bin/2to3", 95), file("bin/2to3", 95)}},
        {"test_read_format_rar5_fileattr.rar",
         {},
         {file("readonly.txt", 11), file("hidden.txt", 11), file("system.txt", 11), file("ro_hidden.txt", 11),
          dir("dir_readonly"), dir("dir_hidden"), dir("dir_system"), dir("dir_rohidden")}},
        {"test_read_format_rar5_hardlink.rar", {}, {file("file.txt", 5), file("hardlink.txt", 5)}},
        {"test_read_format_rar5_main_block_extra_bytes.rar", {}, {file("helloworld.txt", 29)}},
        {"test_read_format_rar5_multiarchive.part01.rar",
         {},
         {file("home/antek/temp/build/unrar5/libarchive/bin/bsdcat_test", 144608),
          file("home/antek/temp/build/unrar5/libarchive/bin/bsdtar_test", 365672)}},
        {"test_read_format_rar5_multiarchive_solid.part01.rar",
         {},
         {file("cebula.txt", 814), file("test.bin", 1200), file("test1.bin", 4096), file("test2.bin", 4096),
          file("test3.bin", 4096), file("test4.bin", 4096), file("test5.bin", 4096), file("test6.bin", 4096),
          file("elf-Linux-ARMv7-ls", 90808)}},
        {"test_read_format_rar5_multiple_files.rar",
         {},
         {file("test1.bin", 4096), file("test2.bin", 4096), file("test3.bin", 4096), file("test4.bin", 4096)}},
        {"test_read_format_rar5_multiple_files_solid.rar",
         {},
         {file("test1.bin", 4096), file("test2.bin", 4096), file("test3.bin", 4096), file("test4.bin", 4096)}},
        {"test_read_format_rar5_owner.rar", {}, {file("root.txt", 5), file("nobody.txt", 5), file("numeric.txt", 5)}},
        {"test_read_format_rar5_skip_block_extra_bytes.rar", {}, {file("helloworld.txt", 29)}},
        {"test_read_format_rar5_solid.rar",
         {},
         {file("test.bin", 1200), file("test1.bin", 4096), file("test2.bin", 4096), file("test3.bin", 4096),
          file("test4.bin", 4096), file("test5.bin", 4096), file("test6.bin", 4096)}},
        {"test_read_format_rar5_stored.rar", {}, {file("helloworld.txt", 29)}},
        {"test_read_format_rar5_stored_manyfiles.rar",
         {},
         {file("make_uue.tcl", 405), file("cebula.txt", 814), file("test.bin", 1200)}},
        {"test_read_format_rar5_symlink.rar",
         {},
         {file("file.txt", 5), file("symlink.txt", 8), file("dirlink", 3), dir("dir")}},
        {"test_read_format_rar5_unicode.rar",
         {},
         {file("👋🌎.txt", 13), file("Ⓗⓐⓡⓓ Ⓛⓘⓝⓚ.txt", 13), file("𝒮𝓎𝓂𝒷𝑜𝓁𝒾𝒸 𝐿𝒾𝓃𝓀.txt", 0)}},
        {"test_read_format_rar5_win32.rar",
         {},
         {dir("testdir"), file("test.bin", 1200), file("test1.bin", 4096), file("test2.bin", 4096),
          file("test3.bin", 4096), file("test4.bin", 4096), file("test5.bin", 4096), file("test6.bin", 4096)}},
        {"test_read_format_rar5_zip_in_rar.rar",
         {},
         {file("payload/inner.zip", 165), file("payload/real_after.txt", 21), dir("payload")}},
        {"test_read_format_rar_binary_data.rar",
         {},
         {file("random_data.bin", 1048576), file("LibarchiveAddingTest.odt", 32618)}},
        {"test_read_format_rar_compress_best.rar",
         {},
         {file(html, 20111), file("testlink", 25), file("testdir/test.txt", 20), file("testdir/" + html, 20111),
          dir("testdir"), dir("testemptydir")}},
        {"test_read_format_rar_compress_normal.rar",
         {},
         {file(html, 20111), file("testlink", 25), file("testdir/test.txt", 20), file("testdir/" + html, 20111),
          dir("testdir"), dir("testemptydir")}},
        {"test_read_format_rar_encryption_data.rar", {}, {file("foo.txt", 16), file("bar.txt", 16)}},
        {"test_read_format_rar_encryption_header.rar", "12345678", {file("foo.txt", 16), file("bar.txt", 16)}},
        {"test_read_format_rar_encryption_partially.rar", {}, {file("foo.txt", 16), file("bar.txt", 16)}},
        {"test_read_format_rar_multi_lzss_blocks.rar", {}, {file("multi_lzss_blocks_test.txt", 20131111)}},
        {"test_read_format_rar_newsub_rr_over_1m.rar", {}, {}},
        {"test_read_format_rar_sfx.exe",
         {},
         {file("test.txt", 16), file("testshortcut.lnk", 441), file("testdir/test.txt", 16), dir("testdir"),
          dir("testemptydir")}},
        {"test_read_format_rar_subblock.rar", {}, {file("test.txt", 20)}},
        {"test_read_format_rar_unbound_staticdata.rar", {}, {file("poc_b76.txt", 4)}},
        {"test_read_format_rar_unicode.rar",
         {},
         {file("表だよ/新しいフォルダ/新規テキスト ドキュメント.txt", 0), file("表だよ/漢字長いファイル名long-filename-in-漢字.txt", 5),
          dir("表だよ/新しいフォルダ"), dir("表だよ"), file("表だよ/ファイル", 54), file("abcdefghijklmnopqrsテスト.txt", 16)}},
        {"test_read_format_rar_windows.rar",
         {},
         {file("testdir/test.txt", 16), file("test.txt", 16), file("testshortcut.lnk", 441), dir("testdir"),
          dir("testemptydir")}},
    };
}

TEST(RarListing, ListsEveryReadableFixtureAsTheReferenceListerDoes) {
    for (const ListingCase& c : listing_cases()) {
        // All cases share one test, so the trace is what ties a failure to its archive.
        SCOPED_TRACE(c.fixture);
        auto listing = rar_listing(rar_fixture(c.fixture), c.password);
        // This assertion protects the dereference below it, and it ends the whole test: archives
        // later in the table are not tried after one that fails to open. A mere difference in
        // entries lets the loop go on.
        ASSERT_TRUE(listing) << listing.error().full_text();
        EXPECT_EQ(listed(*listing), c.entries);
    }
}

// Names that mark the deliberately broken archives, and those broken by
// fuzzing whose reference listing shows them unreadable.
bool is_malformed(const std::string& name) {
    // Matching is by case-sensitive substring anywhere in the file name. A new broken archive
    // needs one of these marks to be held to refusal, and a readable one must avoid them all: a
    // name containing "bad" is expected to fail.
    for (const char* mark : {"overflow", "underflow", "invalid", "bad", "leak", "loop", "huge", "truncated",
                             "noeof", "leftshift", "window_size", "winsize", "dirdata", "nonempty_dir_stream",
                             "only_crypt", "unsupported_exfld", "too_small", "owner_name_toolong",
                             "use_after_free", "window_boundary", "desync", "unpacked_size_exceeds"})
        if (name.find(mark) != std::string::npos) return true;
    return false;
}

// Covers the whole fixture folder, not just the marked names. A marked archive must be refused
// under each password tried; an unmarked one may succeed or fail, but a failure has to carry a
// message.
TEST(RarListing, RefusesEveryMalformedFixtureWithAnError) {
    size_t malformed = 0;
    // Directory order is unspecified, so nothing in the loop may depend on which file came before.
    for (const auto& item : std::filesystem::directory_iterator(rar_fixture_dir())) {
        const std::string name = item.path().filename().string();
        if (name == "README.md") continue;
        SCOPED_TRACE(name);
        // Each file alone, as its own one-volume set, and as the engine opens it.
        VolumeList alone{Volume{item.path(), 0, std::filesystem::file_size(item.path())}};
        auto set = open_volume_set(std::move(alone), ArchiveUse::Read);
        // Opening the volumes has to succeed even for broken archives; the refusal is expected
        // later, from list_rar_volumes.
        ASSERT_TRUE(set);
        // One set serves all three password attempts, so a listing has to cope with a set that an
        // earlier, possibly failed, attempt has already read.
        auto shared = std::make_shared<VolumeSet>(std::move(*set));
        // No password, then the two that open the archives with encrypted names in the table
        // above. With the right one, parsing gets beyond the encryption and reaches the headers
        // behind it.
        for (const std::optional<std::string>& password :
             {std::optional<std::string>(), std::optional<std::string>("password"),
              std::optional<std::string>("12345678")}) {
            auto planned = list_rar_volumes(shared, false, password);
            if (is_malformed(name)) {
                EXPECT_FALSE(planned) << "planned a malformed archive";
            }
            // Applies to unmarked archives as well, such as a later volume that cannot be listed
            // alone or an archive given the wrong password.
            if (!planned) {
                EXPECT_FALSE(planned.error().full_text().empty());
            }
            // The same file again, this time with the set that rar_set finds for it. The result is
            // dropped on purpose, since either outcome is acceptable here; the call only has to
            // return without crashing. A set that cannot be formed is skipped.
            if (auto whole = rar_set(item.path())) (void)list_rar_volumes(*whole, false, password);
        }
        // Adds 1 for a marked name and 0 otherwise. It stands outside the password loop so that
        // each file counts once, not three times.
        malformed += is_malformed(name);
    }
    // Keeps the test from passing on nothing: with an empty folder or marks that no longer match
    // any name, the loop would raise no failure. At least 31 marked archives are required.
    EXPECT_GT(malformed, 30u);
}

// Goes through open_archive_plan with default hints, instead of the RAR listing used elsewhere, so
// the format has to be recognised from the content.
TEST(RarListing, PlansSelfExtractingArchivesFromTheirEmbeddedSignature) {
    for (const char* fixture : {"test_read_format_rar_sfx.exe", "test_read_format_rar5_sfx.exe"}) {
        SCOPED_TRACE(fixture);
        auto set = rar_set(rar_fixture(fixture));
        ASSERT_TRUE(set);
        // Nothing at its start says RAR: the classifier must still find it.
        auto planned = open_archive_plan(*set, OpenHints{}, std::nullopt);
        ASSERT_TRUE(planned) << planned.error().full_text();
        EXPECT_EQ(planned->format, "rar");
        // Must stop the test when it fails, because front() on an empty list is undefined.
        ASSERT_FALSE(planned->parts.empty());
        // Parts start at their headers inside the archive, past the program.
        EXPECT_GT(planned->parts.front().start, 90000u);
    }
}

// Tells three outcomes apart: no password, a wrong one and the right one. The two failures need
// different error kinds so that a caller can ask for a password in one case and report a bad one
// in the other.
TEST(RarListing, HeaderEncryptedArchivesNeedTheirPassword) {
    struct Case {
        std::string fixture;
        std::string right;
    };
    // The vector type is spelled out because a loop cannot deduce a type from nested braces. The
    // temporary lives until the loop ends, so the reference to its elements stays valid.
    for (const Case& c : std::vector<Case>{{"test_read_format_rar4_encrypted_filenames.rar", "password"},
                                           {"test_read_format_rar5_encrypted_filenames.rar", "password"},
                                           {"test_read_format_rar_encryption_header.rar", "12345678"}}) {
        SCOPED_TRACE(c.fixture);
        auto none = rar_listing(rar_fixture(c.fixture));
        ASSERT_FALSE(none);
        EXPECT_TRUE(none.error().is(ErrorKind::PasswordNeeded)) << none.error().full_text();
        auto wrong = rar_listing(rar_fixture(c.fixture), "not the password");
        ASSERT_FALSE(wrong);
        EXPECT_TRUE(wrong.error().is(ErrorKind::WrongPassword)) << wrong.error().full_text();
        auto right = rar_listing(rar_fixture(c.fixture), c.right);
        ASSERT_TRUE(right) << right.error().full_text();
        // Only checks that something was listed; the exact entries of these three archives are
        // compared in the table test.
        EXPECT_FALSE(right->entries.empty());
    }
}

// The password is correct and the earlier headers are left intact, so they decrypt properly and
// prove it. A later header that fails must then be reported as damage, or the user would be told
// to retype a password that is right.
TEST(RarListing, EncryptedHeadersOnceProvenAreDamagedNotAWrongPassword) {
    // In this test and the next, the local name hides the dir() helper that builds expected
    // folders.
    TempDir dir;
    const auto copy = dir / "e.rar";
    std::string bytes = read_file(rar_fixture("test_read_format_rar5_encrypted_filenames.rar"));
    // Changes the fifth byte from the end, index 95 in a file of 100 bytes. XOR with a nonzero
    // value always alters the byte, whatever it held, so the damage does not depend on the
    // fixture's content. The edit is made in memory and written to a copy, leaving the fixture
    // untouched.
    bytes[bytes.size() - 5] ^= 0x55;  // inside the last header's encrypted bytes
    write_file(copy, bytes);
    auto damaged_listing = rar_listing(copy, "password");
    ASSERT_FALSE(damaged_listing);
    EXPECT_TRUE(damaged_listing.error().is(ErrorKind::Damaged)) << damaged_listing.error().full_text();
}

TEST(RarListing, EveryVolumeEncryptsItsHeadersLikeTheFirst) {
    TempDir dir;
    // The first volume is assembled by hand from a signature, a main header and an end header,
    // with no encryption and no file entries.
    write_file(dir / "s.part1.rar", rar5_signature + rar5_main(0x0001) + rar5_end(true));
    // The second volume is a complete archive with encrypted names, copied under the next part
    // name. Only part 1 is passed to the listing, so the pair has to be matched by file name.
    std::filesystem::copy_file(rar_fixture("test_read_format_rar5_encrypted_filenames.rar"), dir / "s.part2.rar");
    // This password opens the second volume when it is listed by itself, so the refusal can only
    // come from the two volumes disagreeing, not from a missing or wrong password.
    auto listing = rar_listing(dir / "s.part1.rar", "password");
    ASSERT_FALSE(listing);
    // Compares the exact text, unlike the tests above that check only the error kind, so rewording
    // the message means changing it here too. Volumes are counted from 1 in it.
    EXPECT_EQ(listing.error().root_text(), "volume 2 has encrypted file names, and the first volume does not");
}

}  // namespace
}  // namespace vantrel::testing
