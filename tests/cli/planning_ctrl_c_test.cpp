// Ctrl+C while `vantrel extract` still reads a tar.gz to plan it: the program
// ends soon after with the status of a stop by Ctrl+C, the archive as it was,
// and neither a journal nor a destination folder beside it.
#include "cli/program_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The bytes the process has read so far (its reads use positions, so the
// file's own offset does not move).
uint64_t bytes_read(pid_t pid) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return 0;
}

TEST(PlanningCtrlC, StopsTheReadingOfATarGzSoon) {
    testing::TempDir dir;
    for (const char* name : {"work", "scratch", "home"}) fs::create_directories(dir / name);
    // 400 MB of text lines streamed into the tar and the compressor: seconds of reading to plan.
    const fs::path maker = dir / "make.py";
    testing::write_file(maker,
                        "import io, sys, tarfile\n"
                        "size = 400_000_000\n"
                        "line = b''.join(b'%07d a line of text that the planning reads\\n' % i for i in range(20000))\n"
                        "class Text(io.RawIOBase):\n"
                        "    left = size\n"
                        "    def readable(self): return True\n"
                        "    def readinto(self, buf):\n"
                        "        n = min(len(buf), self.left, len(line)); buf[:n] = line[:n]; self.left -= n\n"
                        "        return n\n"
                        "with tarfile.open(fileobj=sys.stdout.buffer, mode='w|', format=tarfile.GNU_FORMAT) as tar:\n"
                        "    info = tarfile.TarInfo('text/long.txt'); info.size = size\n"
                        "    tar.addfile(info, io.BufferedReader(Text(), 1 << 20))\n");
    const fs::path archive = dir / "work/long.tar.gz";
    ASSERT_EQ(testing::run_command("python3 " + testing::shell_quoted(maker.string()) + " | gzip -1 >" +
                                   testing::shell_quoted(archive.string())),
              0);
    const std::string before = testing::read_file(archive);

    testing::BackgroundProgram program(testing::ProgramStart{
        {"extract", "-y", "long.tar.gz"},
        dir / "scratch",
        {"HOME=" + (dir / "home").string(), "XDG_STATE_HOME=" + (dir / "home/state").string()},
        dir / "work"});
    // Early in the planning: its first MiBs are read.
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (bytes_read(program.pid()) < (2u << 20) && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const uint64_t read_then = bytes_read(program.pid());
    ASSERT_GE(read_then, 2u << 20) << "the reading never began";
    const Clock::time_point sent = Clock::now();
    program.send(SIGINT);
    const testing::ProgramRun run = program.wait();
    const double took_ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
    std::printf("Ctrl+C at %llu of %llu bytes read: the program ended %.1f ms later\n",
                static_cast<unsigned long long>(read_then), static_cast<unsigned long long>(before.size()), took_ms);

    EXPECT_EQ(run.status, 130) << run.out << run.err;
    EXPECT_LT(took_ms, 1000.0);
    EXPECT_TRUE(testing::read_file(archive) == before) << "the archive changed";
    std::vector<std::string> left;
    for (const auto& item : fs::directory_iterator(dir / "work")) left.push_back(item.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"long.tar.gz"});
}

}  // namespace
}  // namespace vantrel
