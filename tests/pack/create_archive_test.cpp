// Archive creation around the writers: the walk's order and what it skips,
// the refusals made before the disk is touched, the destination's name,
// stop and progress.
#include "core/shown_text.h"
#include "pack/archive_file.h"
#include "pack/create_archive.h"
#include "pack/parallel_deflate.h"
#include "platform/fault.h"
#include "pack/source_walk.h"
#include "pack/write_archive.h"
#include "tests/pack/pack_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace vantrel::testing {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> walked_names(const std::vector<fs::path>& sources) {
    std::vector<PackEntry> entries;
    for (const auto& source : sources) {
        auto status = walk_source(source, *source_name(source), std::nullopt, entries);
        EXPECT_TRUE(status) << status.error().full_text();
    }
    std::vector<std::string> names;
    for (const auto& entry : entries) names.push_back(entry.name);
    return names;
}

void make_socket(const fs::path& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

TEST(SourceWalk, OrderAndSkippedItems) {
    TempDir dir;
    write_file(dir / "report.pdf", "r");
    fs::create_directories(dir / "photos" / "old");
    write_file(dir / "photos" / "b.jpg", "b");
    write_file(dir / "photos" / "A.jpg", "a");
    fs::create_directories(dir / "x" / "a");
    write_file(dir / "x" / "B.txt", "");
    write_file(dir / "x" / "a.txt", "");
    fs::create_directories(dir / "p");
    for (const char* name : {"abc", "ab.txt", "ab"}) write_file(dir / "p" / name, "");
    fs::create_directories(dir / "special");
    write_file(dir / "special" / "file", "f");
    fs::create_symlink(dir / "report.pdf", dir / "special" / "link-to-file");
    fs::create_directory_symlink(dir / "photos", dir / "special" / "link-to-folder");
    ASSERT_EQ(::mkfifo((dir / "special" / "fifo").c_str(), 0600), 0);
    make_socket(dir / "special" / "socket");

    struct Case {
        std::vector<fs::path> sources;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {{dir / "report.pdf", dir / "photos"}, {"report.pdf", "photos", "photos/A.jpg", "photos/b.jpg", "photos/old"}},
        {{dir / "x"}, {"x", "x/B.txt", "x/a", "x/a.txt"}},
        {{dir / "p"}, {"p", "p/ab", "p/ab.txt", "p/abc"}},
        {{dir / "special"}, {"special", "special/file"}},
        {{dir / "photos/"}, {"photos", "photos/A.jpg", "photos/b.jpg", "photos/old"}},
    };
    for (const Case& c : cases) EXPECT_EQ(walked_names(c.sources), c.names);
}

TEST(SourceWalk, InvalidUtf8NameKeepsItsBytes) {
    TempDir dir;
    fs::create_directory(dir / "f");
    const fs::path odd = dir / "f" / std::string("caf\xFF.txt");
    write_file(odd, "data");
    write_file(dir / "f" / "caf\xFE.txt", "other");
    std::vector<PackEntry> entries;
    ASSERT_TRUE(walk_source(dir / "f", "f", std::nullopt, entries));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1].name, "f/caf\xFE.txt");
    EXPECT_EQ(entries[2].name, "f/caf\xFF.txt");
    EXPECT_EQ(entries[2].source, odd);
}

