// The built vantrel-gui with --register-shell and --unregister-shell: the
// report it prints, the files it leaves, all without any window system.
#include "cli/program_fixture.h"
#include "support/desktop_exec_tokens.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace vantrel::testing {
namespace {
namespace fs = std::filesystem;

fs::path gui_program() { return program().parent_path() / "vantrel-gui"; }

std::string file_text(const fs::path& path) {
    // Binary mode keeps the bytes as they are. A file that cannot be opened yields an empty
    // string, which callers have to tell from a real file by another check.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Every regular file below `root`, by relative path, with its mode and bytes.
std::map<std::string, std::pair<fs::perms, std::string>> tree(const fs::path& root) {
    // The map sorts by path, so two trees compare equal whatever order the directory iterator
    // returns, and a change of mode counts as much as a change of content.
    std::map<std::string, std::pair<fs::perms, std::string>> files;
    // The iterator would throw on a folder that does not exist; a missing root counts as an empty
    // tree instead.
    if (!fs::exists(root)) return files;
    for (const auto& item : fs::recursive_directory_iterator(root))
        if (item.is_regular_file())
            files[fs::relative(item.path(), root).native()] = {item.status().permissions(), file_text(item.path())};
    return files;
}

// The report speaks the UI language, as the entries do.
std::string report_of_registration(bool thai = false) {
    std::string report;
    // The report is compared as a whole, so this list must keep the order in which the program
    // prints. For example, zip gives the first line, "File manager: .zip files".
    for (const char* extension :
         {"zip", "7z", "tar", "tgz", "gz", "tbz2", "tbz", "bz2", "txz", "xz", "zst", "tzst", "001", "rar", "r00", "iso"})
        report += thai ? fmt::format("ตัวจัดการไฟล์: ไฟล์ .{}\n", extension)
                       : fmt::format("File manager: .{} files\n", extension);
    return report + (thai ? "ตัวจัดการไฟล์: เพิ่มเข้าไฟล์บีบอัด สำหรับไฟล์และโฟลเดอร์\n"
                          : "File manager: Add to archive, on files and folders\n");
}

class ShellOption : public ::testing::Test {
protected:
    // LC_ALL and LANGUAGE would outrank LANG, so they are emptied and the locale argument alone
    // picks the language. APPIMAGE is emptied to keep out a value from the session that runs the
    // tests.
    ProgramRun run(const std::string& option, const std::string& locale = "C.UTF-8") {
        // A platform that cannot start: the option must never reach the toolkit.
        return run_program({{option},
                            scratch_.path(),
                            {"HOME=" + (scratch_ / "home").string(), "XDG_DATA_HOME=" + data_.string(),
                             "XDG_CONFIG_HOME=" + (scratch_ / "config").string(), "DISPLAY=", "WAYLAND_DISPLAY=",
                             "QT_QPA_PLATFORM=nosuchplatform", "APPIMAGE=", "LANG=" + locale, "LC_ALL=", "LANGUAGE="},
                            {},
                            gui_program()});
    }
    TempDir scratch_;
    // Built from scratch_, so it must be declared after it. The folder is not created here, and
    // the first registration starts without one.
    fs::path data_ = scratch_ / "data";
};

TEST_F(ShellOption, RegisteringPrintsTheReportAndWritesTheSameTreeTwice) {
    ProgramRun first = run("--register-shell");
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, report_of_registration());
    EXPECT_EQ(first.err, "");
    const auto written = tree(data_);
    // Two empty trees would also be equal, so one known entry is required before the comparison
    // below means anything.
    ASSERT_TRUE(written.contains("kio/servicemenus/vantrel-archive.desktop"));

    ProgramRun second = run("--register-shell");
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.out, report_of_registration());
    // Registering again must change no path, mode or byte, and add no second copy of an entry.
    EXPECT_EQ(tree(data_), written);
}

TEST_F(ShellOption, UnderAThaiLocaleTheReportIsThai) {
    ProgramRun thai = run("--register-shell", "th_TH.UTF-8");
    ASSERT_EQ(thai.status, 0) << thai.err;
    EXPECT_EQ(thai.out, report_of_registration(true));
    // Each run takes its language from its own environment, so the removal needs the Thai locale
    // too.
    ProgramRun removed = run("--unregister-shell", "th_TH.UTF-8");
    ASSERT_EQ(removed.status, 0) << removed.err;
    EXPECT_EQ(removed.out, "ลบรายการในเมนูคลิกขวาแล้ว\n");
}

