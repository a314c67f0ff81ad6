/*
 * Feeds command lines through the real parser and compares the launch requests that come out.
 * request_of() is the way in: it adds a program name, parses the words and passes the parsed
 * options on. The table fixes which option wins when several are given, and the last test fixes
 * the preset and lock that the add modes stand for.
 */
#include "gui/qt/start_up/launch_request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrel::gui {
namespace {

LaunchRequest request_of(std::vector<std::string> words) {
    words.insert(words.begin(), "vantrel-gui");
    // The pointers refer to the strings in words, so that vector must stay unchanged until parsing
    // is done.
    std::vector<const char*> argv;
    for (const std::string& word : words) argv.push_back(word.c_str());
    auto parsed = parse_gui_command_line(static_cast<int>(argv.size()), argv.data());
    // Records a refused command line as a test failure before std::get throws on the wrong
    // alternative.
    EXPECT_TRUE(std::holds_alternative<Args>(parsed));
    return launch_request_from_args(std::get<Args>(std::move(parsed)));
}

TEST(LaunchRequest, FirstSetOptionDecidesInFixedOrder) {
    // The place on the line does not decide: --add-locked comes first in two rows, yet it wins
    // over --test and loses to --add. The paths of the losing option are dropped with it.
    const struct {
        std::vector<std::string> words;
        LaunchRequest expected;
    } cases[] = {
        {{}, OpenRequest{}},
        {{"a.zip"}, OpenRequest{"a.zip"}},
        {{"--extract-here", "a", "b"}, TaskRequest{{"a", "b"}, TaskAction::ExtractHere, false, {}}},
        {{"--keep-archive", "--extract-to", "a"}, TaskRequest{{"a"}, TaskAction::ExtractTo, true, {}}},
        {{"--extract-files", "a"}, TaskRequest{{"a"}, TaskAction::ExtractFiles, false, {}}},
        {{"--test", "a"}, TaskRequest{{"a"}, TaskAction::Test, false, {}}},
        {{"--add-locked", "x", "--test", "a"}, AddRequest{{"x"}, AddMode::Locked}},
        {{"--add-locked", "x", "--add", "y"}, AddRequest{{"y"}, AddMode::Ask}},
        {{"--add-zip", "x"}, AddRequest{{"x"}, AddMode::Zip}},
        {{"--add-7z", "x"}, AddRequest{{"x"}, AddMode::SevenZ}},
        {{"--register-shell", "--add-locked", "x"}, RegisterShell{}},
        {{"--unregister-shell"}, UnregisterShell{}},
        // Paths are bytes: one that is not UTF-8 arrives unchanged.
        {{"a\xff.zip"}, OpenRequest{"a\xff.zip"}},
        {{"--test", "\xff"}, TaskRequest{{"\xff"}, TaskAction::Test, false, {}}},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const std::string& word : c.words) line += word + " ";
        EXPECT_EQ(request_of(c.words), c.expected) << line;
    }
}

TEST(LaunchRequest, AddModeGivesPresetAndLock) {
    EXPECT_EQ(add_preset_of(AddMode::Zip), (AddPreset{ArchivePreset::Zip, false}));
    EXPECT_EQ(add_preset_of(AddMode::SevenZ), (AddPreset{ArchivePreset::SevenZ, false}));
    // Locked uses the same preset as Zip and differs in the flag alone, while Ask names no preset
    // at all.
    EXPECT_EQ(add_preset_of(AddMode::Locked), (AddPreset{ArchivePreset::Zip, true}));
    EXPECT_EQ(add_preset_of(AddMode::Ask), (AddPreset{std::nullopt, false}));
}

}  // namespace
}  // namespace vantrel::gui
