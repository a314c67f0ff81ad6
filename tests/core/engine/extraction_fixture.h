// Shared by the driver and start tests: a source tree made into a plain tar
// with GNU tar, a plan and journal for it, and a snapshot of an extracted tree
// (kinds, contents, permission bits, modification times) to compare with what
// `tar -x` makes of a copy.
#pragma once

#include "core/engine/archive_plan.h"
#include "core/engine/driver.h"
#include "core/folders/start_extraction.h"
#include "core/journal/journal_paths.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vantrel::testing {

// A file's content, or for a file above 16 MiB its size and CRC-32, so that
// trees holding huge files still fit in memory.
inline std::string content_state(const std::filesystem::path& path) {
    constexpr uint64_t whole_up_to = 16 << 20;
    const uint64_t size = std::filesystem::file_size(path);
    if (size <= whole_up_to) return read_file(path);
    std::ifstream in(path, std::ios::binary);
    std::vector<char> buffer(1 << 20);
    uLong crc = crc32(0, nullptr, 0);
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0)
        crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<uInt>(in.gcount()));
    return fmt::format("{} bytes, CRC-32 {:08x}", size, crc);
}

// Every object below root: kind, bits, modification time and content; a
// symbolic link by its target alone.
inline std::map<std::string, std::string> tree_state(const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path& p = it->path();
        const std::string key = p.lexically_relative(root).generic_string();
        struct stat st {};
        ::lstat(p.c_str(), &st);
        if (S_ISLNK(st.st_mode)) {
            out[key] = "link:" + fs::read_symlink(p).string();
            continue;
        }
        std::string meta = fmt::format(" mode={:o} mtime={}.{}", st.st_mode & 07777, st.st_mtim.tv_sec,
                                       st.st_mtim.tv_nsec);
        out[key] = S_ISDIR(st.st_mode) ? "folder" + meta : "file" + meta + ":" + content_state(p);
    }
    return out;
}

struct StartedExtraction {
    ArchivePlan plan;
    Journal journal;
    JournalPaths paths;
};

class TarExtraction : public ::testing::Test {
protected:
    TempDir dir;
    std::filesystem::path src = dir / "src";
    std::filesystem::path archive = dir / "a.tar";
    std::filesystem::path dest = dir / "out";
    std::atomic<uint8_t> pause{0};

    void SetUp() override { std::filesystem::create_directory(src); }

    void shell(const std::string& commands) {
        ASSERT_EQ(run_command("cd '" + src.string() + "' && " + commands), 0) << commands;
    }
    // Archives everything in src/ (names without a leading "./").
    void make_tar() { shell("tar cf '" + archive.string() + "' --format=gnu *"); }

    // What GNU tar extracts from a copy of the archive, as non-root users get it.
    std::map<std::string, std::string> tar_reference() {
        const auto copy = dir / "copy.tar";
        const auto ref = dir / "ref";
        std::filesystem::copy_file(archive, copy, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::create_directories(ref);
        EXPECT_EQ(run_command("tar xf '" + copy.string() + "' -C '" + ref.string() +
                              "' --no-same-permissions --no-same-owner"),
                  0);
        return tree_state(ref);
    }

    Result<StartedExtraction> start(bool keep, const std::optional<ReplacedFiles>& replace = std::nullopt) {
        auto progress = std::make_shared<ReadProgress>();
        ArchivePlan plan = VT_TRY(plan_entries(archive, ArchiveUse::Extract, std::nullopt, progress));
        JournalPaths paths = journal_paths(archive);
        Journal journal = VT_TRY(prepare_extraction(plan, paths, dest, keep, replace));
        return StartedExtraction{std::move(plan), std::move(journal), std::move(paths)};
    }

    ExtractRequest request_for(StartedExtraction started, ProgressCallback on_progress = {}) {
        ExtractRequest request;
        request.plan = std::move(started.plan);
        request.journal = std::move(started.journal);
        request.paths = std::move(started.paths);
        request.pause = &pause;
        request.on_progress = std::move(on_progress);
        return request;
    }
};

inline std::string result_text(const ExtractResult& result) {
    if (result.completed()) return "completed";
    if (result.paused()) return "paused";
    return result.error()->full_text();
}

}  // namespace vantrel::testing
