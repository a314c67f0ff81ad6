// A file system made in an image file and loop-mounted for one test,
// unmounted and removed when it ends. Needs the mkfs program, root and the
// kernel's driver; where any is missing, tests skip:
//   auto fs = ImageMount::try_mount("mkfs.ext4 -q -m 0", 64 << 20, why);
//   if (!fs) GTEST_SKIP() << why;
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace vantrel::testing {

class ImageMount {
public:
    // `mkfs` is the command line that makes the file system, the image's path appended.
    static std::unique_ptr<ImageMount> try_mount(const std::string& mkfs, uint64_t size_bytes, std::string& why_not);
    ~ImageMount();
    ImageMount(const ImageMount&) = delete;
    ImageMount& operator=(const ImageMount&) = delete;

    const std::filesystem::path& path() const { return mount_; }
    std::filesystem::path operator/(std::string_view name) const { return mount_ / name; }

private:
    explicit ImageMount(std::filesystem::path folder) : folder_(folder), mount_(folder / "mount") {}
    std::filesystem::path folder_;  // holds the image and the mount point
    std::filesystem::path mount_;
};

}  // namespace vantrel::testing
