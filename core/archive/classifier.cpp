#include "core/archive/classifier.h"

#include "core/archive/format_detection.h"
#include "core/archive/sevenz/sevenz_plan.h"
#include "core/archive/tar/plain_tar.h"
#include "core/archive/tarbz2/tar_bz2_format.h"
#include "core/archive/targz/tar_gz_format.h"
#include "core/archive/tarxz/tar_xz_format.h"
#include "core/archive/tarzst/tar_zst_format.h"

#include <fmt/format.h>

#include <array>
#include <string_view>

namespace vantrel {
namespace {

constexpr std::array<std::string_view, 9> known_formats = {
    "zip", "split-zip", "7z", "rar", "tar", "tar.gz", "tar.xz", "tar.bz2", "tar.zst"};

std::string ascii_lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// Without a journal: the signature first, then the name; anything else is
// left to the ZIP planner, which refuses what it cannot read.
std::string_view detected_format(const VolumeSet& volumes) {
    const std::filesystem::path& first = first_volume_path(volumes);
    if (auto format = detect_archive_format(first)) return *format;
    return name_says_tar(first.native()) ? "tar" : "zip";
}

}  // namespace

bool name_says_tar(std::string_view path) {
    std::string lower = ascii_lower(path);
    std::string_view name = lower;
    return name.ends_with(".tar") || name.find(".tar.") != std::string_view::npos;
}

Result<OpenedArchive> open_archive_plan(std::shared_ptr<VolumeSet> volumes, const OpenHints& hints,
                                        const std::optional<std::string>& password) {
    std::string_view format = hints.format ? std::string_view(*hints.format) : detected_format(*volumes);

    // The formats whose planners are not wired in yet are refused as unsupported.
    if (format == "7z") return plan_7z(std::move(volumes), hints.saved_tail, password);
    if (format == "tar") return plan_tar(std::move(volumes), hints.saved_tail);
    if (format == "tar.gz") return plan_tar_gz(std::move(volumes), hints.resume);
    if (format == "tar.bz2") return plan_tar_bz2(std::move(volumes), hints.resume);
    if (format == "tar.xz") return plan_tar_xz(std::move(volumes), hints.resume);
    if (format == "tar.zst") return plan_tar_zst(std::move(volumes), hints.resume);
    for (std::string_view known : known_formats)
        if (format == known)
            return unsupported(format_error("this build of Vantrel cannot open {} archives yet. Nothing was modified",
                                            known));
    return format_error("unknown archive format '{}' in the journal", format);
}

}  // namespace vantrel
