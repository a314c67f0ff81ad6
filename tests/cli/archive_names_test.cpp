// Names, times and records an archive decides, through the built program:
// what reaches the terminal is escaped, what reaches the disk is the archive's
// own bytes and times, as tar -x and 7z x give them.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/program_fixture.h"
#include "support/temp_dir.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::has;
using testing::ProgramRun;
using testing::shell_quoted;
using testing::write_file;

class ArchiveNames : public ::testing::Test {
protected:
    ProgramRun run(const std::vector<std::string>& args) {
        return testing::run_program({args, scratch.path(), {"XDG_STATE_HOME=" + state().string()}, dir.path()});
    }

    // Runs a shell line in the test's folder.
    void sh(const std::string& line) {
        ASSERT_EQ(testing::run_command("cd " + shell_quoted(dir.path().string()) + " && " + line), 0) << line;
    }

    fs::path state() const { return scratch / "state"; }

    // stat's %y of every file and folder below `folder`, by path.
    std::string times_below(const fs::path& folder) {
        const fs::path listing = scratch / "times";
        const std::string line = "cd " + shell_quoted(folder.string()) +
                                 " && find . -mindepth 1 | sort | xargs -d '\\n' stat -c '%n %y' > " + shell_quoted(listing.string());
        EXPECT_EQ(testing::run_command(line), 0);
        return testing::read_file(listing);
    }

    // The records the program left in its outputs folder.
    std::vector<std::string> records() const {
        std::vector<std::string> found;
        const fs::path outputs = state() / "Vantrel/outputs";
        if (fs::exists(outputs))
            for (const auto& item : fs::directory_iterator(outputs)) found.push_back(item.path().filename().string());
        return found;
    }

    testing::TempDir dir;
    testing::TempDir scratch;
};

// Text written to a terminal holds no control character but its own line feeds,
// and no bidi control.
bool terminal_safe(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if ((b < 0x20 && b != '\n') || b == 0x7F) return false;
        if (b == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(text[i + 1]) <= 0x9F)
            return false;
    }
    for (const char* bidi : {"\u061c", "\u200e", "\u200f", "\u202a", "\u202b", "\u202c", "\u202d", "\u202e",
                             "\u2066", "\u2067", "\u2068", "\u2069"})
        if (text.find(bidi) != std::string::npos) return false;
    return true;
}

