// A small vfat image made and loop-mounted for one test, unmounted and
// removed when it ends: a folder that folds names differing only in case.
// Needs mkfs.vfat, root and a kernel with vfat; where any is missing, tests skip:
//   auto fs = VfatMount::try_mount(why);
//   if (!fs) GTEST_SKIP() << why;
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace vantrel::testing {

class VfatMount {
public:
    static std::unique_ptr<VfatMount> try_mount(std::string& why_not);
    ~VfatMount();
    VfatMount(const VfatMount&) = delete;
    VfatMount& operator=(const VfatMount&) = delete;

    const std::filesystem::path& path() const { return mount_; }
    std::filesystem::path operator/(std::string_view name) const { return mount_ / name; }

private:
    explicit VfatMount(std::filesystem::path folder) : folder_(folder), mount_(folder / "mount") {}
    std::filesystem::path folder_;  // holds the image and the mount point
    std::filesystem::path mount_;
};

}  // namespace vantrel::testing
