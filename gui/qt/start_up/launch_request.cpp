/*
 * Reduces the parsed options to one request by testing them in a fixed order, and maps an add mode
 * to the preset the Add window gets.
 */
#include "gui/qt/start_up/launch_request.h"

namespace vantrel::gui {

LaunchRequest launch_request_from_args(Args args) {
    if (args.register_shell) return RegisterShell{};
    if (args.unregister_shell) return UnregisterShell{};
    // Row order is the precedence: with add and add_zip both set, the Ask row wins. Pointers let
    // the chosen list be moved out of args, this function's own copy.
    const std::pair<std::optional<PathList>*, AddMode> adds[] = {
        {&args.add, AddMode::Ask}, {&args.add_locked, AddMode::Locked},
        {&args.add_zip, AddMode::Zip}, {&args.add_7z, AddMode::SevenZ}};
    for (const auto& [paths, mode] : adds) {
        if (*paths) return AddRequest{std::move(**paths), mode};
    }
    const std::pair<std::optional<PathList>*, TaskAction> tasks[] = {
        {&args.extract_here, TaskAction::ExtractHere}, {&args.extract_to, TaskAction::ExtractTo},
        {&args.extract_files, TaskAction::ExtractFiles}, {&args.test, TaskAction::Test}};
    for (const auto& [paths, action] : tasks) {
        if (*paths) return TaskRequest{std::move(**paths), action, args.keep_archive, std::nullopt};
    }
    // No option above was set; archive may be none too.
    return OpenRequest{std::move(args.archive)};
}

AddPreset add_preset_of(AddMode mode) {
    switch (mode) {
    case AddMode::Zip:
        return {ArchivePreset::Zip, false};
    case AddMode::SevenZ:
        return {ArchivePreset::SevenZ, false};
    case AddMode::Locked:
        return {ArchivePreset::Zip, true};
    case AddMode::Ask:
        break;
    }
    return {std::nullopt, false};
}

}  // namespace vantrel::gui
