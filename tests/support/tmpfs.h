// A size-limited tmpfs mounted for one test and unmounted when it ends.
// Mounting needs CAP_SYS_ADMIN; where it is refused, tests skip:
//   auto fs = TmpfsMount::try_mount(1 << 20, why);
//   if (!fs) GTEST_SKIP() << why;
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace vantrel::testing {

class TmpfsMount {
public:
    // `options`: more mount options, comma-separated ("nr_inodes=120").
    static std::unique_ptr<TmpfsMount> try_mount(uint64_t size_bytes, std::string& why_not,
                                                 const std::string& options = "");
    // Remounts it with a new size limit; false when refused.
    bool resize(uint64_t size_bytes);
    ~TmpfsMount();
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    explicit TmpfsMount(std::filesystem::path path) : path_(std::move(path)) {}
    std::filesystem::path path_;
};

}  // namespace vantrel::testing
