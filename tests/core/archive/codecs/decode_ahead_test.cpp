#include "core/archive/codecs/decode_ahead.h"

#include "core/archive/codecs/ahead_memory.h"
#include "core/archive/tarxz/ahead_unit_source.h"
#include "core/archive/tarxz/tar_xz_format.h"
#include "core/archive/tarzst/tar_zst_format.h"
#include "tests/core/archive/tarxz/tar_walk_transcript.h"

#include <tbb/task_arena.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using namespace vantrel::testing;

TEST(DecodeAhead, HandsUnitsOverInOrderWithinItsWindow) {
    constexpr uint64_t count = 40;
    const size_t window = DecodeAhead::max_window_for(4);
    std::mutex mutex;
    uint64_t taken = 0;
    uint64_t furthest = 0;  // the highest unit started
    bool beyond_window = false;
    tbb::task_arena arena(4);
    arena.execute([&] {
        DecodeAhead ahead(count, [&](uint64_t i, size_t, const std::atomic<bool>&, std::vector<std::byte>& out) {
            {
                std::lock_guard lock(mutex);
                furthest = std::max(furthest, i);
                if (i >= taken + window) beyond_window = true;
            }
            // Later units finish first, so order comes from the helper alone.
            std::this_thread::sleep_for(std::chrono::milliseconds((count - i) % 5));
            if (i == 7) return false;
            out.assign(i, std::byte{static_cast<unsigned char>(i)});
            return true;
        });
        for (uint64_t i = 0; i < count; ++i) {
            std::optional<std::vector<std::byte>> unit = ahead.take();
            {
                std::lock_guard lock(mutex);
                ++taken;
            }
            if (i == 7) {
                EXPECT_FALSE(unit);
                continue;
            }
            ASSERT_TRUE(unit) << i;
            ASSERT_EQ(unit->size(), i);
            if (i > 0) {
                EXPECT_EQ(unit->front(), std::byte{static_cast<unsigned char>(i)});
            }
            ahead.recycle(std::move(*unit));
        }
        EXPECT_FALSE(ahead.take());
    });
    EXPECT_FALSE(beyond_window);
    EXPECT_EQ(furthest, count - 1);
}

