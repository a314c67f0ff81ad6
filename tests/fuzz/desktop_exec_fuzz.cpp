// libFuzzer target over the file manager's command lines. The input is a
// program path: one the registration accepts must come back as the first
// argument of every Exec line it writes, read as a file manager reads it,
// followed by its options and a field code.
#include "shellmenu/desktop_exec.h"
#include "shellmenu/shell_entries.h"
#include "support/desktop_exec_tokens.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vantrel;
    const std::string program(reinterpret_cast<const char*>(data), size);
    if (!shellmenu::check_program_path(program)) return 0;
    for (const shellmenu::MenuLanguage language : {shellmenu::MenuLanguage::English, shellmenu::MenuLanguage::Thai}) {
        for (const shellmenu::EntryFile& file : shellmenu::shell_entry_files(program, {}, language)) {
            if (file.relative.extension() != ".desktop" && file.relative.extension() != ".nemo_action") continue;
            std::istringstream lines(file.content);
            for (std::string line; std::getline(lines, line);) {
                if (!line.starts_with("Exec=")) continue;
                auto args = testing::desktop_exec_tokens(std::string_view(line).substr(5));
                if (!args || args->size() < 2 || args->front() != program) __builtin_trap();
                if (args->back() != "%F" && args->back() != "%f") __builtin_trap();
                for (size_t i = 1; i + 1 < args->size(); ++i)
                    if (!(*args)[i].starts_with("--")) __builtin_trap();
            }
        }
    }
    return 0;
}