// A link or FIFO swapped in after the walk is never followed or opened for
// reading: every writer opens its sources without following links and
// checks the opened file.
TEST(CreateArchive, ItemsSwappedInAfterTheWalkAreRefused) {
    TempDir dir;
    write_file(dir / "secret", "not for the archive");
    for (PackFormat format : {PackFormat::Zip, PackFormat::SevenZ, PackFormat::TarGz}) {
        SCOPED_TRACE(pack_extension(format));
        struct Swap {
            const char* what;
            void (*make)(const fs::path& at, const fs::path& secret);
        };
        const Swap swaps[] = {
            {"link", [](const fs::path& at, const fs::path& secret) { fs::create_symlink(secret, at); }},
            {"fifo", [](const fs::path& at, const fs::path&) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
        };
        for (const Swap& swap : swaps) {
            SCOPED_TRACE(swap.what);
            const fs::path source = dir / "item";
            write_file(source, "walked");
            std::vector<PackEntry> entries;
            ASSERT_TRUE(walk_source(source, "item", std::nullopt, entries));
            fs::remove(source);
            swap.make(source, dir / "secret");
            std::atomic<bool> stop{false};
            auto out = ArchiveFile::create_new(dir / "out.bin", format);
            ASSERT_TRUE(out);
            auto written = write_archive(entries, 6, *out, PackOptions{stop, {}, 6, format}, {});
            ASSERT_FALSE(written);
            EXPECT_EQ(written.error().context().back(), "reading " + source.string());
            out->remove_created();
            fs::remove(source);
        }
    }
}

TEST(CreateArchive, RefusalsLeaveTheDiskUntouched) {
    TempDir dir;
    fs::create_directories(dir / "hollow" / "inner");
    fs::create_symlink(dir / "hollow", dir / "link");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    write_file(dir / "file", "x");
    struct Case {
        std::vector<fs::path> sources;
        PackFormat format;
        std::string password;
        std::string error;
    };
    std::vector<Case> cases = {
        {{}, PackFormat::TarGz, "secret", "tar.gz archives cannot be locked with a password"},
        {{dir / "file"}, PackFormat::TarZst, "secret", "tar.zst archives cannot be locked with a password"},
        {{dir / "hollow"}, PackFormat::Zip, "", "there is nothing to add"},
        {{dir / "link"}, PackFormat::SevenZ, "", "there is nothing to add"},
        {{dir / "fifo"}, PackFormat::TarGz, "", "there is nothing to add"},
        {{"/"}, PackFormat::Zip, "", "/ has no name"},
        {{dir / "hollow" / ".."}, PackFormat::Zip, "", (dir / "hollow" / "..").string() + " has no name"},
    };
    // 7z keeps the byte 0xFF as U+EFFF, which the next name spells in UTF-8.
    fs::create_directories(dir / "twins");
    write_file(dir / "twins" / "e-\xFF", "byte");
    write_file(dir / "twins" / "e-\xEE\xBF\xBF", "private-use letter");
    cases.push_back({{dir / "twins"}, PackFormat::SevenZ, "",
                     path_text(dir / "twins" / "e-\xFF") + " cannot be stored in a 7z archive: its name is not UTF-8, "
                     "and 7z would give it the name of " + (dir / "twins" / "e-\xEE\xBF\xBF").string()});
    for (const Case& c : cases) {
        auto destination = dir / "made" / "archive.out";
        auto made = pack(c.sources, destination, c.format, 6, c.password);
        ASSERT_FALSE(made);
        EXPECT_EQ(made.error().full_text(), c.error);
        EXPECT_FALSE(fs::exists(dir / "made"));
    }
    // An empty password is no password.
    EXPECT_TRUE(pack({dir / "file"}, dir / "plain.tar.zst", PackFormat::TarZst, 6, ""));
}

TEST(CreateArchive, TheArchiveIsNotStoredInsideItself) {
    TempDir dir;
    fs::create_directories(dir / "src" / "sub");
    write_file(dir / "src" / "a.txt", "a");
    write_file(dir / "src" / "sub" / "out.zip", "same name, other folder");
    auto made = pack({dir / "src"}, dir / "src" / "out.zip", PackFormat::Zip);
    ASSERT_TRUE(made) << made.error().full_text();
    EXPECT_EQ(made->files, 2u);
    const std::string listing = command_output("unzip -Z1 " + shell_word(dir / "src" / "out.zip"));
    EXPECT_EQ(listing, "src/\nsrc/a.txt\nsrc/sub/\nsrc/sub/out.zip\n");

    // A file already at the destination keeps its bytes, is left out, and the archive takes the next name.
    write_file(dir / "src" / "again.zip", "not mine");
    made = pack({dir / "src"}, dir / "src" / "again.zip", PackFormat::Zip);
    ASSERT_TRUE(made) << made.error().full_text();
    EXPECT_EQ(made->archive_path, dir / "src" / "again (2).zip");
    EXPECT_EQ(read_file(dir / "src" / "again.zip"), "not mine");
    EXPECT_EQ(command_output("unzip -Z1 " + shell_word(made->archive_path) + " | grep -c again"), "0\n");
}

TEST(CreateArchive, TakenNamesAreNeverTruncatedOrFollowed) {
    TempDir dir;
    write_file(dir / "notes.txt", "n");
    write_file(dir / "photos.zip", "first");
    write_file(dir / "photos (2).zip", "second");
    fs::create_symlink(dir / "nowhere" / "target.7z", dir / "dangling.7z");
    EXPECT_EQ(unique_archive_path(dir.path(), "photos", "zip"), dir / "photos (3).zip");
    EXPECT_EQ(unique_archive_path(dir.path(), "dangling", "7z"), dir / "dangling (2).7z");
    EXPECT_EQ(unique_archive_path(dir.path(), "new", "tar.zst"), dir / "new.tar.zst");

    struct Case {
        fs::path destination;
        PackFormat format;
        fs::path made;
    };
    const Case cases[] = {
        {dir / "photos.zip", PackFormat::Zip, dir / "photos (3).zip"},
        {dir / "dangling.7z", PackFormat::SevenZ, dir / "dangling (2).7z"},
        {dir / "fresh.tar.gz", PackFormat::TarGz, dir / "fresh.tar.gz"},
    };
    for (const Case& c : cases) {
        auto made = pack({dir / "notes.txt"}, c.destination, c.format);
        ASSERT_TRUE(made) << made.error().full_text();
        EXPECT_EQ(made->archive_path, c.made);
        EXPECT_TRUE(engine_tests(c.made));
    }
    EXPECT_EQ(read_file(dir / "photos.zip"), "first");
    EXPECT_EQ(read_file(dir / "photos (2).zip"), "second");
    EXPECT_FALSE(fs::exists(dir / "nowhere"));

}

// Stop and failure: the stop flag decides the error whatever failed, and
// only the file this creation made is removed.
TEST(CreateArchive, StopAndWriteFailures) {
    ::signal(SIGXFSZ, SIG_IGN);
    // A stop set once every byte is coded finds only a folder and the
    // closing records left: the archive completes.
    enum class Stop { Never, Before, OnceCoded };
    struct Case {
        const char* what;
        Stop stop;
        rlim_t size_limit = RLIM_INFINITY;
        bool stopped = false;
        bool created = false;
    };
    const Case cases[] = {
        {"stop before the first read", Stop::Before, RLIM_INFINITY, true, false},
        {"write failure while stopping", Stop::OnceCoded, 100, true, false},
        {"write failure alone", Stop::Never, 100, false, false},
        {"stop once every byte is coded", Stop::OnceCoded, RLIM_INFINITY, false, true},
    };
    for (PackFormat format : {PackFormat::Zip, PackFormat::SevenZ, PackFormat::TarGz, PackFormat::TarZst}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.what << " in " << pack_extension(format));
            TempDir dir;
            write_file(dir / "one.txt", text_data(1000, 3));
            fs::create_directory(dir / "later");  // only a folder remains once the data is coded
            std::atomic<bool> stop{c.stop == Stop::Before};
            PackProgressCallback progress = [&](uint64_t done, uint64_t total) {
                if (c.stop == Stop::OnceCoded && done == total && total > 0) stop = true;
            };
            rlimit old{};
            ::getrlimit(RLIMIT_FSIZE, &old);
            rlimit limit{c.size_limit, old.rlim_max};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            auto made = create_archive({dir / "one.txt", dir / "later"}, dir / "out.bin", PackOptions{stop, {}, 6, format},
                                       progress);
            ::setrlimit(RLIMIT_FSIZE, &old);
            EXPECT_EQ(made.ok(), c.created);
            if (!made) {
                EXPECT_EQ(made.error().is(ErrorKind::Stopped), c.stopped) << made.error().full_text();
            }
            EXPECT_EQ(fs::exists(dir / "out.bin"), c.created);
        }

        // A stop during a file's data ends the creation at the next read.
        TempDir dir;
        write_file(dir / "big", text_data(100000, 5));
        std::atomic<bool> stop{false};
        int calls = 0;
        auto made = create_archive({dir / "big"}, dir / "out.bin", PackOptions{stop, {}, 6, format},
                                   [&](uint64_t, uint64_t) { stop = ++calls > 0; });
        ASSERT_FALSE(made);
        EXPECT_TRUE(made.error().is(ErrorKind::Stopped));
        EXPECT_EQ(made.error().full_text(), "archiving stopped");
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(fs::exists(dir / "out.bin"));
    }
}

