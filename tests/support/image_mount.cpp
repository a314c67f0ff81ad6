/*
 * Builds the image with shell commands and mounts it through a loop device; each command's output
 * goes to a log beside the image, which supplies the reason when a step fails. folder_ doubles as
 * the state: while it names a folder, the destructor unmounts and deletes, and once empty there is
 * nothing left to undo.
 */
#include "support/image_mount.h"

#include "support/temp_dir.h"

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vantrel::testing {

std::unique_ptr<ImageMount> ImageMount::try_mount(const std::string& mkfs, uint64_t size_bytes, std::string& why_not) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vantrel-image-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) {
        why_not = std::string("cannot create a folder for the image: ") + std::strerror(errno);
        return nullptr;
    }
    std::unique_ptr<ImageMount> made(new ImageMount(tmpl));
    const std::string image = (made->folder_ / "fs.img").string();
    const std::string log = (made->folder_ / "log").string();
    std::filesystem::create_directory(made->mount_);
    if (run_command("truncate -s " + std::to_string(size_bytes) + " '" + image + "' && " + mkfs + " '" + image +
                    "' >'" + log + "' 2>&1") != 0) {
        why_not = mkfs + " cannot make an image here: " + read_file(log);
    } else if (run_command("mount -o loop '" + image + "' '" + made->mount_.string() + "' >'" + log + "' 2>&1") != 0) {
        why_not = "mounting the image is refused here: " + read_file(log);
    } else {
        return made;
    }
    // The log is already copied into why_not, so the folder can go. Clearing folder_ then keeps
    // the destructor from unmounting what was never mounted.
    std::filesystem::remove_all(made->folder_);
    made->folder_.clear();
    return nullptr;
}

ImageMount::~ImageMount() {
    if (folder_.empty()) return;
    // Detach, so a file a test left open cannot keep the mount busy.
    ::umount2(mount_.c_str(), MNT_DETACH);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

}  // namespace vantrel::testing
