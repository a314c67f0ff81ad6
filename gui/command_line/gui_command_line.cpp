#include "gui/command_line/gui_command_line.h"

namespace vantrel::gui {

std::unique_ptr<CLI::App> build_gui_command() { return std::make_unique<CLI::App>(); }
void add_gui_args(CLI::App&) {}
Result<Args> gui_args_from_matches(const CLI::App&) { return Args{}; }
std::variant<Args, CommandLineExit> parse_gui_command_line(int, const char* const*) { return Args{}; }

}  // namespace vantrel::gui
