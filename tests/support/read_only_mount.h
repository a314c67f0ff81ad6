// A folder seen through a read-only bind mount for one test, unmounted when
// it ends. Root writes a chmod-0444 file all the same; through this mount
// nobody writes, so an archive in it is truly unwritable. Mounting needs
// CAP_SYS_ADMIN; where it is refused, tests skip:
//   auto ro = ReadOnlyMount::try_mount(folder, why);
//   if (!ro) GTEST_SKIP() << why;
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace vantrel::testing {

class ReadOnlyMount {
public:
    static std::unique_ptr<ReadOnlyMount> try_mount(const std::filesystem::path& folder, std::string& why_not);
    ~ReadOnlyMount();
    ReadOnlyMount(const ReadOnlyMount&) = delete;
    ReadOnlyMount& operator=(const ReadOnlyMount&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    explicit ReadOnlyMount(std::filesystem::path path) : path_(std::move(path)) {}
    std::filesystem::path path_;
};

}  // namespace vantrel::testing
