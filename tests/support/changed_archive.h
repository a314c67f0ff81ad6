// Archives for the tests that change a compressed tar after it was checked:
// random files (filling whole stretches of the stream) and text files in
// nested folders, packed by Debian's tar and compressors, and the byte flip.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace vantrel::testing {

// The tree under `folder`/tree, and its tar at `folder`/a.tar.
std::filesystem::path make_mixed_tar(const std::filesystem::path& folder, size_t random_files, size_t random_size);

// `tar` compressed by the shell command `make`, whose {in} and {out} are
// filled in; the result is named a.tar + `suffix` beside it.
std::filesystem::path compress_tar(const std::filesystem::path& tar, const std::string& make,
                                   const std::string& suffix);

// The same bytes as tar itself extracts from `tar`, in `folder`.
void extract_with_tar(const std::filesystem::path& tar, const std::filesystem::path& folder);

struct MixedArchive {
    std::filesystem::path archive;    // a.tar + suffix in the folder
    std::filesystem::path reference;  // what tar extracts from it, in `folder`/reference
};

// make_mixed_tar's tar compressed by `make` (as compress_tar), with tar's
// own extraction of it beside; the bare tar is removed.
MixedArchive make_mixed_archive(const std::filesystem::path& folder, size_t random_files, size_t random_size,
                                const std::string& make, const std::string& suffix);

// Changes the byte at `at`; a second call puts it back.
void flip_byte(const std::filesystem::path& file, uint64_t at);

// Whether every file under its final name below `out` equals the one at the
// same place below `reference` (working files are passed over); the first
// that does not, otherwise.
std::string first_wrong_final_file(const std::filesystem::path& out, const std::filesystem::path& reference);

}  // namespace vantrel::testing
