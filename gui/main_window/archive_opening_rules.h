// Small rules of opening an archive in the main window: the reading
// percentage, the password carried to a new open, and the Open dialog's patterns.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::gui::main_window {

// The percentage of the archive read so far, once the open has taken half a
// second and while it is below the whole; rounded, so 99.5 % already reads 100.
std::optional<int> reading_percent(uint64_t done, uint64_t total, std::chrono::milliseconds elapsed);

// The same archive (compared component by component) opens again with the
// password that opened it, or with the one its last job used.
std::optional<std::string> carried_password(const std::filesystem::path& opening,
                                            const std::optional<std::filesystem::path>& open_now,
                                            const std::optional<std::string>& archive_password,
                                            const std::optional<std::string>& job_password);

// Every format the program opens: "*.zip", "*.ZIP", "*.7z", "*.7Z", …, each
// lower-case pattern followed by its upper-case one.
std::vector<std::string> archive_file_patterns();

}  // namespace vantrel::gui::main_window