TEST_F(ShellOption, EntriesNameTheBuiltProgram) {
    ASSERT_EQ(run("--register-shell").status, 0);
    // Resolves links and dots, because the first word of each Exec line is compared with this path
    // exactly.
    const std::string program_path = fs::canonical(gui_program()).native();

    // The validator is an optional tool: where the shell cannot find it, this part is skipped and
    // the checks on the service menus still run.
    if (std::system("command -v desktop-file-validate >/dev/null") == 0) {
        const fs::path entry = data_ / "applications/org.vantrel.vantrel-gui.desktop";
        const fs::path report = scratch_ / "validate.txt";
        const int status =
            std::system(fmt::format("desktop-file-validate '{}' >'{}' 2>&1", entry.native(), report.native()).c_str());
        EXPECT_EQ(status, 0) << file_text(report);
        // The validator can print warnings and still end with 0, so its output must be empty as
        // well.
        EXPECT_EQ(file_text(report), "");
    }

    // KDE's service menus: plain key files whose every Exec runs this program.
    for (const char* menu : {"kio/servicemenus/vantrel-archive.desktop", "kio/servicemenus/vantrel-add.desktop"}) {
        SCOPED_TRACE(menu);
        std::istringstream lines(file_text(data_ / menu));
        int execs = 0;
        for (std::string line; std::getline(lines, line);) {
            if (line.empty() || line[0] == '#') continue;
            if (line.front() == '[') {
                EXPECT_EQ(line.back(), ']') << line;
                continue;
            }
            // The first equals sign ends the key, and any later one stays part of the value. The
            // whole key is compared below, so a key such as TryExec is not taken for Exec.
            const auto equals = line.find('=');
            ASSERT_NE(equals, std::string::npos) << line;
            if (line.substr(0, equals) != "Exec") continue;
            ++execs;
            const auto words = desktop_exec_tokens(line.substr(equals + 1));
            ASSERT_TRUE(words.has_value()) << line;
            // The shortest valid command is the program, one option and the file list, as the
            // three checks below expect.
            ASSERT_GE(words->size(), 3u) << line;
            EXPECT_EQ(words->front(), program_path);
            EXPECT_EQ(words->at(1).rfind("--", 0), 0u) << line;
            // %F stands for all selected files and is replaced by several arguments, so it has to
            // be a word of its own.
            EXPECT_EQ(words->back(), "%F");
        }
        // A missing or empty menu file gives no lines at all and would pass the loop unnoticed.
        EXPECT_GT(execs, 0);
    }
}

TEST_F(ShellOption, RemovingLeavesOnlyTheUsersOwnFiles) {
    // Removing entries that were never registered is a success with the usual message, not an
    // error.
    ProgramRun nothing_there = run("--unregister-shell");
    EXPECT_EQ(nothing_there.status, 0) << nothing_there.err;
    EXPECT_EQ(nothing_there.out, "Context menu entries removed.\n");

    ASSERT_EQ(run("--register-shell").status, 0);
    const fs::path own = data_ / "kio/servicemenus/mine.desktop";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // program runs.
    std::ofstream(own) << "[Desktop Entry]\n";
    ProgramRun removed = run("--unregister-shell");
    EXPECT_EQ(removed.status, 0) << removed.err;
    EXPECT_EQ(removed.out, "Context menu entries removed.\n");
    // Files under mime/ are left out of the comparison; of everything else, only the user's own
    // file may remain, although it lies in a folder that the entries share.
    std::vector<std::string> left;
    for (const auto& [path, file] : tree(data_))
        if (path.rfind("mime/", 0) != 0) left.push_back(path);
    EXPECT_EQ(left, std::vector<std::string>{"kio/servicemenus/mine.desktop"});
}

TEST_F(ShellOption, AFailureIsOneErrorLineAndStatusOne) {
    // A file where the entries' first folder must be made.
    fs::create_directories(data_);
    // A plain file named kio makes it impossible to create kio/servicemenus below it.
    std::ofstream(data_ / "kio") << "in the way";
    ProgramRun failed = run("--register-shell");
    EXPECT_EQ(failed.status, 1);
    // The failure must come before any report line, so that stdout does not claim entries that
    // were not written.
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(failed.err.rfind("vantrel-gui: creating ", 0), 0u) << failed.err;
    EXPECT_EQ(std::count(failed.err.begin(), failed.err.end(), '\n'), 1) << failed.err;
}

}  // namespace
}  // namespace vantrel::testing
