// Symbolic links end to end: the built program extracts tar (ustar, pax,
// GNU), ZIP and 7z archives made with `ln -s` trees into the same links that
// tar, unzip and 7z make of them, and restore of a paused extraction gives an
// archive whose standard listing shows the recorded links as links again.
#include "cli/program_fixture.h"
#include "support/temp_dir.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::has;
using testing::ProgramRun;
using testing::read_file;
using testing::shell_quoted;
using testing::write_file;

// Every object below root, links not followed: a link by its target, a
// file by its content.
std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string key = it->path().lexically_relative(root).string();
        if (it->is_symlink())
            out[key] = "link:" + fs::read_symlink(it->path()).string();
        else if (it->is_directory())
            out[key] = "folder";
        else
            out[key] = "file:" + read_file(it->path());
    }
    return out;
}

struct Format {
    std::string name;  // the archive's file name
    std::string pack;  // packs the listed folders ($1...) into the archive, run in the work folder
    std::string peer;  // the standard tool's extraction into the folder "ref"
    std::string list;  // the standard tool's listing, one line per link showing it is one
    std::string link_line;  // how that listing marks a link
};

const std::vector<Format>& formats() {
    static const std::vector<Format> all = {
        {"a.tar", "tar --format=ustar -cf a.tar", "tar -xf a.tar -C ref", "tar -tvf a.tar", "lrwxrwxrwx"},
        {"p.tar", "tar --format=pax -cf p.tar", "tar -xf p.tar -C ref", "tar -tvf p.tar", "lrwxrwxrwx"},
        {"g.tar", "tar --format=gnu -cf g.tar", "tar -xf g.tar -C ref", "tar -tvf g.tar", "lrwxrwxrwx"},
        {"a.zip", "zip -q -r -y a.zip", "unzip -q a.zip -d ref", "unzip -Z a.zip", "lrwxrwxrwx"},
        // 7-Zip's own extraction rewrites absolute targets into the output folder and drops targets
        // with "..", so bsdtar, which keeps them verbatim as tar does, is the reference here.
        {"a.7z", "7z a -snl -ms=off -bd a.7z >/dev/null", "bsdtar -xf a.7z -C ref",
         "7z l -slt a.7z | grep -e '^Path' -e '^Attributes'", "Attributes = A lrwxrwxrwx"},
    };
    return all;
}

class LinkEntries : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"work", "scratch", "home", "outside"}) fs::create_directories(dir_ / name);
    }

    fs::path work() const { return dir_ / "work"; }

    ProgramRun run(const std::vector<std::string>& args) {
        return testing::run_program({args, dir_ / "scratch", environment(), work()});
    }
    std::vector<std::string> environment() const {
        return {"HOME=" + (dir_ / "home").string(), "XDG_STATE_HOME=" + (dir_ / "home/state").string()};
    }
    int shell(const std::string& line) { return testing::run_command("cd " + shell_quoted(work().string()) + " && " + line); }

    // Links of every kind in `folder`: relative, up a level, absolute (to an
    // existing folder outside and to nothing), dangling, and one to a folder.
    void make_links(const std::string& folder) {
        const std::string outside = (dir_ / "outside").string();
        ASSERT_EQ(shell("mkdir -p " + folder + "/sub && printf 'a text' > " + folder + "/a.txt && cd " + folder +
                        " && ln -s a.txt rel && ln -s ../a.txt sub/up && ln -s " + shell_quoted(outside) +
                        " abs && ln -s /nonexistent/vantrel/target abs-dangling && ln -s missing/nowhere dangling "
                        "&& ln -s sub to-folder"),
                  0);
    }

    // The tool's own extraction of a copy of the archive.
    std::map<std::string, std::string> peer_tree(const Format& format) {
        const fs::path copy = dir_ / "peer";
        fs::remove_all(copy);
        fs::create_directories(copy / "ref");
        fs::copy_file(work() / format.name, copy / format.name);
        EXPECT_EQ(testing::run_command("cd " + shell_quoted(copy.string()) + " && " + format.peer), 0) << format.peer;
        return snapshot(copy / "ref");
    }

    // Sends Ctrl+C once the archive has shrunk, so that at least one batch is out.
    ProgramRun paused_after_a_batch(const std::string& name) {
        const fs::path archive = work() / name;
        const auto full = fs::file_size(archive);
        testing::BackgroundProgram program({{"extract", "-y", name}, dir_ / "scratch", environment(), work()});
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::error_code gone;
        while (fs::file_size(archive, gone) == full && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        program.send(SIGINT);
        return program.wait();
    }

    testing::TempDir dir_;
};