// The kernel reports a write-back error to one sync of the file only. When
// a sync made while the archive is still being written meets it, the
// creation fails and leaves nothing, though the final sync then succeeds.
TEST(CreateArchive, AFailedEarlySyncFailsTheCreation) {
    TempDir dir;
    write_file(dir / "big", text_data(9 << 20, 7));  // stored, past the first early sync
    std::atomic<bool> stop{false};
    platform::ScopedFault fault("fsync", EIO);
    auto made = create_archive({dir / "big"}, dir / "out.zip", PackOptions{stop, {}, 0, PackFormat::Zip},
                               [](uint64_t, uint64_t) {});
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().sys_code(), EIO) << made.error().full_text();
    EXPECT_FALSE(fs::exists(dir / "out.zip"));
}

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().native());
    std::sort(names.begin(), names.end());
    return names;
}

// Running out of memory while a chunk is deflated, on the first chunk or on
// a later one after bytes were written, fails that archive with a message
// and leaves nothing behind, instead of ending the program.
TEST(CreateArchive, RunningOutOfMemoryWhileDeflatingFailsTheArchiveAlone) {
    TempDir dir;
    write_file(dir / "big", text_data(40 * deflate_chunk_size, 3));
    for (PackFormat format : {PackFormat::Zip, PackFormat::TarGz})
        for (int nth : {1, 40}) {
            SCOPED_TRACE(::testing::Message() << pack_extension(format) << ", chunk " << nth);
            const fs::path destination = dir / fmt::format("out.{}", pack_extension(format));
            std::atomic<bool> stop{false};
            platform::ScopedFault fault("deflate_alloc", ENOMEM, nth);
            auto made = create_archive({dir / "big"}, destination, PackOptions{stop, {}, 6, format},
                                       [](uint64_t, uint64_t) {});
            ASSERT_FALSE(made);
            EXPECT_NE(made.error().full_text().find("not enough memory"), std::string::npos)
                << made.error().full_text();
            EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"big"});
        }
}

