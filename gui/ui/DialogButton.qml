import QtQuick
import Vantrel
import QtQuick.Controls

// A push button of the dialogs. Qt's buttons press on Space only; Enter is
// handled here so it never travels on to the dialog. Qt 6.4 runs no click on an
// accessible press by itself.
Button {
    id: control
    // Fusion leaves 4 px beside the text, which crowds longer labels.
    horizontalPadding: 12
    // Every button of the windows is at least 32 px high, whatever holds it.
    implicitHeight: Math.max(32, implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    Accessible.role: Accessible.Button
    Accessible.name: text
    // Qt 6.4 runs the action on a disabled button too.
    Accessible.onPressAction: if (enabled) clicked()
    Keys.onReturnPressed: if (enabled) clicked()
    Keys.onEnterPressed: if (enabled) clicked()

    // Fusion draws a disabled button's label and frame as an enabled one's:
    // the disabled text colour and a faded frame say it is out of use.
    palette.buttonText: enabled ? Theme.palette_foreground : Theme.muted_text_color
    Binding {
        target: control.background
        property: "opacity"
        value: control.enabled ? 1 : 0.5
    }

    ControlBoundary { focused: control.visualFocus }

    // Keyboard focus only, so a click leaves no ring; drawn outside the
    // button, it also marks a focused default (filled) button.
    FocusRing {
        shown: control.visualFocus
        corner: 4
    }
}
