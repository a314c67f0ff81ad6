import QtQuick
import Vantrel
import QtQuick.Controls

// The root of every window: the theme's background, the standard palette the
// Fusion controls draw with, and the theme's body font.
ApplicationWindow {
    id: window
    color: Theme.window_background
    font.family: Theme.font_family
    font.pixelSize: Theme.body_text_size

    // In the dark appearance the controls (menu bar, menus, fields, buttons)
    // take the navy of the content, not the toolkit's neutral greys.
    readonly property color control_surface: Theme.dark ? Theme.card_background : Theme.palette_alternate_background
    palette.window: Theme.dark ? Theme.panel_background : Theme.palette_background
    palette.windowText: Theme.palette_foreground
    palette.base: Theme.dark ? Theme.card_background : Theme.control_background
    palette.alternateBase: control_surface
    palette.text: Theme.palette_foreground
    palette.button: control_surface
    palette.buttonText: Theme.palette_foreground
    palette.brightText: Theme.accent_foreground
    palette.highlight: Theme.accent
    palette.highlightedText: Theme.accent_foreground
    palette.link: Theme.accent
    palette.placeholderText: Theme.muted_text_color
    palette.toolTipBase: Theme.card_background
    palette.toolTipText: Theme.palette_foreground
    palette.light: Theme.dark ? Qt.lighter(control_surface, 1.4) : "#ffffff"
    palette.midlight: Qt.lighter(control_surface, 1.1)
    palette.mid: Theme.dark ? Theme.border_color : Qt.darker(control_surface, 1.3)
    palette.dark: Theme.dark ? Qt.lighter(Theme.border_color, 1.5) : Qt.darker(control_surface, 1.6)
    palette.shadow: "#000000"
    palette.disabled.windowText: Theme.muted_text_color
    palette.disabled.text: Theme.muted_text_color
    palette.disabled.buttonText: Theme.muted_text_color
}
