// libFuzzer target over the settings file reader. Any bytes give a record
// whose destination folder is a path the system reads whole (no NUL); a
// record the writer can store must read back as itself.
#include "gui/settings/settings_file.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vantrel::gui;
    const Settings settings = parse_settings(std::string_view(reinterpret_cast<const char*>(data), size));
    if (settings.destination_folder && settings.destination_folder->native().find('\0') != std::string::npos)
        __builtin_trap();
    auto text = settings_json(settings);
    if (!text) return 0;  // a destination folder that is not UTF-8 is never stored
    if (!(parse_settings(*text) == settings)) __builtin_trap();
    return 0;
}