// Running out of memory wherever a writer's buffers grow, on the creating
// thread or a coder's, fails that archive alone: it ends with a message and
// leaves nothing, not even under its hidden temporary name, while the
// archives made before and after it are whole. Each allocation is failed in
// turn, until the archive meets none.
TEST(CreateArchive, RunningOutOfMemoryFailsOneArchiveOfAQueue) {
    TempDir dir;
    write_file(dir / "small.txt", text_data(3000, 5));
    write_file(dir / "more.txt", text_data(40000, 6));
    // Streamed by ZIP; coded by 7z in three blocks at level 0.
    write_file(dir / "large.txt", text_data(10 << 18, 7));
    // Files alone, so that the archive's own open is the first.
    const std::vector<fs::path> sources{dir / "small.txt", dir / "large.txt", dir / "more.txt"};
    struct Variant {
        PackFormat format;
        uint32_t level;
        std::string password;
    };
    for (const Variant& v : {Variant{PackFormat::Zip, 1, ""}, Variant{PackFormat::Zip, 1, "secret"},
                             Variant{PackFormat::SevenZ, 0, ""}, Variant{PackFormat::SevenZ, 0, "secret"}}) {
        SCOPED_TRACE(::testing::Message() << pack_extension(v.format) << (v.password.empty() ? "" : ", locked"));
        const fs::path out = dir / fmt::format("out-{}{}", pack_extension(v.format), v.password);
        fs::create_directory(out);
        const auto make = [&](const std::string& stem) {
            std::atomic<bool> stop{false};
            return create_archive(sources, out / fmt::format("{}.{}", stem, pack_extension(v.format)),
                                  PackOptions{stop, v.password, v.level, v.format}, [](uint64_t, uint64_t) {});
        };
        const auto sound = [&](const fs::path& archive) {
            const std::string password = v.password.empty() ? "" : "-p" + shell_word(v.password) + " ";
            EXPECT_EQ(run_command("7z t " + password + shell_word(archive) + " </dev/null >/dev/null"), 0) << archive;
            if (v.format == PackFormat::Zip && v.password.empty()) {
                EXPECT_EQ(run_command("unzip -tq " + shell_word(archive) + " >/dev/null"), 0) << archive;
            }
        };
        auto first = make("first");
        ASSERT_TRUE(first) << first.error().full_text();
        const std::vector<std::string> before = names_in(out);
        int failed = 0;
        for (int nth = 1;; ++nth) {
            ASSERT_LT(nth, 500) << "an allocation fails however late its turn";
            SCOPED_TRACE(::testing::Message() << "allocation " << nth);
            platform::ScopedFault hidden_name("open", EOPNOTSUPP);
            platform::arm_fault("pack_alloc", ENOMEM, nth);
            auto made = make("failed");
            const bool met = !platform::fault_pending("pack_alloc");
            if (made) {
                // Past the last allocation, or one that only trims its buffer: the archive is whole.
                sound(made->archive_path);
                fs::remove(made->archive_path);
                if (!met) break;
                continue;
            }
            ++failed;
            EXPECT_NE(made.error().full_text().find("not enough memory"), std::string::npos)
                << made.error().full_text();
            EXPECT_EQ(names_in(out), before);
        }
        EXPECT_GT(failed, 3);
        auto last = make("last");
        ASSERT_TRUE(last) << last.error().full_text();
        sound(first->archive_path);
        sound(last->archive_path);
    }
}

