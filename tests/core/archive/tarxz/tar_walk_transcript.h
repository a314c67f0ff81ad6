// Test helpers shared by the tar.xz and tar.zst reader tests: a tar of a small
// source tree compressed by a shell command, and a walk recorded as one text
// with the resume points taken along the way.
#pragma once

#include "core/archive/storage/volume_set.h"
#include "core/archive/tar_stream.h"
#include "support/temp_dir.h"
#include "support/test_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>

namespace vantrel::testing {

struct TakenPoint {
    TarResumePoint point;
    size_t transcript_at;  // length of the transcript when the point was taken
};

// Headers and ends as marker lines, file data as it comes.
struct Walk {
    std::string transcript;
    std::vector<TakenPoint> points;
    std::vector<uint64_t> offsets;  // resume_offset at the start and after every event
};

// Walks to the end; with `take_points`, takes a resume point at every Point.
inline Result<Walk> walk(const TarStreamOpener& opener, const std::optional<Resume>& resume, bool take_points) {
    std::unique_ptr<TarWalker> walker = VT_TRY(opener.open_walker(resume));
    Walk w;
    if (std::optional<uint64_t> offset = walker->resume_offset()) w.offsets.push_back(*offset);
    bool first = true;
    for (;;) {
        TarEvent event = VT_TRY(walker->next_event(1 << 20));
        if (std::optional<uint64_t> offset = walker->resume_offset()) w.offsets.push_back(*offset);
        if (auto* h = std::get_if<TarEvent::Header>(&event.value)) {
            // A walk resumed inside a file repeats that file's header first.
            if (!(first && h->written != 0))
                w.transcript += "\n[" + h->entry.path.string() + " " + std::to_string(h->entry.size) + "]\n";
        } else if (auto* d = std::get_if<TarEvent::Data>(&event.value)) {
            w.transcript.append(reinterpret_cast<const char*>(d->bytes.data()), d->bytes.size());
        } else if (event.is<TarEvent::EntryEnd>()) {
            w.transcript += "\n[end]\n";
        } else if (event.is<TarEvent::Point>()) {
            if (take_points) {
                TarResumePoint point = VT_TRY(walker->resume_point());
                EXPECT_EQ(walker->resume_offset(), point.bit / 8);
                w.points.push_back(TakenPoint{std::move(point), w.transcript.size()});
            }
        } else {
            EXPECT_TRUE(walker->next_event(1).value().is<TarEvent::End>());
            EXPECT_FALSE(walker->resume_offset());
            return w;
        }
        first = false;
    }
}

inline Resume resume_at(const TarResumePoint& p) { return Resume{0, p.written, p.bit, 0, p.stream}; }

class CompressedTarTest : public ::testing::Test {
protected:
    TempDir dir;
    std::filesystem::path src = dir / "src";

    void SetUp() override {
        std::filesystem::create_directories(src / "folder");
        write_file(src / "big.txt", text_data(2'000'000, 1));
        write_file(src / "folder" / "small.txt", "hello\n");
        write_file(src / "empty", "");
        std::string noise(300'000, '\0');
        uint64_t x = 99;
        for (char& c : noise) x ^= x << 13, x ^= x >> 7, x ^= x << 17, c = static_cast<char>(x >> 32);
        write_file(src / "noise.bin", noise);
        std::filesystem::create_symlink("folder/small.txt", src / "link");
    }

    // The source tree's tar, compressed by `command` ("TAR" and "OUT" are replaced).
    std::filesystem::path make(const std::string& name, std::string command) {
        std::filesystem::path tar = dir / "plain.tar", out = dir / name;
        EXPECT_EQ(run_command("tar -C " + src.string() + " -cf " + tar.string() + " big.txt folder empty noise.bin link"),
                  0);
        for (auto [key, value] : {std::pair{"TAR", tar.string()}, std::pair{"OUT", out.string()}})
            for (size_t at; (at = command.find(key)) != std::string::npos;) command.replace(at, strlen(key), value);
        EXPECT_EQ(run_command(command), 0) << command;
        return out;
    }

    static std::shared_ptr<const VolumeSet> open(const std::filesystem::path& path) {
        Result<VolumeSet> set = open_volume_set(VolumeList{Volume{path, 0, std::filesystem::file_size(path)}}, ArchiveUse::Read);
        EXPECT_TRUE(set) << set.error().full_text();
        return std::make_shared<const VolumeSet>(std::move(*set));
    }

    // A copy of the archive whose bytes before `offset` are released (zeros).
    std::filesystem::path released_copy(const std::filesystem::path& archive, uint64_t offset) {
        std::filesystem::path copy = dir / ("released" + archive.extension().string());
        std::filesystem::copy_file(archive, copy, std::filesystem::copy_options::overwrite_existing);
        std::fstream f(copy, std::ios::in | std::ios::out | std::ios::binary);
        std::string zeros(offset, '\0');
        f.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
        return copy;
    }

    static void flip_byte(const std::filesystem::path& path, uint64_t offset) {
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        f.seekg(static_cast<std::streamoff>(offset));
        char c = 0;
        f.read(&c, 1);
        c ^= 0x10;
        f.seekp(static_cast<std::streamoff>(offset));
        f.write(&c, 1);
    }
};

}  // namespace vantrel::testing
