// Shared pieces of the ZIP reader tests: archives made with Debian's tools or
// Python's zipfile, opened as volume sets, and Python's own reading of them.
#pragma once

#include "core/archive/storage/volume_reader.h"
#include "core/archive/storage/volume_set.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace vantrel::zip_fixtures {

namespace fs = std::filesystem;

inline std::vector<std::byte> as_bytes(std::string_view s) {
    auto p = reinterpret_cast<const std::byte*>(s.data());
    return {p, p + s.size()};
}

inline VolumeSet single_file_set(const fs::path& path) {
    uint64_t size = fs::file_size(path);
    auto set = open_volume_set(VolumeList{Volume{path, 0, size}}, ArchiveUse::Read);
    EXPECT_TRUE(set) << set.error().full_text();
    return std::move(*set);
}

inline VolumeSet discovered_set(const fs::path& first) {
    auto set = discover_volumes(first, ArchiveUse::Read);
    EXPECT_TRUE(set) << set.error().full_text();
    return std::move(*set);
}

// Runs a shell command in `dir`; fails the test when it fails.
inline void run_in(const fs::path& dir, const std::string& command) {
    int status = testing::run_command("cd '" + dir.string() + "' && ( " + command + " ) >/dev/null 2>&1");
    ASSERT_EQ(status, 0) << command;
}

// Writes `count` files of pseudo-random bytes (sizes growing with the index)
// into dir/src, for zip to pack.
inline void write_sources(const fs::path& dir, int count, size_t base_size) {
    fs::create_directories(dir / "src");
    uint64_t state = 88172645463325252ull;
    for (int i = 0; i < count; ++i) {
        std::string data(base_size * (i + 1), '\0');
        for (char& c : data) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            c = static_cast<char>(state);
        }
        testing::write_file(dir / "src" / ("file" + std::to_string(i) + ".bin"), data);
    }
}

// One entry as Python's zipfile reads it.
struct PyEntry {
    std::string name;
    uint64_t header_offset = 0, compressed = 0, uncompressed = 0;
    uint32_t crc = 0;
    uint16_t method = 0;
};

// Python's listing of a single-file ZIP, in central directory order.
inline std::vector<PyEntry> python_listing(const fs::path& zip) {
    fs::path out = zip.string() + ".listing";
    std::string script =
        "import zipfile,sys\n"
        "z=zipfile.ZipFile(sys.argv[1])\n"
        "o=open(sys.argv[2],'w',encoding='utf-8')\n"
        "for i in z.infolist():\n"
        "  o.write('%d %d %d %d %d %s\\n'%(i.header_offset,i.compress_size,i.file_size,i.CRC,"
        "i.compress_type,i.filename))\n";
    fs::path py = zip.string() + ".py";
    testing::write_file(py, script);
    EXPECT_EQ(testing::run_command("python3 '" + py.string() + "' '" + zip.string() + "' '" + out.string() + "'"), 0);
    std::vector<PyEntry> entries;
    std::istringstream in(testing::read_file(out));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        PyEntry e;
        fields >> e.header_offset >> e.compressed >> e.uncompressed >> e.crc >> e.method;
        fields.get();
        std::getline(fields, e.name);
        entries.push_back(e);
    }
    return entries;
}

// Runs a Python script (with zipfile imported) that writes `name` in `dir`.
inline void python_zip(const fs::path& dir, const std::string& body) {
    fs::path py = dir / "make.py";
    testing::write_file(py, "import zipfile, struct, os\nos.chdir(" "'" + dir.string() + "')\n" + body);
    ASSERT_EQ(testing::run_command("python3 '" + py.string() + "'"), 0) << body;
}

}  // namespace vantrel::zip_fixtures
