/*
 * Works out the size a new window opens with from the primary screen's available area.
 */
#include "gui/qt/window_fit.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace vantrel::gui {

QSize opening_size(QSize wanted, QSize available, QSize minimum) {
    if (available.isEmpty()) return wanted;
    // The minimum wins over the screen: wanted 800x600, available 700x500 and minimum 720x400 give
    // 720x500.
    return {std::max(std::min(wanted.width(), available.width()), minimum.width()),
            std::max(std::min(wanted.height(), available.height()), minimum.height())};
}

QSize available_screen_size() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // A default QSize is -1 by -1, which counts as empty, so opening_size keeps the wanted size.
    return screen ? screen->availableGeometry().size() : QSize();
}

}  // namespace vantrel::gui
