#include "core/engine/stream_file_writers.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <fmt/format.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;

PlanEntry file_entry(const std::string& path, size_t size) {
    return PlanEntry{path, EntryKind::File{}, 0644, size, std::nullopt};
}

std::vector<std::byte> bytes_of(const std::string& text) {
    const auto* p = reinterpret_cast<const std::byte*>(text.data());
    return {p, p + text.size()};
}

// Text of a given size that names its path and version.
std::string version_text(const std::string& path, int version, size_t size) {
    std::string text = fmt::format("{} v{}\n", path, version);
    text.resize(size, static_cast<char>('a' + version % 26));
    return text;
}

class StreamFileWritersTest : public ::testing::TestWithParam<unsigned> {};

// Tar lets a path come again, and the later file wins; with several threads
// the later one must not be written first or at the same time.
TEST_P(StreamFileWritersTest, TheLaterFileOfAPathWinsAndEveryFileIsWritten) {
    TempDir dir;
    StreamFileWriters writers(dir.path(), GetParam(), 1 << 20, 16);
    constexpr int paths = 12, versions = 8;
    uint64_t handed = 0;
    for (int p = 0; p < paths; ++p) {
        for (int v = 0; v < versions; ++v) {
            const std::string path = fmt::format("d{}/f{}", p % 3, p);
            const std::string text = version_text(path, v, 20000 + static_cast<size_t>(v * 997));
            handed += text.size();
            ASSERT_TRUE(writers.hand_over(file_entry(path, text.size()), bytes_of(text)));
        }
    }
    ASSERT_TRUE(writers.finish());
    EXPECT_EQ(writers.take_written(), handed);
    for (int p = 0; p < paths; ++p) {
        const std::string path = fmt::format("d{}/f{}", p % 3, p);
        EXPECT_EQ(read_file(dir / path), version_text(path, versions - 1, 20000 + (versions - 1) * 997)) << path;
    }
    for (const auto& e : fs::recursive_directory_iterator(dir.path()))
        EXPECT_EQ(e.path().string().find(".vantrel-part"), std::string::npos) << e.path();
}

// Two files fail (a folder stands at their paths), the later one small and
// so usually first; the failure reported is the earlier file's, with its entry.
TEST_P(StreamFileWritersTest, ReportsTheFirstFailureInHandingOrder) {
    auto size_of = [](int i) -> size_t { return i == 10 ? 3 << 20 : i == 11 ? 10 : 40000; };
    for (int round = 0; round < 5; ++round) {
        TempDir dir;
        fs::create_directories(dir / "f10" / "inside");
        fs::create_directories(dir / "f11" / "inside");
        StreamFileWriters writers(dir.path(), GetParam(), 8 << 20, 8);
        Status handed;
        for (int i = 0; i < 30 && handed; ++i) {
            const std::string path = fmt::format("f{:02}", i);
            const std::string text = version_text(path, 0, size_of(i));
            handed = writers.hand_over(file_entry(path, text.size()), bytes_of(text));
        }
        Status finished = writers.finish();
        ASSERT_FALSE(handed && finished);
        const EngineError& error = handed ? finished.error() : handed.error();
        EXPECT_NE(error.full_text().find("extracting 'f10'"), std::string::npos) << error.full_text();
        for (int i = 0; i < 10; ++i) {
            const std::string path = fmt::format("f{:02}", i);
            EXPECT_EQ(read_file(dir / path), version_text(path, 0, 40000)) << path;
        }
    }
}

// A commit waits, on its own thread, for the files handed over before its
// point while the walk hands over more: it must see those files on disk and
// only a failure among them.
TEST_P(StreamFileWritersTest, FinishFirstWaitsForTheFilesBeforeTheMarkOnly) {
    struct Case {
        int failing;       // a folder stands at this file's path
        bool first_fails;  // the failing file is among those before the mark
    };
    for (const Case c : {Case{5, true}, Case{25, false}}) {
        SCOPED_TRACE(c.failing);
        TempDir dir;
        fs::create_directories(dir / fmt::format("f{:02}", c.failing) / "inside");
        StreamFileWriters writers(dir.path(), GetParam(), 1 << 20, 8);
        auto hand = [&](int from, int to) -> Status {
            for (int i = from; i < to; ++i) {
                const std::string path = fmt::format("f{:02}", i);
                const std::string text = version_text(path, 0, 30000);
                VT_TRY(writers.hand_over(file_entry(path, text.size()), bytes_of(text)));
            }
            return {};
        };
        // A failure shows at the latest in the first call made after it.
        auto failure_text = [](const Status& a, const Status& b) {
            return !a ? a.error().full_text() : !b ? b.error().full_text() : std::string("none");
        };
        const std::string failing_entry = fmt::format("extracting 'f{:02}'", c.failing);
        Status handed_first = hand(0, 20);
        const uint64_t mark = writers.handed();
        Status first;
        std::vector<std::string> not_written;  // when finish_first returns
        std::thread commit([&] {
            first = writers.finish_first(mark);
            for (int i = (c.first_fails ? c.failing : 20); i-- > 0;) {  // the last handed first
                const std::string path = fmt::format("f{:02}", i);
                if (read_file(dir / path) != version_text(path, 0, 30000)) not_written.push_back(path);
            }
        });
        Status handed_later = c.first_fails ? Status{} : hand(20, 40);
        commit.join();

        if (c.first_fails) {
            EXPECT_NE(failure_text(handed_first, first).find(failing_entry), std::string::npos)
                << failure_text(handed_first, first);
        } else {
            ASSERT_TRUE(handed_first && first) << failure_text(handed_first, first);
            const Status finished = handed_later ? writers.finish() : Status{};
            EXPECT_NE(failure_text(handed_later, finished).find(failing_entry), std::string::npos)
                << failure_text(handed_later, finished);
        }
        EXPECT_TRUE(not_written.empty()) << not_written.front();
    }
}

INSTANTIATE_TEST_SUITE_P(Threads, StreamFileWritersTest, ::testing::Values(0u, 4u));

}  // namespace
}  // namespace vantrel
