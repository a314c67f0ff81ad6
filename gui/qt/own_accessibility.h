// Accessible interfaces of the program's own for two QML types, found by
// their type names (the interface is made while the item is built, before
// its properties are set):
// - PasswordField: Qt Quick gives a text field's `text` as its accessible
//   value, also in password mode, so any AT-SPI client could read a typed
//   password; this one reports the role, name and states, never the text.
// - ProgressMeter: Qt Quick offers a value only to sliders and the like; this
//   one gives the progress as a percentage, rounded and not clamped.
#pragma once

namespace vantrel::gui {

// Once per process; later calls change nothing.
void install_own_accessibility();

}  // namespace vantrel::gui
