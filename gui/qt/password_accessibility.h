// Qt Quick's accessibility gives a text field's `text` as its accessible
// value, also in password mode, so any screen reader or AT-SPI client could
// read a typed password. The PasswordField type gets an interface of its own
// that reports the role, name and states but never the text.
#pragma once

namespace vantrel::gui {

// Once per process; later calls change nothing.
void install_password_accessibility();

}  // namespace vantrel::gui
