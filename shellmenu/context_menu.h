// Adding and removing the file manager's entries for the running program,
// as the start-up options and the settings switch do it.
#pragma once

#include "core/result.h"
#include "shellmenu/shell_entries.h"

#include <functional>
#include <string>
#include <vector>

namespace vantrel::shellmenu {

using ReportLines = std::vector<std::string>;

// Registers the entries for this program ($APPIMAGE when set and not empty,
// else the running executable) below $XDG_DATA_HOME, the script names in the
// UI language; gives the report lines.
Result<ReportLines> register_context_menu(MenuLanguage language = MenuLanguage::English);
// Removes them; gives a line only for each file of the user's left in place.
Result<ReportLines> unregister_context_menu(MenuLanguage language = MenuLanguage::English);
// Registers or removes, giving only the lines about files of the user's left in place.
Result<ReportLines> toggle_context_menu(bool wanted, MenuLanguage language = MenuLanguage::English);
// Whether the entries are there; false when the data folder is unknown.
bool context_menu_present();

// Runs toggle_context_menu for each request, one after another on one
// background thread in the order asked, so the last request is what stays on
// disk; `done` runs on that thread with the wanted state and the outcome.
using ChangeDone = std::function<void(bool wanted, Result<ReportLines> outcome)>;
void request_context_menu_change(bool wanted, MenuLanguage language, ChangeDone done);

}  // namespace vantrel::shellmenu
