// ZIP entry names through the built program: Info-ZIP on Linux stores UTF-8
// names without the UTF-8 flag, and list, --only and extract must give them
// as unzip does; names from Linux that are not UTF-8 keep their bytes, a
// DOS-made name stays CP437, and an Info-ZIP Unicode path field gives the
// name it carries.
#include "cli/program_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::has;
using testing::ProgramRun;
using testing::read_file;
using testing::shell_quoted;
using testing::write_file;

const std::string thai_folder = "s/\xc3\xbcn\xc3\xaf/\xe0\xb9\x84\xe0\xb8\x97\xe0\xb8\xa2";         // s/ünï/ไทย
const std::string thai_file = thai_folder + "/\xe0\xb8\x82\xe0\xb9\x89\xe0\xb8\xad.txt";                // …/ข้อ.txt
const std::string accented_file = "s/caf\xc3\xa9.bin";                                                   // s/café.bin

class ZipNames : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"work", "scratch", "state", "ref"}) fs::create_directories(dir_ / name);
    }

    fs::path work() const { return dir_ / "work"; }

    ProgramRun run(const std::vector<std::string>& args) {
        return testing::run_program({args, dir_ / "scratch", {"XDG_STATE_HOME=" + (dir_ / "state").string()}, work()});
    }

    int shell(const std::string& line) {
        return testing::run_command("cd " + shell_quoted(work().string()) + " && { " + line + "; } >/dev/null 2>&1");
    }

    // Thai and accented folder and file names, one file large enough to span split parts.
    void make_tree() {
        fs::create_directories(work() / thai_folder);
        write_file(work() / thai_file, "Thai\n");
        std::mt19937 random(5);
        std::string noise(150'000, '\0');
        for (char& c : noise) c = static_cast<char>(random());
        write_file(work() / accented_file, noise);
    }

    testing::TempDir dir_;
};

TEST_F(ZipNames, InfoZipNamesFromLinuxExtractAsUnzipGivesThem) {
    struct Case {
        std::string what;
        std::string make;     // run in the work folder over the tree s
        std::string archive;  // what the user names
        std::string folder;   // where extract puts it
        std::vector<std::string> options;
    };
    const std::vector<Case> cases = {
        {"plain", "zip -qr names.zip s", "names.zip", "names", {}},
        {"encrypted", "zip -qr -P secret names.zip s", "names.zip", "names", {"-p", "secret"}},
        {"split", "zip -qr -s 64k names.zip s", "names.z01", "names", {}},
        {"self-extracting", "zip -qr n.zip s && cat /usr/bin/unzipsfx n.zip > names.zip && rm n.zip && zip -qA names.zip",
         "names.zip", "names", {}},
    };
    make_tree();
    ASSERT_EQ(shell("zip -qr ref.zip s && unzip -q ref.zip -d ../ref && rm ref.zip && rm -r s"), 0);
    ASSERT_TRUE(fs::exists(dir_ / "ref" / thai_file));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(work());
        fs::create_directories(work());
        make_tree();
        ASSERT_EQ(shell(c.make + " && rm -r s"), 0) << c.make;

        std::vector<std::string> list = {"list", c.archive};
        list.insert(list.end(), c.options.begin(), c.options.end());
        ProgramRun listed = run(list);
        EXPECT_EQ(listed.status, 0) << listed.err;
        EXPECT_TRUE(has(listed.out, "  " + thai_file + "\n")) << listed.out;
        EXPECT_TRUE(has(listed.out, "  " + thai_folder + "/\n")) << listed.out;

        std::vector<std::string> extract = {"extract", "-y", c.archive};
        extract.insert(extract.end(), c.options.begin(), c.options.end());
        ProgramRun extracted = run(extract);
        EXPECT_EQ(extracted.status, 0) << extracted.err;
        EXPECT_TRUE(testing::same_tree(dir_ / "ref", work() / c.folder));
        EXPECT_FALSE(fs::exists(work() / c.archive));
    }
}

TEST_F(ZipNames, OnlySelectsByTheUtf8Name) {
    make_tree();
    ASSERT_EQ(shell("zip -qr names.zip s && rm -r s"), 0);
    ProgramRun r = run({"extract", "--keep-archive", "--only", thai_file, "names.zip"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(work() / "names" / thai_file), "Thai\n");
    EXPECT_FALSE(fs::exists(work() / "names" / accented_file));
}

// File names on Linux are bytes; Info-ZIP stores those that are not UTF-8 as
// they are, unflagged, and extract gives each file back under its own bytes.
TEST_F(ZipNames, NamesThatAreNotUtf8FromLinuxKeepTheirBytes) {
    const std::string ff = "s/c-\xff.txt", fe = "s/c-\xfe.txt";
    for (const char* make : {"zip -qr names.zip s", "zip -qr -s 64k names.zip s"}) {
        SCOPED_TRACE(make);
        fs::remove_all(work());
        fs::create_directories(work() / "s");
        write_file(work() / ff, "ff\n");
        write_file(work() / fe, "fe\n");
        ASSERT_EQ(shell(std::string(make) + " && rm -r s"), 0);
        ProgramRun r = run({"extract", "-y", "names.zip"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_file(work() / "names" / ff), "ff\n");
        EXPECT_EQ(read_file(work() / "names" / fe), "fe\n");
        EXPECT_FALSE(fs::exists(work() / "names/s/c-\xc2\xa0.txt"));  // 0xFF read as CP437
    }
}

// Entries written by Python with the stored name's bytes and the host chosen,
// then extracted: the names Vantrel gives them.
TEST_F(ZipNames, ACp437NameFromDosABytesNameFromUnixAndAUnicodePathField) {
    const std::string script = R"(
import struct, sys, zipfile, zlib
thai = "\u0e44\u0e17\u0e22.txt".encode()
with zipfile.ZipFile("made.zip", "w") as z:
    dos = zipfile.ZipInfo("Xber.txt")      # becomes b"\x81ber.txt", u-umlaut in CP437
    dos.create_system = 0
    z.writestr(dos, b"dos\n")
    unix = zipfile.ZipInfo("Yunix.txt")    # becomes b"\xfeunix.txt", kept as bytes
    unix.create_system = 3
    z.writestr(unix, b"unix\n")
    field = zipfile.ZipInfo("x.txt")       # a stand-in name with the real one beside it
    field.extra = struct.pack("<HHBI", 0x7075, 5 + len(thai), 1, zlib.crc32(b"x.txt")) + thai
    z.writestr(field, b"field\n")
data = open("made.zip", "rb").read().replace(b"Xber.txt", b"\x81ber.txt").replace(b"Yunix.txt", b"\xfeunix.txt")
open("made.zip", "wb").write(data)
)";
    write_file(work() / "make.py", script);
    ASSERT_EQ(shell("python3 make.py && rm make.py"), 0);
    ProgramRun r = run({"extract", "-y", "made.zip"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(work() / "made/\xc3\xbc" "ber.txt"), "dos\n");
    EXPECT_EQ(read_file(work() / "made/\xfeunix.txt"), "unix\n");
    EXPECT_EQ(read_file(work() / "made/\xe0\xb9\x84\xe0\xb8\x97\xe0\xb8\xa2.txt"), "field\n");
    EXPECT_FALSE(fs::exists(work() / "made/x.txt"));
}

}  // namespace
}  // namespace vantrel
