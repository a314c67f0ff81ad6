// A window opens no larger than the screen it is on: the size its markup
// asks for, cut to the screen's available area (panels and docks left out).
#pragma once

#include <QSize>

namespace vantrel::gui {

// Each side of `wanted` at most that of `available`, and at least that of
// `minimum` (the window cannot be made smaller anyway). An empty available
// area, as a screen that reports none gives, leaves `wanted` as it is.
QSize opening_size(QSize wanted, QSize available, QSize minimum);

// The available area (panels and docks left out) of the screen new windows
// open on; empty when there is none.
QSize available_screen_size();

}  // namespace vantrel::gui