TEST_F(ArchiveNames, ControlCharactersInNamesAreShownEscapedAndKeptOnDisk) {
    struct Case {
        std::string name;
        std::string shown;
    };
    const Case cases[] = {
        {"a\x1b[31mred", "a\\033[31mred"},
        {"t\x1b]0;owned\x07", "t\\033]0;owned\\a"},
        {"bell\x07", "bell\\a"},
        {"two\nlines", "two\\nlines"},
        {"tab\there\r", "tab\\there\\r"},
        {"del\x7f", "del\\177"},
        {"c1\xc2\x9b" "31m", "c1\\302\\23331m"},
        {"invoice\u202efdp.exe", "invoice\\342\\200\\256fdp.exe"},
        {"iso\u2067late\u2069", "iso\\342\\201\\247late\\342\\201\\251"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        fs::remove_all(dir / "src");
        fs::remove_all(dir / "out");
        fs::create_directories(dir / "src");
        write_file(dir / "src" / c.name, "payload-of-the-entry");
        sh("rm -f n.tar n.7z && tar --format=pax -cf n.tar -C src . && (cd src && 7z a -mx0 -bso0 -bsp0 ../n.7z .)");

        ProgramRun listed = run({"list", "n.tar"});
        EXPECT_EQ(listed.status, 0) << listed.err;
        EXPECT_TRUE(has(listed.out, "  " + c.shown + "\n")) << listed.out;
        EXPECT_TRUE(terminal_safe(listed.out)) << listed.out;

        ProgramRun extracted = run({"extract", "--keep-archive", "n.tar", "-o", "out"});
        EXPECT_EQ(extracted.status, 0) << extracted.err;
        EXPECT_EQ(testing::read_file(dir / "out" / c.name), "payload-of-the-entry");

        // The file is there now, so a second run refuses it by name.
        ProgramRun refused = run({"extract", "--keep-archive", "n.tar", "-o", "out"});
        EXPECT_EQ(refused.status, 1);
        EXPECT_TRUE(has(refused.err, c.shown)) << refused.err;
        EXPECT_TRUE(terminal_safe(refused.err)) << refused.err;

        // A damaged copy of the entry, stored as it is, is reported by name.
        sh("python3 -c \"d=open('n.7z','rb').read(); i=d.find(b'payload'); open('n.7z','wb').write(d[:i]+b'X'+d[i+1:])\"");
        ProgramRun tested = run({"test", "n.7z"});
        EXPECT_EQ(tested.status, 4) << tested.err;
        EXPECT_TRUE(has(tested.err, "'" + c.shown + "': the data is damaged")) << tested.err;
        EXPECT_TRUE(terminal_safe(tested.err)) << tested.err;
    }
}

// Names are bytes: two that differ only in a byte that is not UTF-8 are two
// files, in place, with folders and hard links named so, as tar -x makes them.
TEST_F(ArchiveNames, NamesThatAreNotUtf8AreExtractedByteForByte) {
    fs::create_directories(dir / "src/d\xff");
    write_file(dir / "src/d\xff/n\xff.txt", "first");
    write_file(dir / "src/d\xff/n\xfe.txt", "second");
    fs::create_hard_link(dir / "src/d\xff/n\xff.txt", dir / "src/h\xff");
    fs::last_write_time(dir / "src/d\xff", fs::file_time_type::clock::now() - std::chrono::hours(24 * 365));
    const struct {
        const char* archive;
        const char* make;
    } cases[] = {
        {"gnu.tar", "tar --format=gnu -cf gnu.tar -C src ."},
        {"pax.tar", "tar --format=pax -cf pax.tar -C src ."},
        {"pax.tar.gz", "tar --format=pax -czf pax.tar.gz -C src ."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive);
        const std::string a = c.archive;
        sh(std::string(c.make) + " && rm -rf ref out && mkdir ref && tar -xf " + a + " -C ref");
        ProgramRun listed = run({"list", a});
        // Listed apart, as they are apart on disk.
        EXPECT_TRUE(has(listed.out, "d\\377/n\\377.txt\n")) << listed.out;
        EXPECT_TRUE(has(listed.out, "d\\377/n\\376.txt\n")) << listed.out;

        ProgramRun extracted = run({"extract", "-y", a, "-o", "out"});
        ASSERT_EQ(extracted.status, 0) << extracted.err;
        EXPECT_FALSE(fs::exists(dir / a)) << "extracted in place";
        EXPECT_TRUE(testing::same_tree(dir / "out", dir / "ref"));
        EXPECT_EQ(testing::read_file(dir / "out/d\xff/n\xff.txt"), "first");
        EXPECT_EQ(testing::read_file(dir / "out/d\xff/n\xfe.txt"), "second");
        EXPECT_EQ(fs::hard_link_count(dir / "out/h\xff"), 2u);
        EXPECT_EQ(fs::last_write_time(dir / "out/d\xff"), fs::last_write_time(dir / "ref/d\xff"));
        EXPECT_TRUE(records().empty());
    }
    // The help tells what the listing shows for such a byte.
    const ProgramRun help = run({"--help"});
    EXPECT_TRUE(has(help.out, "\\377")) << help.out;
    EXPECT_FALSE(has(help.out, "U+FFFD")) << help.out;
}

TEST_F(ArchiveNames, SubSecondTimesAreKeptToTheFormatsPrecision) {
    fs::create_directories(dir / "src/d/e");
    write_file(dir / "src/d/f", "abc");
    write_file(dir / "src/d/e/g", "");
    sh("touch -d '2023-11-14 22:13:20.123456789' src/d/f && touch -d '1969-12-31 23:59:59.5' src/d/e/g && "
       "touch -d '2001-02-03 04:05:06.987654321' src/d/e src/d");
    struct Case {
        const char* archive;
        const char* make;    // the archive from src
        const char* unpack;  // the peer's extraction into ref
    };
    const Case cases[] = {
        {"t.tar", "tar --format=pax -cf t.tar -C src d", "tar --warning=no-timestamp -xf t.tar -C ref"},
        {"t.tar.gz", "tar --format=pax -czf t.tar.gz -C src d", "tar --warning=no-timestamp -xf t.tar.gz -C ref"},
        // 7z keeps 100 ns ticks; the peer's times are cut to them as well.
        {"t.7z", "(cd src && 7z a -bso0 -bsp0 ../t.7z d)", "(cd ref && 7z x -bso0 -bsp0 ../t.7z)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        sh(std::string("rm -rf ref out && mkdir ref && ") + c.make + " && " + c.unpack);
        ProgramRun extracted = run({"extract", "-y", c.archive, "-o", "out"});
        ASSERT_EQ(extracted.status, 0) << extracted.err;
        const std::string expected = times_below(dir / "ref");
        EXPECT_EQ(times_below(dir / "out"), expected);
        EXPECT_TRUE(has(expected, std::string("./d/f 2023-11-14 22:13:20.1234567") +
                                      (std::string(c.archive) == "t.7z" ? "00" : "89")))
            << expected;
    }
}

// A run refused before anything is prepared leaves no record of a
// destination; a finished one removes its own.
TEST_F(ArchiveNames, RefusedRunsLeaveNoOutputsRecord) {
    fs::create_directories(dir / "src");
    write_file(dir / "src/a", "hello");
    sh("tar -cf plain.tar -C src a && (cd src && 7z a -bso0 -bsp0 -psecret ../locked.7z a) && "
       "python3 -c \"import tarfile,io; t=tarfile.open('unsafe.tar','w'); i=tarfile.TarInfo('../evil'); i.size=1; "
       "t.addfile(i, io.BytesIO(b'x')); t.close()\"");
    const struct {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{"extract", "-y", "--keep-free", "1000TB", "plain.tar"}, 3},
        {{"extract", "-y", "--password", "wrong", "locked.7z"}, 5},
        {{"extract", "-y", "unsafe.tar"}, 1},
        {{"extract", "-y", "plain.tar"}, 0},
    };
    for (const auto& c : cases) {
        ProgramRun r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args.back() << ": " << r.err;
        EXPECT_TRUE(records().empty()) << c.args.back();
    }
}

}  // namespace
}  // namespace vantrel
