/*
 * Reads a CLI11 option back into plain fields for whatever describes the command line. The choices
 * make a round trip: `choice_validator` joins them with commas into its description, CLI11 puts
 * that into the type name, and `argument_info` splits it again.
 */
#include "command_help/argument_info.h"

#include <algorithm>

namespace vantrel::cli {

namespace {

// Empty pieces are dropped, so "a,,b" gives "a" and "b", and an empty text gives no names.
std::vector<std::string> split_names(const std::string& text) {
    std::vector<std::string> names;
    size_t start = 0;
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        if (comma > start) names.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    return names;
}

ValueHint hint_of_value_name(const std::string& value_name) {
    if (value_name == "DIR") return ValueHint::directory;
    if (value_name == "ARCHIVE" || value_name == "PATH") return ValueHint::file;
    return ValueHint::none;
}

}  // namespace

// A name must not contain a comma, or it would be read back as two choices.
CLI::Validator choice_validator(std::vector<std::string> names) {
    std::string description;
    for (const std::string& name : names) {
        if (!description.empty()) description += ',';
        description += name;
    }
    return CLI::Validator(
        [names](std::string& value) -> std::string {
            // CLI11 takes an empty string from a validator as acceptance and any other text as the
            // error message.
            if (std::find(names.begin(), names.end(), value) != names.end()) return {};
            std::string list;
            for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
            return "invalid value '" + value + "' [possible values: " + list + "]";
        },
        description, "possible values");
}

ArgumentInfo argument_info(const CLI::Option& option) {
    ArgumentInfo info;
    info.positional = option.get_positional();
    info.takes_value = option.get_expected_max() != 0;
    info.required = option.get_required();
    info.several = option.get_expected_max() > 1 ||
                   option.get_multi_option_policy() == CLI::MultiOptionPolicy::TakeAll;
    info.default_text = option.get_default_str();
    info.env = option.get_envname();
    // A flag leaves here with its value name, hint and choices still empty.
    if (!info.takes_value) return info;

    // The type name is the value name followed by ":" and the description of
    // each described validator; only the choice validator has one.
    std::string type_name = option.get_type_name();
    size_t colon = type_name.find(':');
    // "KIND:fast,small" gives the value name "KIND" and two choices; without a colon the whole
    // type name is the value name, and the hint is chosen from it.
    info.value_name = type_name.substr(0, colon);
    if (colon != std::string::npos) {
        info.choices = split_names(type_name.substr(colon + 1));
        info.hint = ValueHint::choice;
    } else {
        info.hint = hint_of_value_name(info.value_name);
    }
    return info;
}

bool is_builtin_flag(const CLI::App& command, const CLI::Option& option) {
    // Options are compared by address, so a built-in flag that was never set, a null pointer,
    // matches nothing.
    return &option == command.get_help_ptr() || &option == command.get_help_all_ptr() ||
           &option == command.get_version_ptr();
}

}  // namespace vantrel::cli
