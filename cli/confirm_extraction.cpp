#include "cli/confirm_extraction.h"

#include "cli/console_input.h"
#include "cli/styling.h"

#include <fmt/format.h>

namespace vantrel::cli {

Status confirm_extraction(const std::string& display_name, const std::filesystem::path& destination) {
    return ask_yes_no(fmt::format("\nExtract to {} and remove {} during extraction? [y/N] ",
                                  styled(ConsoleStream::out, Style::bold, destination.string()),
                                  styled(ConsoleStream::out, Style::bold, display_name)),
                      "Vantrel removes the archive during extraction; pass --yes to confirm, or --keep-archive to "
                      "keep it",
                      "extraction cancelled. The archive was not modified");
}

}  // namespace vantrel::cli
