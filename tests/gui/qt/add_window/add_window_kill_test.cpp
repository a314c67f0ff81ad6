// vantrel-gui --add-zip and --add-7z (offscreen) killed with SIGKILL at
// seeded moments of a real creation: afterwards the folder holds the source
// and, only when the creation had completed, a whole archive under its name;
// never a partial archive, nor a temporary file.
//
// VANTREL_CRASH_POINTS sets how many kills are made per format (3 by
// default); VANTREL_CRASH_SEED fixes the seed, which a failure prints.
#include "cli/program_fixture.h"
#include "support/test_data.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

namespace vantrel::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

int env_number(const char* name, int fallback) {
    const char* text = std::getenv(name);
    return text && *text ? std::atoi(text) : fallback;
}

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().native());
    std::sort(names.begin(), names.end());
    return names;
}

// Whether the process has a file open in `folder` besides `source`: the
// archive it writes, unnamed or named, from the creation's start to its end.
bool writes_into(pid_t pid, const fs::path& folder, const fs::path& source) {
    const fs::path real_folder = fs::canonical(folder);
    const fs::path real_source = fs::canonical(source);
    std::error_code ec;
    for (const auto& fd : fs::directory_iterator(fmt::format("/proc/{}/fd", pid), ec)) {
        std::error_code link_ec;
        const fs::path target = fs::read_symlink(fd.path(), link_ec);
        if (!link_ec && target.parent_path() == real_folder && target != real_source) return true;
    }
    return false;
}

// The program's error output once it is made to end, for a failure message.
std::string ended(BackgroundProgram& run) {
    run.send(SIGKILL);
    return run.wait().err;
}

bool wait_for(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto end = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

struct Format {
    const char* option;
    const char* extension;
    size_t source_size;  // enough for a creation of about a second
};

class AddWindowKill : public ::testing::Test {
protected:
    std::unique_ptr<BackgroundProgram> start(const Format& format) {
        std::vector<std::string> environment = {
            "HOME=" + (scratch_ / "home").string(),
            "XDG_CONFIG_HOME=" + (scratch_ / "config").string(),
            "XDG_RUNTIME_DIR=" + runtime_.string(),
            "XDG_DATA_HOME=" + (scratch_ / "data").string(),
        };
        return std::make_unique<BackgroundProgram>(ProgramStart{
            {format.option, source_.string()}, scratch_.path(), environment, {}, program().parent_path() / "vantrel-gui"});
    }

    TempDir scratch_;
    fs::path folder_ = scratch_ / "files";
    fs::path source_ = folder_ / "data.txt";
    fs::path runtime_ = scratch_ / "runtime";
};

TEST_F(AddWindowKill, AKilledCreationLeavesNoPartialArchive) {
    fs::create_directories(folder_);
    fs::create_directories(runtime_);
    fs::permissions(runtime_, fs::perms::owner_all);
    const int points = env_number("VANTREL_CRASH_POINTS", 3);
    const unsigned seed = static_cast<unsigned>(env_number("VANTREL_CRASH_SEED", static_cast<int>(std::random_device{}())));
    SCOPED_TRACE(::testing::Message() << "VANTREL_CRASH_SEED=" << seed);
    std::mt19937 random(seed);

    for (const Format& format : {Format{"--add-zip", "zip", 64u << 20}, Format{"--add-7z", "7z", 1u << 20}}) {
        SCOPED_TRACE(format.option);
        write_file(source_, text_data(format.source_size, 7));
        const fs::path archive = folder_ / ("data." + std::string(format.extension));
        const std::vector<std::string> before = names_in(folder_);
        std::vector<std::string> made = before;
        made.push_back(archive.filename().native());
        std::sort(made.begin(), made.end());

        // One whole run times the creation, from the archive file's creation to its name.
        Clock::duration creation;
        {
            auto run = start(format);
            ASSERT_TRUE(wait_for([&] { return writes_into(run->pid(), folder_, source_); })) << ended(*run);
            const auto began = Clock::now();
            ASSERT_TRUE(wait_for([&] { return fs::exists(archive); })) << ended(*run);
            creation = Clock::now() - began;
            run->send(SIGKILL);
            run->wait();
            ASSERT_EQ(names_in(folder_), made);
            EXPECT_EQ(run_command("7z t " + shell_quoted(archive.string()) + " >/dev/null"), 0);
            fs::remove(archive);
        }

        // Kills spread over the creation, a few landing after its end.
        std::uniform_int_distribution<long> moment(0, std::chrono::duration_cast<std::chrono::microseconds>(creation).count() * 5 / 4);
        for (int point = 0; point < points; ++point) {
            const auto after = std::chrono::microseconds(moment(random));
            SCOPED_TRACE(::testing::Message() << "killed " << after.count() << " us into the creation");
            auto run = start(format);
            ASSERT_TRUE(wait_for([&] { return writes_into(run->pid(), folder_, source_); })) << ended(*run);
            std::this_thread::sleep_for(after);
            run->send(SIGKILL);
            EXPECT_EQ(run->wait().status, 128 + SIGKILL);
            const std::vector<std::string> left = names_in(folder_);
            if (left == made) {
                EXPECT_EQ(run_command("7z t " + shell_quoted(archive.string()) + " >/dev/null"), 0);
                fs::remove(archive);
            } else {
                EXPECT_EQ(left, before);
            }
        }
    }
}

}  // namespace
}  // namespace vantrel::testing
