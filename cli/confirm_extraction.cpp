#include "cli/confirm_extraction.h"

#include "cli/console_input.h"
#include "cli/styling.h"
#include "core/shown_text.h"

#include <fmt/format.h>

namespace vantrel::cli {

Status confirm_extraction(const std::string& display_name, const std::filesystem::path& destination) {
    return ask_yes_no(fmt::format("\nExtract to {} and remove {} during extraction? [y/N] ",
                                  styled(ConsoleStream::out, Style::bold, shown_path(destination)),
                                  styled(ConsoleStream::out, Style::bold, shown_text(display_name))),
                      "Vantrel removes the archive during extraction; pass --yes to confirm, or --keep-archive to "
                      "keep it",
                      "extraction cancelled. The archive was not modified");
}

}  // namespace vantrel::cli