// The archive takes its name only once it is complete: while it is written
// nothing is at that name (the file is unnamed, or under a hidden temporary
// name where the file system refuses unnamed files), a file that takes the
// name meanwhile is kept as it is, and a stopped or failed creation leaves
// nothing behind.
TEST(CreateArchive, TheArchiveTakesItsNameOnlyWhenComplete) {
    ::signal(SIGXFSZ, SIG_IGN);
    enum class End { Made, Stopped, Failed };
    struct Fault {
        const char* step;
        int err;
        int calls;
    };
    struct Mode {
        const char* what;
        std::vector<Fault> faults;
        bool hidden_name;  // a temporary name is seen while the archive is written
    };
    const Mode modes[] = {
        {"unnamed", {}, false},
        {"hidden name, renamed", {{"open", EOPNOTSUPP, 1}}, true},
        {"hidden name, linked", {{"open", EOPNOTSUPP, 1}, {"rename", EINVAL, 10}}, true},
    };
    struct Case {
        const char* what;
        bool intruder;  // another file takes the archive's name while it is written
        End end;
    };
    const Case cases[] = {
        {"made", false, End::Made},
        {"made beside a file that took the name", true, End::Made},
        {"stopped", true, End::Stopped},
        {"failed", false, End::Failed},
    };
    for (PackFormat format : {PackFormat::Zip, PackFormat::SevenZ, PackFormat::TarGz, PackFormat::TarZst}) {
        for (const Mode& mode : modes) {
            for (const Case& c : cases) {
                SCOPED_TRACE(::testing::Message() << c.what << ", " << mode.what << ", " << pack_extension(format));
                TempDir dir;
                write_file(dir / "one.txt", text_data(200000, 3));
                const std::string name = "a." + std::string(pack_extension(format));
                const fs::path out = dir / "out";
                fs::create_directory(out);
                std::atomic<bool> stop{false};
                std::vector<std::string> seen;
                bool first = true;
                auto progress = [&](uint64_t, uint64_t) {
                    if (!first) return;
                    first = false;
                    seen = names_in(out);
                    if (c.intruder) write_file(out / name, "not mine");
                    if (c.end == End::Stopped) stop = true;
                };
                rlimit old{};
                ::getrlimit(RLIMIT_FSIZE, &old);
                rlimit limit{c.end == End::Failed ? 1000 : old.rlim_cur, old.rlim_max};
                ::setrlimit(RLIMIT_FSIZE, &limit);
                for (const Fault& fault : mode.faults) platform::arm_fault_calls(fault.step, fault.err, fault.calls);
                auto made = create_archive({dir / "one.txt"}, out / name, PackOptions{stop, {}, 6, format}, progress);
                platform::disarm_faults();
                ::setrlimit(RLIMIT_FSIZE, &old);

                ASSERT_EQ(seen.size(), mode.hidden_name ? 1u : 0u);
                if (mode.hidden_name) {
                    EXPECT_EQ(seen[0].rfind(".vantrel-add-", 0), 0u) << seen[0];
                }
                std::vector<std::string> left;
                if (c.intruder) left.push_back(name);
                if (c.end == End::Made) {
                    ASSERT_TRUE(made) << made.error().full_text();
                    const std::string taken = c.intruder ? "a (2)." + std::string(pack_extension(format)) : name;
                    EXPECT_EQ(made->archive_path, out / taken);
                    EXPECT_TRUE(engine_tests(made->archive_path));
                    left.push_back(taken);
                } else {
                    ASSERT_FALSE(made);
                    EXPECT_EQ(made.error().is(ErrorKind::Stopped), c.end == End::Stopped) << made.error().full_text();
                }
                std::sort(left.begin(), left.end());
                EXPECT_EQ(names_in(out), left);
                if (c.intruder) {
                    EXPECT_EQ(read_file(out / name), "not mine");
                }
            }
        }
    }
}