TEST_F(LinkEntries, ExtractsTheLinksThePeersMake) {
    make_links("src");
    for (const Format& format : formats()) {
        SCOPED_TRACE(format.name);
        ASSERT_EQ(shell(format.pack + " src"), 0);
        const auto expected = peer_tree(format);
        ASSERT_EQ(expected.at("src/abs"), "link:" + (dir_ / "outside").string());

        ProgramRun r = run({"extract", "-y", "-o", "out", format.name});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(snapshot(work() / "out"), expected);
        EXPECT_FALSE(fs::exists(work() / format.name));
        EXPECT_TRUE(fs::is_empty(dir_ / "outside"));  // nothing written through a link
        EXPECT_EQ(testing::working_files(work()), std::vector<std::string>{});
        fs::remove_all(work() / "out");
    }
}

TEST_F(LinkEntries, RestoreOfAPausedExtractionListsTheRecordedLinks) {
    for (const Format& format : formats()) {
        SCOPED_TRACE(format.name);
        fs::remove_all(work());
        fs::create_directories(work());
        // Four batches of files, the links last in the archive, so the first batch records them. The
        // data does not compress, so the batch releases more than the rebuilt index takes.
        fs::create_directories(work() / "src");
        std::mt19937 random(7);
        for (int i = 0; i < 1600; ++i) {
            std::string data(300, '\0');
            for (char& c : data) c = static_cast<char>(random());
            write_file(work() / fmt::format("src/f{:04}", i), data);
        }
        make_links("zz");
        ASSERT_EQ(shell(format.pack + " src zz && rm -r src zz"), 0);
        const auto whole = peer_tree(format);
        const std::string stem = format.name.substr(0, format.name.find('.'));

        ProgramRun paused = paused_after_a_batch(format.name);
        ASSERT_EQ(paused.status, 130) << paused.out << paused.err;
        ASSERT_TRUE(has(read_file(work() / (format.name + ".vantrel")), "\"zz/rel\""))
            << "the links were not extracted before the pause";
        ASSERT_FALSE(fs::exists(fs::symlink_status(work() / stem / "zz/rel")));  // recorded, not made yet

        ProgramRun restored = run({"restore", format.name});
        ASSERT_EQ(restored.status, 0) << restored.out << restored.err;
        const fs::path listing = dir_ / "scratch/listing";
        ASSERT_EQ(shell(format.list + " > " + shell_quoted(listing.string())), 0);
        const std::string listed = read_file(listing);
        for (const char* link : {"zz/rel", "zz/sub/up", "zz/abs", "zz/abs-dangling", "zz/dangling", "zz/to-folder"}) {
            SCOPED_TRACE(link);
            const size_t at = listed.find(link);
            ASSERT_NE(at, std::string::npos) << listed;
            // tar and unzip show the mode on the entry's line, 7z on the line after its path.
            const size_t line = listed.rfind('\n', at) + 1;
            const size_t next = listed.find('\n', listed.find('\n', at) + 1);
            EXPECT_TRUE(has(listed.substr(line, next - line), format.link_line)) << listed.substr(line, next - line);
        }
        // What was extracted and what the restored archive holds make the whole tree.
        ASSERT_EQ(shell("mkdir -p ref && cp -r " + stem + "/. ref/ && " + format.peer), 0);
        EXPECT_EQ(snapshot(work() / "ref"), whole);
    }
}

}  // namespace
}  // namespace vantrel
