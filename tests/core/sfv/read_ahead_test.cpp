/*
 * Reads a file through `ReadAhead`, whose several readers fetch pieces in parallel while `next`
 * hands them out in file order. An empty piece marks the end, and a failed read surfaces at its
 * own position. The tests compare the joined pieces with known contents, inject a read error, and
 * destroy the object while readers are still busy.
 */
#include "core/sfv/read_ahead.h"

#include "platform/fault.h"
#include "platform/file.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace vantrel {
namespace {

using testing::TempDir;
using testing::write_file;

constexpr size_t piece = 4096;

// Adding `i / piece` makes neighbouring pieces differ. Without it each piece would be identical,
// since 4096 * 131 is a multiple of 256, and pieces delivered in the wrong order would go
// unnoticed.
std::string pattern(size_t size) {
    std::string out(size, '\0');
    for (size_t i = 0; i < size; ++i) out[i] = static_cast<char>((i * 131 + i / piece) & 0xff);
    return out;
}

std::string text_of(std::span<const std::byte> bytes) {
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

platform::File open_file(const std::filesystem::path& path) {
    auto file = platform::File::open_read_following(path);
    EXPECT_TRUE(file.ok());
    return std::move(file).value();
}

TEST(ReadAhead, HandsOutEveryPieceInOrderThenTheEnd) {
    TempDir dir;
    // Covers the empty file, both sides of a piece boundary, and files of many more pieces than
    // the 5 passed below, with and without a short last piece.
    for (size_t size : {size_t{0}, size_t{1}, piece - 1, piece, piece + 1, 37 * piece + 5, 40 * piece}) {
        const std::string bytes = pattern(size);
        write_file(dir / "f", bytes);
        platform::File file = open_file(dir / "f");
        for (size_t readers : {1, 3}) {
            ReadAhead pieces(file, piece, 5, readers);
            std::string got;
            for (;;) {
                auto next = pieces.next();
                ASSERT_TRUE(next.ok()) << next.error().full_text();
                if (next->empty()) break;
                // Only the last piece may be short.
                ASSERT_EQ(got.size() % piece, 0u) << size;
                got += text_of(*next);
            }
            EXPECT_EQ(got, bytes) << size << " bytes, " << readers << " readers";
            // Asking again past the end stays at the end.
            auto after = pieces.next();
            ASSERT_TRUE(after.ok());
            EXPECT_TRUE(after->empty());
        }
    }
}

TEST(ReadAhead, AFailedReadArrivesInItsPlace) {
    TempDir dir;
    const std::string bytes = pattern(30 * piece);
    write_file(dir / "f", bytes);
    platform::File file = open_file(dir / "f");
    for (int nth : {1, 7}) {
        // Declared before `pieces`, so it is destroyed after it: the fault stays in force until
        // the readers have ended.
        platform::ScopedFault fault("read", EIO, nth);
        ReadAhead pieces(file, piece, 4, 3);
        std::string got;
        for (;;) {
            auto next = pieces.next();
            if (!next) {
                EXPECT_EQ(next.error().sys_code(), EIO);
                break;
            }
            ASSERT_FALSE(next->empty()) << "the end came before the failed read";
            got += text_of(*next);
        }
        // Everything before the failed piece is intact; which piece failed depends on the readers' race.
        EXPECT_LT(got.size(), bytes.size());
        EXPECT_EQ(got, bytes.substr(0, got.size()));
    }
}

TEST(ReadAhead, StoppingEarlyEndsTheReaders) {
    TempDir dir;
    write_file(dir / "f", pattern(64 * piece));
    platform::File file = open_file(dir / "f");
    { ReadAhead unused(file, piece, 4, 3); }
    // Declared after `file` and therefore destroyed first, so the readers are finished before the
    // file they read is closed. Only one of 64 pieces is taken.
    ReadAhead pieces(file, piece, 4, 3);
    auto first = pieces.next();
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(first->size(), piece);
    // Leaving with readers waiting for a free slot must not hang.
}

}  // namespace
}  // namespace vantrel
