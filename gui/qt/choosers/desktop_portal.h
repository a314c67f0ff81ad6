// Whether the desktop portal answers on the session bus, asked once before
// the GUI application is made, and the platform theme chosen from that: Qt's
// portal theme when the user set none.
#pragma once

namespace vantrel::gui {

// Looks for org.freedesktop.portal.Desktop (running or activatable) on the
// session bus, only when there is a session bus to ask (no bus is ever
// started for it), and sets QT_QPA_PLATFORMTHEME=xdgdesktopportal when the
// portal is there and no theme is set. Call before the application exists.
void choose_platform_theme();

// What choose_platform_theme found; false when it never ran. The choosers
// ask the portal only when this holds.
bool desktop_portal_present();

// The portal's bus name and object, for every part of the program that asks it.
inline constexpr const char* desktop_portal_service = "org.freedesktop.portal.Desktop";
inline constexpr const char* desktop_portal_path = "/org/freedesktop/portal/desktop";

}  // namespace vantrel::gui
