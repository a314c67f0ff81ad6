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

    palette.window: Theme.palette_background
    palette.windowText: Theme.palette_foreground
    palette.base: Theme.dark ? Theme.palette_alternate_background : Theme.control_background
    palette.alternateBase: Theme.palette_alternate_background
    palette.text: Theme.palette_foreground
    palette.button: Theme.palette_alternate_background
    palette.buttonText: Theme.palette_foreground
    palette.brightText: Theme.accent_foreground
    palette.highlight: Theme.accent
    palette.highlightedText: Theme.accent_foreground
    palette.link: Theme.accent
    palette.placeholderText: Theme.muted_text_color
    palette.toolTipBase: Theme.card_background
    palette.toolTipText: Theme.palette_foreground
    palette.light: Theme.dark ? Qt.lighter(Theme.palette_alternate_background, 1.4) : "#ffffff"
    palette.midlight: Qt.lighter(Theme.palette_alternate_background, 1.1)
    palette.mid: Qt.darker(Theme.palette_alternate_background, 1.3)
    palette.dark: Qt.darker(Theme.palette_alternate_background, 1.6)
    palette.shadow: "#000000"
    palette.disabled.windowText: Theme.muted_text_color
    palette.disabled.text: Theme.muted_text_color
    palette.disabled.buttonText: Theme.muted_text_color
}
