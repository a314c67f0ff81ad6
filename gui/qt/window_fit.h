// A window opens no larger than the screen it is on: the size its markup
// asks for, cut to the screen's available area (panels and docks left out).
#pragma once

#include <QSize>

class QWindow;

namespace vantrel::gui {

// Each side of `wanted` at most that of `available`, and at least that of
// `minimum` (the window cannot be made smaller anyway). An empty available
// area, as a screen that reports none gives, leaves `wanted` as it is.
QSize opening_size(QSize wanted, QSize available, QSize minimum);

// Resizes the window to its opening size on its own screen.
void fit_into_screen(QWindow& window);

}  // namespace vantrel::gui
