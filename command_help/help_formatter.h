// Help pages of the command definition. -h shows a command's short
// description; --help its long description and, for the top command, the
// text after the long help. The long texts travel with the definition inside
// this formatter, which CLI11 shares with every subcommand.
#pragma once

#include <CLI/CLI.hpp>

#include <map>
#include <memory>
#include <string>

namespace vantrel::cli {

enum class HelpLength { short_help, long_help };

class HelpFormatter : public CLI::Formatter {
public:
    void set_long_description(const CLI::App& command, std::string text);
    void set_after_long_help(const CLI::App& command, std::string text);

    // The long description, or the short one for a command without one.
    std::string long_description(const CLI::App& command) const;
    std::string after_long_help(const CLI::App& command) const;

    std::string make_help(const CLI::App* command, std::string name, CLI::AppFormatMode mode) const override;
    std::string make_usage(const CLI::App* command, std::string name) const override;
    std::string make_option_usage(const CLI::Option* option) const override;

private:
    std::map<const CLI::App*, std::string> long_descriptions_;
    std::map<const CLI::App*, std::string> after_long_help_;
};

// The formatter every command of the definition uses.
HelpFormatter& help_formatter_of(const CLI::App& command);

// "vantrel extract" for the extract command.
std::string command_path(const CLI::App& command);

std::string render_help(const CLI::App& command, HelpLength length);

// "Usage: vantrel extract [OPTIONS] <ARCHIVE>..." and a line break.
std::string render_usage(const CLI::App& command);

}  // namespace vantrel::cli
