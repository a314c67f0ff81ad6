/*
 * Finds the state object a window carries and writes its properties by name.
 */
#include "gui/qt/settings_window/settings_window_state.h"

#include <QQuickWindow>

namespace vantrel::gui {

SettingsWindowState::SettingsWindowState(QObject* parent) : QObject(parent) {}

SettingsWindowState* SettingsWindowState::of(QQuickWindow* window) {
    return window ? qvariant_cast<SettingsWindowState*>(window->property("window_state")) : nullptr;
}

void SettingsWindowState::set(const char* name, const QVariant& value) {
    // For an undeclared name setProperty adds a dynamic property and returns false, which the
    // assertion catches.
    const bool known = setProperty(name, value);
    Q_ASSERT_X(known, "SettingsWindowState::set", name);
    (void)known;
}

}  // namespace vantrel::gui
