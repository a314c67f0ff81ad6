import QtQuick
import Vantrel

// The square settings button with the gear: Tab reaches it, Return or Space
// presses it, and the focus ring shows its focus.
Rectangle {
    id: button
    objectName: "settings_button"
    signal clicked()

    width: 32
    height: 32
    implicitWidth: 32
    implicitHeight: 32
    radius: 6
    color: touch.containsMouse || touch.pressed ? Theme.border_color : "transparent"
    activeFocusOnTab: true
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
            event.accepted = true
            button.clicked()
        } else {
            event.accepted = false
        }
    }

    FocusRing {
        shown: button.activeFocus
    }
    MouseArea {
        id: touch
        anchors.fill: parent
        hoverEnabled: true
        onClicked: button.clicked()
    }
    OutlineGlyph {
        objectName: "gear_glyph"
        x: 6
        y: 6
        width: 20
        height: 20
        view_size: 16
        stroke_color: Theme.text_color
        stroke_width: 1.5
        path: "M 13.13 6.3 L 15.06 6.57 L 15.06 9.43 L 13.13 9.7 Q 13.006 10.0711 12.83 10.42 L 14 11.98 "
              + "L 11.98 14 L 10.42 12.83 Q 10.0711 13.006 9.7004 13.1299 L 9.43 15.06 L 6.57 15.06 L 6.3 13.13 "
              + "Q 5.9289 13.006 5.5799 12.83 L 4.02 14 L 2 11.98 L 3.17 10.42 Q 2.994 10.0711 2.8701 9.7004 "
              + "L 0.94 9.43 L 0.94 6.57 L 2.87 6.3 Q 2.994 5.9289 3.17 5.58 L 2 4.02 L 4.02 2 L 5.58 3.17 "
              + "Q 5.9289 2.994 6.2996 2.8701 L 6.57 0.94 L 9.43 0.94 L 9.7 2.87 Q 10.0711 2.994 10.42 3.17 "
              + "L 11.98 2 L 14 4.02 L 12.83 5.58 Q 13.006 5.9289 13.1299 6.2996 Z "
              + "M 10.3 8 Q 10.3 8.9527 9.6263 9.6263 Q 8.9527 10.3 8 10.3 Q 7.0473 10.3 6.3737 9.6263 "
              + "Q 5.7 8.9527 5.7 8 Q 5.7 7.0473 6.3737 6.3737 Q 7.0473 5.7 8 5.7 Q 8.9527 5.7 9.6263 6.3737 "
              + "Q 10.3 7.0473 10.3 8 Z"
    }

    Accessible.role: Accessible.Button
    Accessible.name: Texts.text(Texts.language, "main_settings_button")
    Accessible.onPressAction: if (enabled) clicked()
}
