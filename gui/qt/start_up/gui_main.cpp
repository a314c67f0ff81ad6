#include "gui/qt/start_up/gui_main.h"
#include "core/engine/pool_threads.h"

#include "gui/command_line/gui_command_line.h"
#include "gui/qt/add_window/add_window_controller.h"
#include "gui/qt/choosers/desktop_portal.h"
#include "gui/qt/start_up/launch_request.h"
#include "gui/qt/main_window/run_main_window.h"
#include "gui/qt/start_up/start_up_messages.h"
#include "gui/qt/task_window/task_flow.h"
#include "gui/qt/shared/ui_language_step.h"
#include "gui/qt/shared/ui_process.h"
#include "gui/settings/settings_file.h"
#include "gui/texts/ui_language.h"
#include "gui/qt/start_up/software_restart.h"
#include "pack/add_queue.h"
#include "shellmenu/context_menu.h"
#include "core/out_of_memory.h"
#include "platform/last_resort.h"

#include <QGuiApplication>

#include <sys/resource.h>

#include <cstdio>
#include <string_view>

namespace vantrel::gui {

namespace {

void print_error(const EngineError& error) { std::fprintf(stderr, "vantrel-gui: %s\n", error.full_text().c_str()); }

int report_menu_change(const Result<shellmenu::ReportLines>& outcome, std::string_view last_line) {
    if (!outcome.ok()) {
        print_error(outcome.error());
        return 1;
    }
    for (const std::string& line : *outcome) std::printf("%s\n", line.c_str());
    if (!last_line.empty()) std::printf("%.*s\n", static_cast<int>(last_line.size()), last_line.data());
    return 0;
}

// The language the windows would speak: the stored choice, else the system's.
UiLanguage start_up_ui_language() {
    const auto path = settings_path();
    const std::optional<std::string> stored = path ? load_settings(*path).language : std::nullopt;
    return ui_language_for_setting(stored, system_ui_language());
}

AddSetup add_setup_of(const AddRequest& request, std::vector<std::filesystem::path> paths) {
    const AddPreset preset = add_preset_of(request.mode);
    AddSetup setup{.paths = std::move(paths), .locked = preset.locked};
    if (preset.preset) setup.preset = *preset.preset == ArchivePreset::SevenZ ? PackFormat::SevenZ : PackFormat::Zip;
    return setup;
}

// Everything the program does, under the guard of gui_main.
int run_gui(int argc, char** argv);

}  // namespace

int gui_main(int argc, char** argv) {
    platform::install_last_resort("vantrel-gui: ");
    // No exception leaves the program: a failed allocation no window caught,
    // its start-up's included, ends it with its line.
    Result<int> status = in_memory("go on", [&]() -> Result<int> { return run_gui(argc, argv); });
    if (!status) {
        print_error(status.error());
        return 1;
    }
    return *status;
}

namespace {

int run_gui(int argc, char** argv) {
    std::variant<Args, CommandLineExit> parsed = parse_gui_command_line(argc, argv);
    if (auto* exit = std::get_if<CommandLineExit>(&parsed)) return exit->status;
    const LaunchRequest request = launch_request_from_args(std::get<Args>(std::move(parsed)));
    // From here files may change: the menu entries, the add queue, what the windows do.
    platform::last_resort_work_started();

    // The file manager's entries are changed without any window system.
    // Their report speaks the windows' language, as the entries do.
    if (std::holds_alternative<RegisterShell>(request))
        return report_menu_change(shellmenu::register_context_menu(menu_language_of(start_up_ui_language())), "");
    if (std::holds_alternative<UnregisterShell>(request)) {
        const shellmenu::MenuLanguage language = menu_language_of(start_up_ui_language());
        return report_menu_change(shellmenu::unregister_context_menu(language),
                                  language == shellmenu::MenuLanguage::Thai ? "ลบรายการในเมนูคลิกขวาแล้ว"
                                                                            : "Context menu entries removed.");
    }

    // Add commands started together for one selection meet in the queue; only
    // its leader opens the window, with every path.
    std::optional<AddQueueTurn> add_turn;
    if (const auto* add = std::get_if<AddRequest>(&request)) {
        add_turn = run_add_queue(add->paths);
        if (add_turn->role == AddQueueTurn::Role::Follows) return 0;
    }

    start_pool_threads();
    RawArgs raw_args(argv + (argc > 0 ? 1 : 0), argv + argc);
    // Qt sees only the program name: a user's path must never read as a Qt option.
    static char program_name[] = "vantrel-gui";
    static char* qt_argv[] = {program_name, nullptr};
    static int qt_argc = 1;
    // The desktop's own choosers through its portal, where there is one.
    choose_platform_theme();
    // Under an address-space limit the OpenGL stack's own reservations (Mesa's
    // software rasteriser maps gigabytes) fail inside Qt and Mesa, where they
    // crash and nothing can catch them: the windows draw with the software
    // scene graph from the start instead.
    rlimit address_space{};
    if (getrlimit(RLIMIT_AS, &address_space) == 0 && address_space.rlim_cur != RLIM_INFINITY &&
        !qEnvironmentVariableIsSet("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    hold_start_up_messages();
    QGuiApplication app(qt_argc, qt_argv);
    release_start_up_messages();

    auto drops = std::make_shared<DropHandlers>();
    set_up_ui_process(app, drops);
    if (add_turn) {
        AddSetup setup = add_setup_of(std::get<AddRequest>(request), std::move(add_turn->paths));
        setup.taken_over = add_turn->role == AddQueueTurn::Role::TakenOver;
        Status shown = run_add_window(std::move(setup));
        if (!shown.ok()) {
            print_error(shown.error());
            return 1;
        }
        return 0;
    }
    if (const auto* task = std::get_if<TaskRequest>(&request)) {
        return run_task_flow(*task, raw_args, default_task_flow_seams());
    }
    return run_main_window(std::get<OpenRequest>(request).archive, raw_args, drops);
}

}  // namespace

}  // namespace vantrel::gui
