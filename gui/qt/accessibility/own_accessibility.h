// Accessible interfaces of the program's own where Qt 6.4's are wrong: every
// item with `Accessible` settings gets ItemAccessible (own_accessibility_item.h:
// true enabled state, nothing pressable under a dialog, editable text, a
// password field that shows only its mask), and a few get more:
// - the task window's ProgressMeter and a ProgressBar carrying a `fraction`
//   property (the Add window's): that number as it is, from 0 to 1, not the
//   clamped drawing value, and its percentage as the value text (Qt Quick
//   offers values only to sliders and the like);
// - a BusyIndicator: a progress bar from 0 to 1 with no value yet, named by
//   its `label` and telling its `value_text`;
// - the archive listing's row (ArchiveListingRow): a list item that is
//   checkable and selected (the selection), expandable and expanded, focused
//   while it is the listing's current row, with an Expand action
//   beside the default one, none of which Qt Quick 6.4 can say from QML.
#pragma once

namespace vantrel::gui {

// The factory is installed at program start, ahead of Qt Quick's own (Qt asks
// factories in the order they were installed); calling this links it in.
void install_own_accessibility();

}  // namespace vantrel::gui