// The units queued while none is taken: as many as their room fits in the
// budget, never fewer than the least window nor more than the most, which
// grows with the units let wait behind each thread.
TEST(DecodeAhead, QueuesUnitsByTheRoomTheirOutputNeeds) {
    constexpr unsigned threads = 4;
    constexpr uint64_t count = 100;
    const size_t least = DecodeAhead::min_window_for(threads);
    const size_t most = DecodeAhead::max_window_for(threads);
    const size_t deepest = DecodeAhead::max_window_for(threads, 3);
    ASSERT_LT(least, most);
    ASSERT_LT(most, deepest);
    constexpr size_t mib = size_t{1} << 20;
    auto fitting = [&](size_t room, unsigned waiting) {
        return std::max(least, DecodeAhead::in_flight_budget(room, threads, waiting) / room);
    };
    const struct {
        const char* name;
        std::optional<uint64_t> size;  // what the layout tells of every unit
        bool first_done;               // unit 0 decodes at once, its output small
        unsigned waiting;
        size_t queued;
        size_t window;
    } cases[] = {
        {"sizes unknown, no output yet", std::nullopt, false, 1, least, least},
        {"sizes unknown, a small output seen", std::nullopt, true, 1, most, most},
        {"small units", 4096, false, 1, most, least},
        {"small units, three waiting behind each thread", 4096, false, 3, deepest, least},
        {"sizes unknown, three waiting, a small output seen", std::nullopt, true, 3, fitting(4 * mib, 3),
         fitting(4 * mib, 3)},
        {"large units", 24 * mib, false, 1, fitting(24 * mib, 1), least},
        {"large units, three waiting", 24 * mib, false, 3, fitting(24 * mib, 3), least},
        {"units beyond the limit", 128 * mib, false, 1, least, least},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> release{false};
        tbb::task_arena arena(threads);
        arena.execute([&] {
            DecodeAhead ahead(
                count,
                [&](uint64_t i, size_t limit, const std::atomic<bool>& stop, std::vector<std::byte>& out) {
                    if (!(c.first_done && i == 0)) {
                        while (!release.load() && !stop.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    }
                    if (stop.load()) return false;
                    out.assign(std::min<size_t>(limit, 16), std::byte{static_cast<unsigned char>(i)});
                    return true;
                },
                [&](uint64_t) { return c.size; }, c.waiting);
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (ahead.in_flight() < c.queued && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_EQ(ahead.in_flight(), c.queued);
            EXPECT_EQ(ahead.window(), c.window);
            release.store(true);
            // Every unit still comes, whole and in order, as room is given back.
            for (uint64_t i = 0; i < count; ++i) {
                std::optional<std::vector<std::byte>> unit = ahead.take();
                ASSERT_TRUE(unit) << i;
                ASSERT_FALSE(unit->empty()) << i;
                EXPECT_EQ(unit->front(), std::byte{static_cast<unsigned char>(i)}) << i;
            }
            EXPECT_FALSE(ahead.take());
        });
    }
}

// The budget follows the workers and the unit size: room for a unit on every
// thread and the one the reader waits for wherever the memory cap allows it,
// never more than the window can fill nor beyond the cap.
TEST(DecodeAhead, BudgetGivesEachWorkerAUnitOfRoomWithinTheCap) {
    constexpr size_t kib = size_t{1} << 10;
    constexpr size_t mib = size_t{1} << 20;
    const uint64_t cap = ahead_memory_cap();
    const unsigned processors[] = {1, 2, 4, 15, 64};
    const size_t rooms[] = {4 * kib, 900 * kib, 4 * mib, 12 * mib, 24 * mib, DecodeAhead::unit_limit};
    for (unsigned p : processors) {
        for (size_t room : rooms) {
            SCOPED_TRACE(std::to_string(p) + " threads, units of " + std::to_string(room) + " bytes");
            const uint64_t budget = DecodeAhead::in_flight_budget(room, p);
            EXPECT_LE(budget, cap);
            EXPECT_LE(budget, uint64_t{DecodeAhead::max_window_for(p)} * room);
            if (uint64_t{p + 1} * room <= cap) {
                EXPECT_GE(budget, uint64_t{p + 1} * room);
            }
        }
    }
}

// A unit of unknown size gets all a unit may hold until outputs are known,
// then a margin over them: one far larger than the units before it is given
// back for the reader to decode, never cut short, and the rest still come.
TEST(DecodeAhead, AUnitBeyondItsRoomIsGivenBackWhole) {
    constexpr uint64_t count = 60;
    constexpr size_t small = 1024;
    constexpr size_t large = size_t{6} << 20;
    const struct {
        uint64_t large_unit;
        bool given_back;
    } cases[] = {{0, false}, {40, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.large_unit);
        tbb::task_arena(4).execute([&] {
            DecodeAhead ahead(count, [&](uint64_t i, size_t limit, const std::atomic<bool>&, std::vector<std::byte>& out) {
                size_t n = i == c.large_unit ? large : small;
                if (n > limit) return false;
                out.assign(n, std::byte{static_cast<unsigned char>(i)});
                return true;
            });
            for (uint64_t i = 0; i < count; ++i) {
                std::optional<std::vector<std::byte>> unit = ahead.take();
                if (i == c.large_unit && c.given_back) {
                    EXPECT_FALSE(unit);
                    continue;
                }
                ASSERT_TRUE(unit) << i;
                EXPECT_EQ(unit->size(), i == c.large_unit ? large : small) << i;
                EXPECT_EQ(unit->back(), std::byte{static_cast<unsigned char>(i)}) << i;
            }
        });
    }
}

// Two processors give the pool one thread: while it decodes the unit the
// reader waits for, the reader decodes the next one, so both decode at once.
// Unit 0 here finishes only once unit 1 was decoded (or after a timeout).
TEST(DecodeAhead, TheReaderDecodesALaterUnitWhileThePoolDecodesTheOneItWaitsFor) {
    tbb::task_arena arena(2);
    std::atomic<bool> first_began{false};
    std::atomic<bool> second_done{false};
    std::atomic<bool> first_saw_second{false};
    arena.execute([&] {
        DecodeAhead ahead(3, [&](uint64_t i, size_t, const std::atomic<bool>& stop, std::vector<std::byte>& out) {
            if (i == 0) {
                first_began = true;
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                while (!second_done.load() && !stop.load() && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                first_saw_second = second_done.load();
            }
            if (i == 1) second_done = true;
            out.assign(1, std::byte{static_cast<unsigned char>(i)});
            return true;
        });
        // Before the first take only the pool's thread decodes, so unit 0 is its own.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!first_began.load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        for (uint64_t i = 0; i < 3; ++i) {
            std::optional<std::vector<std::byte>> unit = ahead.take();
            ASSERT_TRUE(unit) << i;
            EXPECT_EQ(unit->front(), std::byte{static_cast<unsigned char>(i)}) << i;
        }
        EXPECT_FALSE(ahead.take());
    });
    EXPECT_TRUE(first_saw_second.load());
}

TEST(DecodeAhead, StopsUnitsInProgressWhenDropped) {
    tbb::task_arena arena(4);
    std::atomic<int> finished{0};
    auto started = std::chrono::steady_clock::now();
    arena.execute([&] {
        DecodeAhead ahead(100, [&](uint64_t, size_t, const std::atomic<bool>& stop, std::vector<std::byte>&) {
            while (!stop.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ++finished;
            return false;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    });
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_LE(finished.load(), static_cast<int>(DecodeAhead::max_window_for(4)));
}

// The walk looks at a unit's bytes where they were decoded: they must stay
// as they are until its next call, while the pool decodes later units into
// the buffers given back, and come out as read() gives them, points and all.
TEST(AheadUnitSource, ViewedBytesHoldUntilTheNextCall) {
    constexpr uint64_t count = 30;
    auto unit_size = [](uint64_t i) -> size_t { return i % 5 == 2 ? 0 : 40000 + 1000 * (i % 7); };
    auto expected = [](uint64_t i, size_t at) { return std::byte{static_cast<unsigned char>(i * 7 + at)}; };
    auto units = [&] {
        AheadUnits u;
        u.count = count;
        u.start = [](uint64_t i) { return 1000 * i; };
        u.decode = [&](uint64_t i, size_t, const std::atomic<bool>&, std::vector<std::byte>& out) {
            out.resize(unit_size(i));
            for (size_t at = 0; at < out.size(); ++at) out[at] = expected(i, at);
            return true;
        };
        u.sequential = [](uint64_t) -> std::unique_ptr<UnitDecompressor> { return nullptr; };
        return u;
    };
    tbb::task_arena arena(4);
    arena.execute([&] {
        std::unique_ptr<UnitDecompressor> viewed = decode_units_ahead(units());
        std::unique_ptr<UnitDecompressor> read = decode_units_ahead(units());
        std::vector<std::byte> scratch(15000), copy(15000);
        uint64_t unit = 0;
        size_t at = 0;
        for (;;) {
            Result<std::span<const std::byte>> bytes = viewed->view(scratch);
            ASSERT_TRUE(bytes) << bytes.error().full_text();
            Result<size_t> got = read->read(copy);
            ASSERT_TRUE(got) << got.error().full_text();
            ASSERT_EQ(bytes->size(), *got);
            ASSERT_EQ(viewed->at_resume_point(), read->at_resume_point());
            if (bytes->empty()) break;
            // Time for the pool to reuse whatever was given back.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            while (at == unit_size(unit)) {
                ++unit;
                at = 0;
            }
            for (size_t k = 0; k < bytes->size(); ++k, ++at)
                ASSERT_EQ((*bytes)[k], expected(unit, at)) << "unit " << unit << " byte " << at;
            EXPECT_TRUE(std::equal(bytes->begin(), bytes->end(), copy.begin()));
            EXPECT_EQ(viewed->at_resume_point(), at == unit_size(unit) && unit + 1 < count) << unit;
        }
        EXPECT_EQ(unit, count - 1);
    });
}

// What a walk delivered up to its end or its error.
struct WalkUntilError {
    std::string transcript;
    std::vector<uint64_t> points;  // bit offsets of the points taken
    std::string error;
};

WalkUntilError walk_until_error(const TarStreamOpener& opener) {
    WalkUntilError w;
    Result<std::unique_ptr<TarWalker>> walker = opener.open_walker(std::nullopt);
    if (!walker) {
        w.error = walker.error().full_text();
        return w;
    }
    for (;;) {
        Result<TarEvent> event = (*walker)->next_event(1 << 20);
        if (!event) {
            w.error = event.error().full_text();
            return w;
        }
        if (auto* h = std::get_if<TarEvent::Header>(&event->value)) {
            w.transcript += "\n[" + h->entry.path.string() + "]\n";
        } else if (auto* d = std::get_if<TarEvent::Data>(&event->value)) {
            w.transcript.append(reinterpret_cast<const char*>(d->bytes.data()), d->bytes.size());
        } else if (event->is<TarEvent::Point>()) {
            Result<TarResumePoint> point = (*walker)->resume_point();
            if (point) w.points.push_back(point->bit);
        } else if (event->is<TarEvent::End>()) {
            return w;
        }
    }
}

std::string file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class DamagedUnitTest : public CompressedTarTest {};

// A damaged block or frame in the middle of the stream: decoding ahead on
// the pool must refuse it with the sequential decoder's words, after the
// same bytes and resume points, and leave the archive as it was.
TEST_F(DamagedUnitTest, ReportedAsASequentialDecodeReportsIt) {
    using Plan = std::function<Result<OpenedArchive>(const fs::path&)>;
    Plan xz = [this](const fs::path& p) { return plan_tar_xz(open(p), std::nullopt); };
    Plan zst = [this](const fs::path& p) { return plan_tar_zst(open(p), std::nullopt); };
    auto xz_block = [](const OpenedArchive& o, size_t i) -> const XzBlock& {
        return dynamic_cast<const TarXzFormat&>(*o.reader).index().streams.at(0).blocks.at(i);
    };
    auto zst_frame = [](const OpenedArchive& o, size_t i) -> const ZstdFrame& {
        return dynamic_cast<const TarZstFormat&>(*o.reader).frames().frames.at(i);
    };
    const char* xz_command = "xz -1 --block-size=256KiB -c TAR > OUT";
    const char* zst_command =
        "cd $(dirname OUT) && rm -f piece.* && split -b 300K TAR piece. && for p in piece.*; do zstd -q -c $p; done "
        "> OUT";
    const struct {
        std::string name;
        const char* command;
        Plan plan;
        std::function<uint64_t(const OpenedArchive&)> offset;  // the byte to flip
        std::string text;  // expected within the refusal
    } cases[] = {
        {"data.tar.xz", xz_command, xz,
         [&](const OpenedArchive& o) { return xz_block(o, 3).data_start + xz_block(o, 3).compressed_size / 2; },
         "the archive's block 4"},
        {"check.tar.xz", xz_command, xz, [&](const OpenedArchive& o) { return xz_block(o, 3).check_offset + 1; },
         "the archive's block 4 fails its CRC-64 check; it is damaged"},
        {"data.tar.zst", zst_command, zst,
         [&](const OpenedArchive& o) { return (zst_frame(o, 3).start + zst_frame(o, 3).end) / 2; }, "zstd frame 4"},
        {"sum.tar.zst", zst_command, zst, [&](const OpenedArchive& o) { return zst_frame(o, 3).end - 2; },
         "zstd frame 4; the archive is damaged: Restored data doesn't match checksum"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path archive = make(c.name, c.command);
        Result<OpenedArchive> sound = c.plan(archive);
        ASSERT_TRUE(sound) << sound.error().full_text();
        flip_byte(archive, c.offset(*sound));
        const std::string before = file_bytes(archive);

        Result<OpenedArchive> damaged_plan = c.plan(archive);
        ASSERT_FALSE(damaged_plan);
        EXPECT_TRUE(damaged_plan.error().is(ErrorKind::Damaged));
        const std::string text = damaged_plan.error().full_text();
        EXPECT_EQ(text.rfind("checking " + c.name + " (nothing was changed): ", 0), 0u) << text;
        EXPECT_NE(text.find(c.text), std::string::npos) << text;
        EXPECT_TRUE(file_bytes(archive) == before);

        // The walk over the sound plan's layout, one thread against several.
        const TarStreamOpener& opener = *sound->reader->as_tar_stream();
        WalkUntilError sequential, parallel;
        tbb::task_arena(1).execute([&] { sequential = walk_until_error(opener); });
        tbb::task_arena(4).execute([&] { parallel = walk_until_error(opener); });
        EXPECT_FALSE(sequential.error.empty());
        EXPECT_EQ(parallel.error, sequential.error);
        EXPECT_EQ(parallel.points, sequential.points);
        EXPECT_TRUE(parallel.transcript == sequential.transcript)
            << parallel.transcript.size() << " bytes against " << sequential.transcript.size();
        std::string one_thread;
        tbb::task_arena(1).execute([&] {
            Result<OpenedArchive> plan = c.plan(archive);
            one_thread = plan ? "planned" : plan.error().full_text();
        });
        EXPECT_EQ(one_thread, text);
        EXPECT_TRUE(file_bytes(archive) == before);
    }
}

}  // namespace
}  // namespace vantrel
