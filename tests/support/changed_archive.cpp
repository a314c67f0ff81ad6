/*
 * Builds compressed tar archives from generated files by running shell commands, and keeps a plain
 * extraction beside them as the reference to compare with. make_mixed_archive chains the other
 * steps: pack the tree, extract it, compress it, drop the bare tar. Tests can then alter the
 * archive with flip_byte and check an output folder with first_wrong_final_file.
 */
#include "support/changed_archive.h"

#include "support/temp_dir.h"
#include "support/test_data.h"

#include <fmt/format.h>

#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>

namespace vantrel::testing {

namespace fs = std::filesystem;

namespace {

// The same seed gives the same bytes in every run. Whole 8-byte words are filled, and a remainder
// stays zero: a size of 20 gives 16 random bytes and 4 zero bytes.
std::string random_data(size_t size, uint64_t seed) {
    std::mt19937_64 next(seed);
    std::string out(size, '\0');
    for (size_t i = 0; i + 8 <= size; i += 8) {
        const uint64_t word = next();
        std::memcpy(out.data() + i, &word, 8);
    }
    return out;
}

// Inside single quotes the shell treats everything literally except the quote itself, which is
// written by closing, escaping and reopening: it's becomes 'it'\''s'.
std::string quoted(const fs::path& path) {
    std::string out = "'";
    for (char c : path.string()) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

void run(const std::string& command) {
    if (run_command(command) != 0) throw std::runtime_error("failed: " + command);
}

}  // namespace

fs::path make_mixed_tar(const fs::path& folder, size_t random_files, size_t random_size) {
    const fs::path tree = folder / "tree";
    fs::create_directories(tree / "big" / "nested");
    fs::create_directories(tree / "docs" / "deep");
    for (size_t i = 0; i < random_files; ++i)
        write_file(tree / "big" / "nested" / fmt::format("b{:03}-rand.bin", i), random_data(random_size, i));
    // Even numbers go to docs and odd ones to docs/deep, with the first argument to text_data
    // growing from 200000 to 530000.
    for (size_t i = 0; i < 12; ++i)
        write_file(tree / "docs" / (i % 2 ? "deep" : "") / fmt::format("t{:02}.txt", i),
                   text_data(200000 + 30000 * i, 100 + i));
    const fs::path tar = folder / "a.tar";
    // Naming big before docs puts the random files ahead of the text files in the stream.
    run("tar -C " + quoted(tree) + " -cf " + quoted(tar) + " big docs");
    fs::remove_all(tree);
    return tar;
}

fs::path compress_tar(const fs::path& tar, const std::string& make, const std::string& suffix) {
    const fs::path out = tar.parent_path() / ("a.tar" + suffix);
    std::string command = make;
    // Replaces every occurrence of each placeholder with a quoted path, so the command template
    // must not add quotes of its own.
    for (const auto& [key, value] : {std::pair{std::string("{in}"), tar}, {std::string("{out}"), out}})
        for (size_t at = command.find(key); at != std::string::npos; at = command.find(key))
            command.replace(at, key.size(), quoted(value));
    run(command);
    return out;
}

void extract_with_tar(const fs::path& tar, const fs::path& folder) {
    fs::create_directories(folder);
    run("tar -C " + quoted(folder) + " -xf " + quoted(tar));
}

MixedArchive make_mixed_archive(const fs::path& folder, size_t random_files, size_t random_size,
                                const std::string& make, const std::string& suffix) {
    const fs::path tar = make_mixed_tar(folder, random_files, random_size);
    MixedArchive made{{}, folder / "reference"};
    extract_with_tar(tar, made.reference);
    made.archive = compress_tar(tar, make, suffix);
    // Both the reference and the archive are made from the bare tar, so it can go only after them.
    fs::remove(tar);
    return made;
}

void flip_byte(const fs::path& file, uint64_t at) {
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekg(static_cast<std::streamoff>(at));
    char c = 0;
    f.get(c);
    // get() moved the position past the byte, and a file stream needs a seek between reading and
    // writing anyway.
    f.seekp(static_cast<std::streamoff>(at));
    f.put(static_cast<char>(c ^ 0x5a));
}

std::string first_wrong_final_file(const fs::path& out, const fs::path& reference) {
    // No output folder means no wrong file. Files missing from the output are not reported either,
    // as only what exists there is compared.
    if (!fs::exists(out)) return {};
    for (const auto& item : fs::recursive_directory_iterator(out)) {
        if (!item.is_regular_file() || item.path().filename().string().find(".vantrel") != std::string::npos)
            continue;
        const fs::path there = reference / fs::relative(item.path(), out);
        if (!fs::exists(there) || read_file(item.path()) != read_file(there)) return item.path().string();
    }
    return {};
}

}  // namespace vantrel::testing
