// The one file and folder chooser of the windowed program: the desktop's own
// through the portal where it answers, otherwise the program's own window.
// Either is modal over its owner: while it is open the owner's controls are
// disabled (so assistive presses are refused too) and a second question for
// the same owner is refused, the open chooser raised instead.
#pragma once

#include "gui/main_window/chooser_rules.h"

#include <QString>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QQuickWindow;

namespace vantrel::gui {

using main_window::ChooserMode;

struct ChooserFilter {
    QString name;
    std::vector<std::string> patterns;  // "*.zip"
};

struct ChooserQuestion {
    ChooserMode mode = ChooserMode::Folder;
    QString title;
    // Where it starts: the nearest existing folder at or above it, else home.
    std::filesystem::path start;
    // File modes only; the first is shown first. None lists every file.
    std::vector<ChooserFilter> filters;
};

using ChosenPaths = std::vector<std::filesystem::path>;
// Told once, on the UI thread; empty when cancelled or refused.
using ChooserAnswer = std::function<void(ChosenPaths)>;
// A chooser as the windows' services hold it; tests put their own in.
using Chooser = std::function<void(QQuickWindow* owner, ChooserQuestion question, ChooserAnswer answer)>;

void ask_chooser(QQuickWindow* owner, ChooserQuestion question, ChooserAnswer answer);

// One folder, for the windows' folder seams: none when cancelled.
void choose_one_folder(QQuickWindow* owner, const QString& title, const std::optional<std::filesystem::path>& start,
                       std::function<void(std::optional<std::filesystem::path>)> answer);

// Ends the chooser open over `owner`, if any, as if cancelled.
void dismiss_chooser(QQuickWindow* owner);

// For the question before any window shows: no owner, and the answer waited
// for in a local event loop.
ChosenPaths ask_chooser_and_wait(ChooserQuestion question);

// The filters of the Open archive chooser: "Archives" with every format the
// program opens, then "All files", in the UI language.
std::vector<ChooserFilter> archive_filters();

}  // namespace vantrel::gui
