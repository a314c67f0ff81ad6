// Accessible answers Qt 6.4 gets wrong for two controls: a TextField in
// password mode reports its plain text as its value, and a ProgressBar has no
// value interface (and clamps the value it holds).
#pragma once

namespace vantrel::gui {

// Installs the accessibility factory for the process; later calls do nothing.
// A password field then answers an empty value; a ProgressBar that carries a
// `fraction` property reports that number as its value, between 0 and 1.
void install_add_accessibles();

}  // namespace vantrel::gui
