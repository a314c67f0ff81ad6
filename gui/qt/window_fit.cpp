#include "gui/qt/window_fit.h"

#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace vantrel::gui {

QSize opening_size(QSize wanted, QSize available, QSize minimum) {
    if (available.isEmpty()) return wanted;
    return {std::max(std::min(wanted.width(), available.width()), minimum.width()),
            std::max(std::min(wanted.height(), available.height()), minimum.height())};
}

void fit_into_screen(QWindow& window) {
    const QScreen* screen = window.screen();
    if (!screen) return;
    const QSize size = opening_size(window.size(), screen->availableGeometry().size(), window.minimumSize());
    if (size != window.size()) window.resize(size);
}

}  // namespace vantrel::gui
