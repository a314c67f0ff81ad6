// What one start of vantrel-gui was asked to do, decided from the parsed
// command line by a fixed precedence; the options after the first that is
// set are ignored.
#pragma once

#include "gui/command_line/gui_command_line.h"

#include <filesystem>
#include <optional>
#include <variant>

namespace vantrel::gui {

enum class AddMode { Zip, SevenZ, Locked, Ask };
enum class TaskAction { ExtractHere, ExtractTo, ExtractFiles, Test };
enum class ArchivePreset { Zip, SevenZ };

struct RegisterShell {
    bool operator==(const RegisterShell&) const = default;
};
struct UnregisterShell {
    bool operator==(const UnregisterShell&) const = default;
};
struct AddRequest {
    PathList paths;
    AddMode mode = AddMode::Ask;
    bool operator==(const AddRequest&) const = default;
};
struct OpenRequest {
    std::optional<std::filesystem::path> archive;
    bool operator==(const OpenRequest&) const = default;
};
struct TaskRequest {
    PathList archives;
    TaskAction action = TaskAction::ExtractHere;
    bool keep_archive = false;
    std::optional<std::filesystem::path> folder;  // asked for later for ExtractFiles
    bool operator==(const TaskRequest&) const = default;
};

using LaunchRequest = std::variant<RegisterShell, UnregisterShell, AddRequest, OpenRequest, TaskRequest>;

LaunchRequest launch_request_from_args(Args args);

// The Add window's preset format and locked flag for a mode.
struct AddPreset {
    std::optional<ArchivePreset> preset;
    bool locked = false;
    bool operator==(const AddPreset&) const = default;
};
AddPreset add_preset_of(AddMode mode);

}  // namespace vantrel::gui
