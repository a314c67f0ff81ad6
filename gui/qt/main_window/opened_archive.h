// What the main window keeps of the archive it has open, filled by the
// archive side when a listing finishes and read by the extract panel's side
// for its plans and jobs. Empty while no archive is open.
#pragma once

#include <filesystem>
#include <string>

namespace vantrel::gui {

struct OpenedArchive {
    // The path as opened (any volume of a set), absolute.
    std::filesystem::path path;
};

}  // namespace vantrel::gui
