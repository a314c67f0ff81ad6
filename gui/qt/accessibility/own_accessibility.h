// Accessible interfaces of the program's own where Qt 6.4's are wrong: every
// item with `Accessible` settings gets ItemAccessible (own_accessibility_item.h:
// true enabled state, nothing pressable under a dialog, editable text, a
// password field that shows only its mask), and a few get more:
// - the task window's ProgressMeter: the progress as a percentage, rounded and
//   not clamped (Qt Quick offers values only to sliders and the like);
// - a ProgressBar carrying a `fraction` property (the Add window's): that
//   number as it is, between 0 and 1, not the clamped drawing value;
// - the archive listing's row (ArchiveListingRow): a list item that is
//   checkable (the selection), expandable and expanded, with an Expand action
//   beside the default one, none of which Qt Quick 6.4 can say from QML.
#pragma once

namespace vantrel::gui {

// The factory is installed at program start, ahead of Qt Quick's own (Qt asks
// factories in the order they were installed); calling this links it in.
void install_own_accessibility();

}  // namespace vantrel::gui