// Progress counts source bytes coded: an empty file still reports once; a
// file that grows while it is read is read to its end by ZIP and 7z. tar
// stores exactly the size its header gave, filling a file that shrank with
// zeros so the archive stays whole, and names every file that grew, shrank
// or got a new time while it was read.
TEST(CreateArchive, ProgressAndFilesChangingWhileRead) {
    const std::string original = text_data(50000, 4);
    struct Change {
        const char* name;
        std::function<void(const fs::path&)> apply;
        size_t tar_keeps;  // tar stores the header's size: at least this much of the original, then zeros
    };
    const Change changes[] = {
        {"grows", [](const fs::path& p) { std::ofstream(p, std::ios::app) << "appended while archived"; }, original.size()},
        {"shrinks", [](const fs::path& p) { fs::resize_file(p, 100); }, 100},
        {"touched", [](const fs::path& p) {
             const struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
             ::utimensat(AT_FDCWD, p.c_str(), times, 0);
         }, original.size()},
        {"rewritten in place", [&](const fs::path& p) {
             std::fstream(p, std::ios::in | std::ios::out | std::ios::binary) << original;
         }, original.size()},
    };
    for (PackFormat format : {PackFormat::Zip, PackFormat::SevenZ, PackFormat::TarGz, PackFormat::TarZst}) {
        SCOPED_TRACE(pack_extension(format));
        const bool tar = format == PackFormat::TarGz || format == PackFormat::TarZst;
        TempDir dir;
        write_file(dir / "empty", "");
        std::vector<std::pair<uint64_t, uint64_t>> calls;
        std::atomic<bool> stop{false};
        auto made = create_archive({dir / "empty"}, dir / "e.out", PackOptions{stop, {}, 6, format},
                                   [&](uint64_t done, uint64_t total) { calls.emplace_back(done, total); });
        ASSERT_TRUE(made) << made.error().full_text();
        EXPECT_EQ(calls, (std::vector<std::pair<uint64_t, uint64_t>>{{0, 0}}));
        EXPECT_TRUE(made->changed_files.empty());

        for (const Change& change : changes) {
            SCOPED_TRACE(change.name);
            const fs::path file = dir / change.name;
            write_file(file, original);
            // Far in the past, so that a rewrite gives another time however coarse the clock.
            const struct timespec old_times[2] = {{0, UTIME_OMIT}, {2000000000, 0}};
            ::utimensat(AT_FDCWD, file.c_str(), old_times, 0);
            uint64_t last_done = 0, last_total = 0;
            bool applied = false;
            auto changing = [&](uint64_t done, uint64_t total) {
                if (!applied) change.apply(file);
                applied = true;
                last_done = done;
                last_total = total;
            };
            const fs::path archive = dir / (std::string(change.name) + ".out");
            made = create_archive({file}, archive, PackOptions{stop, {}, 6, format}, changing);
            ASSERT_TRUE(made) << made.error().full_text();
            EXPECT_EQ(last_total, original.size());
            // Every writer names the file, and records the size of what it stored.
            EXPECT_EQ(made->changed_files, std::vector<fs::path>{file});
            EXPECT_TRUE(engine_tests(archive));
            if (!tar) {
                EXPECT_EQ(run_command("7z t " + shell_word(archive) + " >/dev/null"), 0);
            }
            if (format == PackFormat::Zip) {
                EXPECT_EQ(run_command("unzip -tq " + shell_word(archive) + " >/dev/null"), 0);
            }
            if (!tar) {
                if (std::string(change.name) == "grows") {
                    EXPECT_GT(last_done, last_total);
                }
                continue;
            }
            const auto out = dir / ("x-" + std::string(change.name));
            fs::create_directories(out);
            ASSERT_EQ(run_command("bsdtar -xf " + shell_word(archive) + " -C " + shell_word(out)), 0);
            const std::string held = read_file(out / change.name);
            ASSERT_EQ(held.size(), original.size());
            const size_t same = static_cast<size_t>(std::mismatch(held.begin(), held.end(), original.begin()).first - held.begin());
            EXPECT_GE(same, change.tar_keeps);
            EXPECT_TRUE(held.find_first_not_of('\0', same) == std::string::npos) << "not zeros after byte " << same;
        }
    }
}

// The CPU time of every thread of this process: a loaded machine stretches
// wall time, not this.
std::chrono::nanoseconds process_cpu_time() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// A stop while the coders work on data already read reaches them on every
// worker: the creation ends at once and leaves nothing behind. Level 9 keeps
// them busy for many seconds. Our LZMA2 workers look at the stop every MiB and
// zstd hands back output after each 512 KiB slice of a job, so what they code
// after the stop is a small share of the whole creation's work. That share is
// judged in CPU time, which the machine's load does not change; the wall-time
// bound only catches a stop that leaves the creation waiting.
TEST(CreateArchive, StopReachesTheCodersAtOnce) {
    TempDir dir;
    fs::create_directory(dir / "src");
    for (int i = 0; i < 3; ++i) write_file(dir / "src" / ("part" + std::to_string(i)), text_data(24 << 20, 20 + i));
    for (PackFormat format : {PackFormat::SevenZ, PackFormat::TarZst}) {
        SCOPED_TRACE(pack_extension(format));
        const fs::path out = dir / ("out-" + std::string(pack_extension(format)));
        fs::create_directory(out);
        // The whole creation's work, from one of its three like files.
        std::atomic<bool> never{false};
        const auto one_began = process_cpu_time();
        ASSERT_TRUE(create_archive({dir / "src" / "part0"}, out / "one.bin", PackOptions{never, {}, 9, format}, {}));
        const auto whole_work = 3 * (process_cpu_time() - one_began);
        fs::remove(out / "one.bin");

        std::atomic<bool> stop{false};
        std::chrono::steady_clock::time_point stopped_at;
        std::chrono::nanoseconds work_at_stop{};
        std::thread stopper([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            work_at_stop = process_cpu_time();
            stopped_at = std::chrono::steady_clock::now();
            stop = true;
        });
        auto made = create_archive({dir / "src"}, out / "a.bin", PackOptions{stop, {}, 9, format}, {});
        const auto work_after_stop = process_cpu_time() - work_at_stop;
        const auto returned_at = std::chrono::steady_clock::now();
        stopper.join();
        ASSERT_FALSE(made);
        EXPECT_TRUE(made.error().is(ErrorKind::Stopped)) << made.error().full_text();
        EXPECT_LT(work_after_stop, whole_work / 4);
        EXPECT_LT(returned_at - stopped_at, std::chrono::seconds(20));
        EXPECT_TRUE(fs::is_empty(out));
    }
}

}  // namespace
}  // namespace vantrel::testing
